#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <chrono>
#include <optional>

#include "session/AppConfigTypes.h"
#include "ui/growth/SubscriptionPlanCardList.h"

namespace corvane {

class AppSession;
class AppSettings;
class Clock;
class Delay;
class UrlOpener;

// The subscription tab for one visit: the plan cards (free first, then the paid plans by
// duration with their savings against the weekly plan), the web checkout and the pricing page,
// and the purchase that waits on the login page while the user signs in.
//
// A paid card tapped while signed out, or signed in without a user name, stays pressed while the
// login page is shown. When the page closes after a successful sign-in the purchase resumes
// 0.2 s later; when it is left any other way the plan is forgotten.
class SubscriptionViewModel final : public QObject {
  Q_OBJECT
  // [{code, name, showsProBadge, priceText, savingsText, featureLine, accentColor, isPressed,
  //   isFree}], the free card first.
  Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
  // The same cards as a list model that keeps its rows across changes: what the view shows.
  Q_PROPERTY(corvane::SubscriptionPlanCardList* cardList READ cardList CONSTANT)
  Q_PROPERTY(bool showPurchaseLogin READ showPurchaseLogin NOTIFY changed)
  Q_PROPERTY(QString selectedPlanCode READ selectedPlanCode NOTIFY changed)
  Q_PROPERTY(QString planLoadError READ planLoadError NOTIFY changed)

 public:
  static constexpr std::chrono::milliseconds kFreePlanHighlight{180};
  static constexpr std::chrono::milliseconds kResumeAfterLogin{200};

  // Every reference outlives the model; `webOrigin` is the maker's web host.
  SubscriptionViewModel(AppSession& session, AppSettings& settings, UrlOpener& opener,
                        const Clock& clock, QUrl webOrigin, Delay& delay,
                        QObject* parent = nullptr);
  ~SubscriptionViewModel() override;
  Q_DISABLE_COPY_MOVE(SubscriptionViewModel)

  QVariantList cards() const;
  SubscriptionPlanCardList* cardList() { return &cardList_; }
  bool showPurchaseLogin() const { return showPurchaseLogin_; }
  QString selectedPlanCode() const;
  const std::optional<AppPlan>& selectedPurchasePlan() const { return selectedPurchasePlan_; }
  std::optional<QString> tappedFreePlanID() const { return tappedFreePlanID_; }
  QString planLoadError() const;

  // The screen is shown: loads the catalogue when none is held.
  Q_INVOKABLE void appeared();
  // The free card shows its pressed look for 0.18 s and opens nothing.
  Q_INVOKABLE void freePlanTapped();
  // The paid card of the plan with `code`: opens its checkout, or the login page first.
  Q_INVOKABLE void paidPlanTapped(const QString& code);
  // The payment strip: the pricing page without a plan.
  Q_INVOKABLE void paymentStripTapped();
  // The login page closed: `afterSignIn` when it closed itself because the account signed in,
  // false when the user left it.
  Q_INVOKABLE void purchaseLoginClosed(bool afterSignIn);

  void purchase(const AppPlan& plan);

 signals:
  void changed();

 private:
  struct Checkout {
    QPointer<AppSession> session;
    UrlOpener* opener = nullptr;
    const Clock* clock = nullptr;
    QUrl webOrigin;
    // Opens the plan's checkout for the signed-in user; false when there is no user name or no
    // link.
    bool open(const AppPlan& plan) const;
  };

  void sessionChanged();
  void selectPaidPlan(const AppPlan& plan);
  void resumePurchaseLater();
  static QCoro::Task<void> endFreePlanHighlight(QPointer<SubscriptionViewModel> self, Delay* delay);
  // Not tied to the visit: leaving the tab inside the pause still opens the checkout.
  static QCoro::Task<void> resumePurchase(QPointer<SubscriptionViewModel> self, Checkout checkout,
                                          AppPlan plan, Delay* delay);
  void setShowPurchaseLogin(bool show);
  void setSelectedPurchasePlan(std::optional<AppPlan> plan);
  void setTappedFreePlanID(std::optional<QString> code);

  AppSession& session_;
  AppSettings& settings_;
  Checkout checkout_;
  Delay& delay_;
  std::optional<AppPlan> selectedPurchasePlan_;
  bool showPurchaseLogin_ = false;
  std::optional<QString> tappedFreePlanID_;
  bool wasSignedIn_ = false;
  SubscriptionPlanCardList cardList_;
};

}  // namespace corvane
