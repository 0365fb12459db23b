#pragma once

#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>

#include "routes/RouteSelectionMode.h"
#include "tunnel/VPNConnectionStatus.h"
#include "ui/home/AccountRights.h"
#include "ui/home/HomeGeometry.h"

namespace corvane {

class RouteStore;
class VPNController;

// The state behind the home screen: the connect button's tap sequence and press state, the
// region row's texts and colours, and the alert and picker flags. Lives on the GUI thread; every
// published value is read afresh from the models and announced by `changed()`.
class HomeViewModel final : public QObject {
  Q_OBJECT
  // The tunnel status by its VPNConnectionStatus name: "connected", "connecting", ...
  Q_PROPERTY(QString status READ statusName NOTIFY changed)
  Q_PROPERTY(bool isBusy READ isBusy NOTIFY changed)
  Q_PROPERTY(bool hasAcceptedVPNDataConsent READ hasAcceptedVPNDataConsent WRITE
                 setHasAcceptedVPNDataConsent NOTIFY changed)
  Q_PROPERTY(bool animateButton READ animateButton NOTIFY changed)
  // The button shows its pressed scale: a tap is being served or the controller is busy.
  Q_PROPERTY(bool isButtonPressed READ isButtonPressed NOTIFY changed)
  Q_PROPERTY(bool showDataExhaustedAlert READ showDataExhaustedAlert WRITE setShowDataExhaustedAlert
                 NOTIFY changed)
  Q_PROPERTY(bool showRegionPicker READ showRegionPicker WRITE setShowRegionPicker NOTIFY changed)
  Q_PROPERTY(bool isManualSelection READ isManualSelection NOTIFY changed)
  Q_PROPERTY(QString routeName READ routeName NOTIFY changed)
  Q_PROPERTY(QString latencyText READ latencyText NOTIFY changed)
  // Invalid when the row should use the theme's secondary text colour.
  Q_PROPERTY(QColor latencyColor READ latencyColor NOTIFY changed)

 public:
  // The root view's connect/disconnect toggle; returns when the toggle has finished.
  using Toggle = std::function<QCoro::Task<void>()>;

  static constexpr std::chrono::milliseconds kReleaseDelay{450};

  HomeViewModel(VPNController& vpn, RouteStore& routes, AccountRights rights,
                QObject* parent = nullptr);
  ~HomeViewModel() override;
  Q_DISABLE_COPY_MOVE(HomeViewModel)

  void setToggle(Toggle toggle) { toggle_ = std::move(toggle); }

  VPNConnectionStatus status() const;
  QString statusName() const;
  bool isBusy() const;
  bool hasAcceptedVPNDataConsent() const { return hasConsent_; }
  void setHasAcceptedVPNDataConsent(bool accepted);
  bool animateButton() const { return animateButton_; }
  bool isButtonPressed() const { return animateButton_ || isBusy(); }
  bool showDataExhaustedAlert() const { return showAlert_; }
  void setShowDataExhaustedAlert(bool show);
  bool showRegionPicker() const { return showPicker_; }
  void setShowRegionPicker(bool show);
  bool isManualSelection() const;
  QString routeName() const;
  QString latencyText() const;
  QColor latencyColor() const;
  // "Manual" or "Auto best" in the current language, " · " and the route's name.
  QString subtitle() const;
  static QString subtitle(RouteSelectionMode mode, const QString& routeName);

  Q_INVOKABLE static corvane::HomeGeometry geometryFor(qreal width, qreal height) {
    return HomeGeometry::forSize(QSizeF(width, height));
  }

  // The connect button: consent, busy guard, press, the used-up plan alert, then the toggle.
  Q_INVOKABLE void connectTapped();
  // The region row: opens the picker, or asks for consent first.
  Q_INVOKABLE void regionTapped();
  // The alert's "Upgrade": closes the alert and switches to the Subscription tab.
  Q_INVOKABLE void upgradeChosen();

 signals:
  void requestVPNDataConsent();
  void upgradeTapped();
  void changed();

 private:
  static QCoro::Task<void> runToggle(QPointer<HomeViewModel> self, Toggle toggle);
  void setAnimateButton(bool animate);

  VPNController& vpn_;
  RouteStore& routes_;
  AccountRights rights_;
  Toggle toggle_;
  bool hasConsent_ = false;
  bool animateButton_ = false;
  bool showAlert_ = false;
  bool showPicker_ = false;
};

}  // namespace corvane
