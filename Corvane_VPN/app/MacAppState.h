#pragma once

#include <QCoroTask>
#include <QObject>
#include <QUrl>
#include <memory>
#include <vector>

#include "routes/TunnelLatencyClient.h"
#include "session/CorvaneAPI.h"

class QNetworkAccessManager;

namespace corvane {

class AppSession;
class AppSettings;
class Clock;
class ConnectionPreparationCoordinator;
class DiagnosticsLog;
class HardwareIdentity;
class LatencyMeasurer;
class MacSystemExtensionInstaller;
class Preferences;
class RouteStore;
class SecretStore;
class SystemExtensionManager;
class TunnelProfileStore;
class TunnelFlows;
class UrlOpener;
class VPNController;

// The one root state object: owns the five models every screen works with, re-announces the
// changes of the tunnel controller, the route store, the settings and the account session as its
// own `changed()`, runs the start-up activation and implements the connect button's toggle.
// Lives on the GUI thread for the life of the process. Creating it starts no work and touches no
// network.
class MacAppState final : public QObject {
  Q_OBJECT
 public:
  // What the models are built from. Shared so that a test can keep its fakes and look at them.
  struct Dependencies {
    std::shared_ptr<Preferences> preferences;
    std::shared_ptr<Clock> clock;
    // The one long-lived network manager of the backend client.
    std::shared_ptr<QNetworkAccessManager> network;
    QUrl apiOrigin;
    CorvaneAPI::Options apiOptions;
    std::shared_ptr<SecretStore> secretStore;
    std::shared_ptr<const HardwareIdentity> hardwareIdentity;
    std::shared_ptr<LatencyMeasurer> latencyMeasurer;
    // What the measurer finds tunnel sessions with; the tunnel controller keeps it on its
    // current profile. May be absent in tests.
    std::shared_ptr<TunnelLatencyClient::Locator> latencyClients;
    std::shared_ptr<const DiagnosticsLog> diagnostics;
    // The installer and what it works with; the installer may be absent in tests.
    std::shared_ptr<SystemExtensionManager> extensionManager;
    std::shared_ptr<UrlOpener> urlOpener;
    std::shared_ptr<MacSystemExtensionInstaller> installer;
    // The controller's long-running steps: profile, extension, connect, disconnect.
    std::shared_ptr<TunnelFlows> tunnelFlows;
    // The VPN profiles the tunnel and the latency measurement work with; without a store the
    // controller finds no profile.
    std::shared_ptr<TunnelProfileStore> profileStore;
    // Owners of what the pieces above are built on (network watcher, probes, ...).
    std::vector<std::shared_ptr<void>> keepAlive;

    // The application's own: the user's preferences file, the system clock, the Secret Service,
    // the machine id, the build's backend origin with its extra CA, the physical network and the
    // tunnel provider where it is installed, started on demand. Demo builds name their secret
    // items apart.
    static Dependencies forApplication();
  };

  // The preference that says the user accepted data collection; missing reads as not accepted.
  static constexpr char kConsentKey[] = "Corvane.vpnDataConsentAccepted.v1";

  explicit MacAppState(Dependencies dependencies, QObject* parent = nullptr);
  ~MacAppState() override;
  Q_DISABLE_COPY_MOVE(MacAppState)

  VPNController& vpn() const { return *vpn_; }
  RouteStore& routeStore() const { return *routeStore_; }
  AppSettings& appSettings() const { return *appSettings_; }
  AppSession& appSession() const { return *appSession_; }
  ConnectionPreparationCoordinator& connectionPreparation() const {
    return *connectionPreparation_;
  }
  const Dependencies& dependencies() const { return dependencies_; }

  bool isActivating() const { return isActivating_; }

  // The start-up activation, with consent only and never twice at once: the cached routes, the
  // saved profile's route selection, then the plans, the device bootstrap (unless one succeeded
  // during this launch) and the connection preparation concurrently, and last pro access.
  QCoro::Task<void> activateIfNeeded();

  // The connect button. With consent and the controller idle: disconnects a connected tunnel;
  // otherwise refuses a used-up plan, activates the system extension, re-runs the bootstrap once
  // when the device may not use the VPN, prepares the automatic route and connects the route the
  // store chooses. Every refusal ends in the controller's state.
  QCoro::Task<void> toggleConnection();

 signals:
  // One of the four observed models changed.
  void changed();

 private:
  bool hasConsent() const;
  static QCoro::Task<void> bootstrapUnlessActivated(AppSession* session);

  Dependencies dependencies_;
  std::unique_ptr<VPNController> vpn_;
  std::unique_ptr<RouteStore> routeStore_;
  std::unique_ptr<AppSettings> appSettings_;
  std::unique_ptr<AppSession> appSession_;
  std::unique_ptr<ConnectionPreparationCoordinator> connectionPreparation_;
  bool isActivating_ = false;
};

}  // namespace corvane
