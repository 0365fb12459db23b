#pragma once

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <chrono>
#include <functional>

#include "routes/RouteSelectionMode.h"
#include "routes/VPNRoute.h"
#include "ui/home/AccountRights.h"

namespace corvane {

class DiagnosticsLog;
class RouteStore;
class VPNController;

// The region picker: the speed-test row, the plan card or access message, the automatic row and
// one row per listed route in country sections, and the two reconnects a choice starts. Lives on
// the GUI thread; every published value is read afresh from the models and announced by
// `changed()`.
class RegionPickerModel final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool hasAcceptedVPNDataConsent READ hasAcceptedVPNDataConsent WRITE
                 setHasAcceptedVPNDataConsent NOTIFY changed)
  Q_PROPERTY(bool isTestingLatency READ isTestingLatency NOTIFY changed)
  Q_PROPERTY(QString speedTestCountdown READ speedTestCountdown NOTIFY changed)
  Q_PROPERTY(bool isSpeedTestEnabled READ isSpeedTestEnabled NOTIFY changed)
  Q_PROPERTY(bool showDataExhaustedCard READ showDataExhaustedCard NOTIFY changed)
  Q_PROPERTY(QString accessMessage READ accessMessage NOTIFY changed)
  Q_PROPERTY(bool isAutoSelected READ isAutoSelected NOTIFY changed)
  Q_PROPERTY(bool isAutoEnabled READ isAutoEnabled NOTIFY changed)
  Q_PROPERTY(QString autoLatencyText READ autoLatencyText NOTIFY changed)
  // Invalid when the text should use the theme's secondary text colour.
  Q_PROPERTY(QColor autoLatencyColor READ autoLatencyColor NOTIFY changed)
  // [{id, title, rows: [{id, flag, displayName, tierText, isPro, latencyText, latencyColor,
  //   isSelected, isLocked, isUnavailable, isEnabled}]}]
  Q_PROPERTY(QVariantList sections READ sectionsForQml NOTIFY changed)

 public:
  // What a reconnect asks of the tunnel control. The app takes them from VPNController; tests
  // record them.
  struct TunnelActions {
    // Makes the tunnel provider ready; false when the attempt must end (the controller has shown
    // why).
    std::function<QCoro::Task<bool>()> activateSystemExtension;
    // Stops the running tunnel without changing the published state.
    std::function<QCoro::Task<void>()> stopCurrentTunnelForReconnect;
    std::function<QCoro::Task<void>(VPNRoute, RouteSelectionMode)> connect;
  };

  struct Row {
    VPNRoute route;
    bool isSelected = false;
    bool isLocked = false;
    bool isUnavailable = false;
    bool isEnabled = false;
  };
  struct Section {
    QString id;
    QString title;
    QList<Row> rows;
  };

  static constexpr std::chrono::milliseconds kReconnectPause{650};

  RegionPickerModel(VPNController& vpn, RouteStore& routes, AccountRights rights,
                    const DiagnosticsLog& diagnostics, TunnelActions actions,
                    QObject* parent = nullptr);
  ~RegionPickerModel() override;
  Q_DISABLE_COPY_MOVE(RegionPickerModel)

  bool hasAcceptedVPNDataConsent() const { return hasConsent_; }
  void setHasAcceptedVPNDataConsent(bool accepted);

  bool isTestingLatency() const;
  // "17s" while at least one second of cooldown remains, else "".
  QString speedTestCountdown() const;
  bool isSpeedTestEnabled() const;
  bool showDataExhaustedCard() const;
  // The access message shown when the plan is not used up; "" when there is none.
  QString accessMessage() const;
  bool isAutoSelected() const;
  bool isAutoEnabled() const;
  QString autoLatencyText() const;
  QColor autoLatencyColor() const;
  QList<Section> sections() const;
  QVariantList sectionsForQml() const;

  Q_INVOKABLE void speedTestTapped();
  Q_INVOKABLE void autoTapped();
  // `routeID` is the route's identifier as decimal text.
  Q_INVOKABLE void routeTapped(const QString& routeID);
  // The card's upgrade: closes the picker, then switches to the Subscription tab.
  Q_INVOKABLE void upgradeChosen();

 signals:
  void requestVPNDataConsent();
  void upgradeTapped();
  // The picker closes itself.
  void dismissRequested();
  void changed();

 private:
  struct Reconnect {
    QPointer<VPNController> vpn;
    QPointer<RouteStore> routes;
    const DiagnosticsLog* diagnostics = nullptr;
    AccountRights rights;
    TunnelActions actions;
    bool wasConnected = false;
  };

  bool hasProAccess() const;
  bool canUseVPN() const;
  Reconnect makeReconnect(bool wasConnected) const;
  static QCoro::Task<void> runAutomaticReconnect(Reconnect reconnect);
  static QCoro::Task<void> runReconnect(Reconnect reconnect, VPNRoute route,
                                        RouteSelectionMode mode);

  VPNController& vpn_;
  RouteStore& routes_;
  AccountRights rights_;
  const DiagnosticsLog& diagnostics_;
  TunnelActions actions_;
  bool hasConsent_ = false;
};

}  // namespace corvane
