/*
 * Drives the subscription tab: it builds the card maps from the session's plans and takes a tapped
 * paid plan to the web checkout, by way of the login page if needed. The selected plan, the login
 * flag and the tapped free plan are its state, and their setters emit changed, which rebuilds the
 * cards and feeds them to the list model. A purchase that waits for a sign-in is picked up by
 * sessionChanged or purchaseLoginClosed, and both continue it after a pause in resumePurchase.
 */
#include "ui/growth/SubscriptionViewModel.h"

#include <QVariantMap>

#include "app/AppSettings.h"
#include "platform/UrlOpener.h"
#include "session/AppSession.h"
#include "support/Clock.h"
#include "support/Detach.h"
#include "ui/Delay.h"
#include "ui/growth/PricingLinks.h"
#include "ui/growth/SubscriptionPlanCard.h"
#include "ui/growth/SubscriptionPlans.h"

namespace corvane {

SubscriptionViewModel::SubscriptionViewModel(AppSession& session, AppSettings& settings,
                                             UrlOpener& opener, const Clock& clock, QUrl webOrigin,
                                             Delay& delay, QObject* parent)
    : QObject(parent),
      session_(session),
      settings_(settings),
      checkout_{&session, &opener, &clock, std::move(webOrigin)},
      delay_(delay),
      wasSignedIn_(session.isSignedIn()) {
  QObject::connect(&session_, &AppSession::changed, this, &SubscriptionViewModel::sessionChanged);
  QObject::connect(&settings_, &AppSettings::changed, this, &SubscriptionViewModel::changed);
  cardList_.setCards(cards());
  // Connected after the first fill and before any outside listener can connect, so with direct
  // connections cardList_ is already up to date when a view's own handler for changed runs.
  QObject::connect(this, &SubscriptionViewModel::changed, this,
                   [this] { cardList_.setCards(cards()); });
}

SubscriptionViewModel::~SubscriptionViewModel() = default;

void SubscriptionViewModel::sessionChanged() {
  emit changed();
  const bool signedIn = session_.isSignedIn();
  // The session also signals changes that have nothing to do with signing in. Comparing with the
  // last known state lets only a real sign-in resume the purchase.
  if (signedIn == wasSignedIn_) return;
  wasSignedIn_ = signedIn;
  // The login page closes itself on a sign-in; the waiting purchase goes on from here.
  if (signedIn && selectedPurchasePlan_) {
    setShowPurchaseLogin(false);
    resumePurchaseLater();
  }
}

QVariantList SubscriptionViewModel::cards() const {
  QVariantList result;
  const auto card = [&](const AppPlan& plan, const std::optional<AppPlan>& baseline, bool pressed,
                        bool isFree) {
    result.append(QVariantMap{
        {QStringLiteral("code"), plan.code},
        {QStringLiteral("name"), SubscriptionPlanCard::shownName(plan)},
        {QStringLiteral("showsProBadge"), SubscriptionPlanCard::showsProBadge(plan)},
        {QStringLiteral("priceText"), SubscriptionPlanCard::priceText(plan)},
        {QStringLiteral("savingsText"),
         SubscriptionPlanCard::savingsText(plan, baseline).value_or(QString())},
        {QStringLiteral("featureLine"), SubscriptionPlanCard::featureLine(plan)},
        {QStringLiteral("accentColor"), SubscriptionPlanCard::accentColor(plan)},
        {QStringLiteral("isPressed"), pressed},
        {QStringLiteral("isFree"), isFree},
    });
  };
  if (const std::optional<AppPlan> free = session_.freePlan()) {
    // The free plan gets no baseline and so no savings. An empty tappedFreePlanID_ equals no code,
    // which leaves the card unpressed.
    card(*free, std::nullopt, tappedFreePlanID_ == free->code, true);
  }
  const QList<AppPlan> paid = SubscriptionPlans::sortedPaidPlans(session_.purchasablePlans());
  const std::optional<AppPlan> baseline = SubscriptionPlans::weeklyBaselinePlan(paid);
  for (const AppPlan& plan : paid) {
    card(plan, baseline, selectedPurchasePlan_ && selectedPurchasePlan_->code == plan.code, false);
  }
  return result;
}

QString SubscriptionViewModel::selectedPlanCode() const {
  return selectedPurchasePlan_ ? selectedPurchasePlan_->code : QString();
}

QString SubscriptionViewModel::planLoadError() const {
  return session_.appConfigError().value_or(QString());
}

void SubscriptionViewModel::appeared() {
  if (!session_.plansConfig()) detach(session_.loadPlansConfig());
}

void SubscriptionViewModel::freePlanTapped() {
  const std::optional<AppPlan> free = session_.freePlan();
  if (!free) return;
  setTappedFreePlanID(free->code);
  detach(endFreePlanHighlight(QPointer<SubscriptionViewModel>(this), &delay_));
}

QCoro::Task<void> SubscriptionViewModel::endFreePlanHighlight(QPointer<SubscriptionViewModel> self,
                                                              Delay* delay) {
  // The model may be destroyed during the wait. That is why the coroutine is static and checks a
  // QPointer afterwards instead of using `this`.
  co_await delay->wait(kFreePlanHighlight);
  if (self) self->setTappedFreePlanID(std::nullopt);
}

void SubscriptionViewModel::paidPlanTapped(const QString& code) {
  for (const AppPlan& plan : session_.purchasablePlans()) {
    if (plan.code == code) {
      selectPaidPlan(plan);
      return;
    }
  }
}

void SubscriptionViewModel::selectPaidPlan(const AppPlan& plan) {
  // Selected before the sign-in check, so that the card looks pressed and the plan is still known
  // once the login page closes.
  setSelectedPurchasePlan(plan);
  if (session_.isSignedIn()) {
    purchase(plan);
  } else {
    setShowPurchaseLogin(true);
  }
}

void SubscriptionViewModel::purchase(const AppPlan& plan) {
  // Success forgets the plan and releases the card. On failure the selection stays as it is, so a
  // plan chosen by a tap can still be resumed after the login page.
  if (checkout_.open(plan)) {
    setSelectedPurchasePlan(std::nullopt);
  } else {
    setShowPurchaseLogin(true);
  }
}

bool SubscriptionViewModel::Checkout::open(const AppPlan& plan) const {
  if (!session) return false;
  const std::optional<QString> username = session->normalizedUsername();
  if (!username) return false;
  const std::optional<QUrl> url =
      PricingLinks::checkoutURL(webOrigin, plan, *username, clock->nowSeconds());
  if (!url) return false;
  opener->openUrl(*url);
  return true;
}

void SubscriptionViewModel::resumePurchaseLater() {
  if (!selectedPurchasePlan_) return;
  // The coroutine gets its own copies of the checkout and the plan, since both members may be gone
  // by the end of the pause.
  detach(resumePurchase(QPointer<SubscriptionViewModel>(this), checkout_, *selectedPurchasePlan_,
                        &delay_));
}

QCoro::Task<void> SubscriptionViewModel::resumePurchase(QPointer<SubscriptionViewModel> self,
                                                        Checkout checkout, AppPlan plan,
                                                        Delay* delay) {
  co_await delay->wait(kResumeAfterLogin);
  // A living model goes through purchase(), which also updates the selection or shows the login
  // page again. Without one, the copied checkout opens the link itself, and a failure there has
  // nowhere to be shown. The delay, opener and clock are plain pointers and must outlive the
  // pause.
  if (self) {
    self->purchase(plan);
  } else {
    checkout.open(plan);
  }
}

void SubscriptionViewModel::purchaseLoginClosed(bool afterSignIn) {
  // When sessionChanged has already hidden the page and resumed the purchase, a later report from
  // the closing page ends here and does not open the checkout a second time.
  if (!showPurchaseLogin_) return;
  setShowPurchaseLogin(false);
  if (afterSignIn && session_.isSignedIn()) {
    resumePurchaseLater();
  } else {
    setSelectedPurchasePlan(std::nullopt);
  }
}

void SubscriptionViewModel::paymentStripTapped() {
  // The user name is passed on as an optional, so the strip asks for no sign-in first, unlike a
  // paid card.
  const std::optional<QUrl> url =
      PricingLinks::paymentStripURL(checkout_.webOrigin, session_.normalizedUsername());
  if (url) checkout_.opener->openUrl(*url);
}

void SubscriptionViewModel::setShowPurchaseLogin(bool show) {
  if (showPurchaseLogin_ == show) return;
  showPurchaseLogin_ = show;
  emit changed();
}

void SubscriptionViewModel::setSelectedPurchasePlan(std::optional<AppPlan> plan) {
  // An unchanged value emits nothing, which spares a rebuild of all cards; the other two setters
  // do the same.
  if (selectedPurchasePlan_ == plan) return;
  selectedPurchasePlan_ = std::move(plan);
  emit changed();
}

void SubscriptionViewModel::setTappedFreePlanID(std::optional<QString> code) {
  if (tappedFreePlanID_ == code) return;
  tappedFreePlanID_ = std::move(code);
  emit changed();
}

}  // namespace corvane
