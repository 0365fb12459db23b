/*
 * Builds the state behind the home screen for tests: preferences, routes, log and VPN controller
 * over a temporary folder, with fakes for the account and the tunnel. Each fake hands out a bundle
 * of callbacks that capture its address, so the models read a changed field on their next call and
 * the test reads what was recorded. A fake must therefore outlive whatever holds its callbacks.
 */
#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <optional>

#include "app/AppSettings.h"
#include "l10n/Localization.h"
#include "app/Translator.h"
#include "platform/AppGroupContainer.h"
#include "routes/RouteStore.h"
#include "routes/RouteTestRoutes.h"
#include "support/Clock.h"
#include "support/FakeLatencyMeasurer.h"
#include "support/Preferences.h"
#include "tunnel/DiagnosticsLog.h"
#include "tunnel/VPNController.h"
#include "ui/home/AccountRights.h"
#include "ui/home/RegionPickerModel.h"

namespace corvane::test {

// The account answers a test sets directly; `changed()` tells the screens to read them again.
class FakeAccount final : public QObject {
  Q_OBJECT
 public:
  bool planExhausted = false;
  bool canUseVPN = true;
  bool hasProAccess = false;
  std::optional<QString> accessBlockMessage;
  QList<VPNRoute> refreshedRoutes;
  int refreshCalls = 0;

  AccountRights rights() {
    AccountRights r;
    // The fields are read when a callback runs, not when the bundle is made, so a bundle handed
    // out earlier still sees later changes.
    r.isPlanExhausted = [this] { return planExhausted; };
    r.canUseVPN = [this] { return canUseVPN; };
    r.hasProAccess = [this] { return hasProAccess; };
    r.accessBlockMessage = [this] { return accessBlockMessage; };
    r.refreshNodes = [this] { return refresh(this); };
    r.notifier = this;
    return r;
  }

  void publish() { emit changed(); }

 signals:
  void changed();

 private:
  static QCoro::Task<QList<VPNRoute>> refresh(FakeAccount* self) {
    ++self->refreshCalls;
    // An explicit copy leaves the list in place, so a second refresh returns the same routes.
    co_return QList<VPNRoute>(self->refreshedRoutes);
  }
};

// Stands in for the tunnel control during a reconnect: records each call with its time and plays
// the status reports a real stop and start would give the controller.
class FakeTunnel final {
 public:
  // Keeps references to both, so the controller and the log must outlive this object.
  explicit FakeTunnel(VPNController& vpn, const DiagnosticsLog& log) : vpn_(vpn), log_(log) {}

  bool activationSucceeds = true;
  QStringList calls;
  std::optional<std::chrono::steady_clock::time_point> stoppedAt;
  std::optional<std::chrono::steady_clock::time_point> connectedAt;
  std::optional<VPNRoute> connectedRoute;
  std::optional<RouteSelectionMode> connectedMode;
  bool suppressedDuringConnect = false;

  RegionPickerModel::TunnelActions actions() {
    RegionPickerModel::TunnelActions a;
    a.activateSystemExtension = [this] { return activate(this); };
    a.stopCurrentTunnelForReconnect = [this] { return stop(this); };
    a.connect = [this](VPNRoute route, RouteSelectionMode mode) {
      return connect(this, std::move(route), mode);
    };
    return a;
  }

 private:
  static QCoro::Task<bool> activate(FakeTunnel* self) {
    self->calls.append(QStringLiteral("activate"));
    if (!self->activationSucceeds) self->vpn_.showFailure(QStringLiteral("activation failed"));
    co_return self->activationSucceeds;
  }
  static QCoro::Task<void> stop(FakeTunnel* self) {
    self->calls.append(QStringLiteral("stop"));
    self->log_.appendDiagnostic(QStringLiteral("app: stopping current tunnel for reconnect"));
    // Real monotonic time, not the ManualClock in HomeModels, so the gap between stoppedAt and
    // connectedAt is the time that really passed.
    self->stoppedAt = std::chrono::steady_clock::now();
    // Both reports are made before the task completes, so whoever awaits the stop finds the
    // controller already told of the disconnect.
    self->vpn_.applyStatus(TunnelSessionStatus::disconnecting);
    self->vpn_.applyStatus(TunnelSessionStatus::disconnected);
    co_return;
  }
  static QCoro::Task<void> connect(FakeTunnel* self, VPNRoute route, RouteSelectionMode mode) {
    self->calls.append(QStringLiteral("connect"));
    self->log_.appendDiagnostic(QStringLiteral("app: connect"));
    self->connectedAt = std::chrono::steady_clock::now();
    self->connectedRoute = route;
    self->connectedMode = mode;
    // Read before the status reports below, so it shows the flag as the connect found it.
    self->suppressedDuringConnect = self->vpn_.suppressDisconnectStatusForReconnect();
    self->vpn_.applyStatus(TunnelSessionStatus::connecting);
    self->vpn_.applyStatus(TunnelSessionStatus::connected);
    co_return;
  }

  VPNController& vpn_;
  const DiagnosticsLog& log_;
};

// The models behind the home screen and the region picker over temporary storage.
struct HomeModels {
  HomeModels() { resetCurrentAppLanguageForTesting(); }

  // Members are built in this order and destroyed in reverse. Later ones are made from earlier
  // ones, so the folder comes first and is deleted last, and the preferences precede the settings
  // and the routes.
  QTemporaryDir dir;
  ManualClock clock;
  std::unique_ptr<Preferences> preferences =
      std::make_unique<Preferences>(dir.filePath(QStringLiteral("Corvane.conf")));
  AppSettings settings{*preferences};
  Translator translator{settings};
  FakeLatencyMeasurer measurer;
  std::unique_ptr<RouteStore> routes = std::make_unique<RouteStore>(*preferences, clock, measurer);
  DiagnosticsLog log{AppGroupContainer(dir.filePath(QStringLiteral("group"))), clock};
  VPNController vpn{log};
  FakeAccount account;
  FakeTunnel tunnel{vpn, log};

  // A launch whose last speed test ended `secondsAgo` seconds ago.
  void relaunchWithSpeedTestCompleted(double secondsAgo) {
    // The old store is gone before the time is written, and the new one is built afterwards over
    // the same preferences. Pointers and references to the old store end here. With the clock at
    // 1000 and secondsAgo 30, the stored time is 970.
    routes.reset();
    preferences->setDouble(QStringLiteral("Corvane.speedTestCompletedAt"),
                           clock.nowSeconds() - secondsAgo);
    routes = std::make_unique<RouteStore>(*preferences, clock, measurer);
  }

  // Reports straight to the controller, so tunnel.calls gains no entry.
  void connectTunnel() { vpn.applyStatus(TunnelSessionStatus::connected); }

  // The diagnostics lines without their time stamps.
  QStringList logMessages() const {
    QStringList messages;
    for (const QString& line : log.readDiagnosticsLog().split(QLatin1Char('\n'))) {
      if (line.isEmpty()) continue;
      // Drops the text up to the first space and keeps later ones: "T app: connect" becomes "app:
      // connect".
      messages.append(line.section(QLatin1Char(' '), 1));
    }
    return messages;
  }
};

}  // namespace corvane::test
