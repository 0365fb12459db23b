/*
 * Wires the application together and drives its two long operations. One function builds the
 * production services, and the constructor creates the models on top of them and merges their
 * change signals into one. Activation restores the saved tunnel selection and then loads plans,
 * device and routes side by side, while toggling the connection passes a series of checks before
 * it connects. Both need consent, go through the injected tunnel flows, and check a guarded
 * pointer after a wait before they touch members again.
 */
#include "app/MacAppState.h"

#include <QNetworkAccessManager>
#include <QPointer>

#include "app/AppSettings.h"
#include "app/ConnectionPreparationCoordinator.h"
#include "app/ControllerTunnelFlows.h"
#include "app/TunnelFlows.h"
#include "l10n/Localization.h"
#include "platform/JsonTunnelProfileStore.h"
#include "platform/LinuxHardwareIdentity.h"
#include "platform/LinuxLatencyProbe.h"
#include "platform/LinuxPhysicalNetwork.h"
#include "platform/LinuxSystemExtensionManager.h"
#include "platform/NamespacedSecretStore.h"
#include "platform/SecretServiceStore.h"
#include "platform/TunnelProviderLauncher.h"
#include "platform/UrlOpener.h"
#include "routes/DirectLatencyNetwork.h"
#include "routes/NetworkLatencyMeasurer.h"
#include "routes/RouteList.h"
#include "routes/RouteStore.h"
#include "routes/TunnelLatencyClient.h"
#include "session/AppSession.h"
#include "support/AppPaths.h"
#include "support/BuildConfig.h"
#include "support/Clock.h"
#include "support/Preferences.h"
#include "tunnel/DiagnosticsLog.h"
#include "tunnel/MacSystemExtensionInstaller.h"
#include "tunnel/VPNController.h"

namespace corvane {

namespace {

// Awaits a start-up load that is not meant to fail; should one throw anyway, the activation
// still ends instead of staying "activating" for the rest of the launch.
QCoro::Task<void> awaitQuietly(QCoro::Task<void> task, const char* what) {
  // The task is a parameter, so this coroutine's frame owns it until it ends. QCoro keeps an
  // exception thrown before the first wait inside the task, so that one also surfaces here.
  try {
    co_await task;
  } catch (const std::exception& error) {
    qWarning("activation: %s failed: %s", what, error.what());
  } catch (...) {
    qWarning("activation: %s failed", what);
  }
}

}  // namespace

MacAppState::Dependencies MacAppState::Dependencies::forApplication() {
  Dependencies deps;
  deps.preferences = std::make_shared<Preferences>(AppPaths::preferencesFile());
  // The system clock lives for the whole process.
  deps.clock = std::shared_ptr<Clock>(&SystemClock::shared(), [](Clock*) {});
  deps.network = std::make_shared<QNetworkAccessManager>();
  deps.apiOrigin = QUrl(QString::fromUtf8(build::kApiOrigin));
  deps.apiOptions = CorvaneAPI::buildOptions();
  deps.secretStore = std::make_shared<SecretServiceStore>();
  if (build::kDemoBuild) {
    // The wrapper is built around the plain store and then takes its place in the bundle, so a
    // session created from the bundle is handed only the wrapped store.
    deps.secretStore =
        std::make_shared<NamespacedSecretStore>(deps.secretStore, QStringLiteral(".demo"));
  }
  deps.hardwareIdentity = std::make_shared<LinuxHardwareIdentity>();
  deps.diagnostics = std::make_shared<DiagnosticsLog>(AppGroupContainer(), *deps.clock);
  // The extension manager and the launcher below share this one path, so both refer to the same
  // provider binary.
  const QString providerPath = LinuxSystemExtensionManager::defaultProviderPath();
  deps.extensionManager = std::make_shared<LinuxSystemExtensionManager>(providerPath);
  deps.urlOpener = std::make_shared<DesktopUrlOpener>();
  deps.installer = std::make_shared<MacSystemExtensionInstaller>(
      *deps.extensionManager, *deps.urlOpener, &MacSystemExtensionInstaller::runsFromInstallPrefix);
  deps.tunnelFlows = std::make_shared<ControllerTunnelFlows>();
  // Like the system with a packet-tunnel extension, a start finds the provider running or starts
  // it.
  deps.profileStore = std::make_shared<JsonTunnelProfileStore>(
      AppPaths::vpnProfilesFile(), AppPaths::providerRuntimeDirectory(),
      std::make_shared<ProcessTunnelProviderLauncher>(
          providerPath, AppPaths::providerRuntimeDirectory(), AppPaths::appGroupDirectory()));

  auto physicalNetwork = std::make_shared<LinuxPhysicalNetwork>();
  auto probe = std::make_shared<LinuxLatencyProbe>(QString::fromUtf8(build::kExtraCaFile));
  auto direct = std::make_shared<DirectLatencyNetwork>(*physicalNetwork, *probe);
  // One locator serves both the measurer and, through latencyClients, the controller, so both work
  // from the same profile store.
  auto tunnels = std::make_shared<TunnelLatencyClient::Locator>(*deps.profileStore);
  deps.latencyMeasurer = std::make_shared<NetworkLatencyMeasurer>(*tunnels, *direct);
  deps.latencyClients = tunnels;
  // These three are passed on above as bare references and no other field owns them. Without this
  // list they would be destroyed when the function returns, while the measurer is still to be
  // used.
  deps.keepAlive = {physicalNetwork, probe, direct};
  return deps;
}

MacAppState::MacAppState(Dependencies dependencies, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)) {
  // Only the stored bundle may be used from here on, because the parameter has been moved from.
  // Preferences, clock, diagnostics, latency measurer, secret store and hardware identity are
  // dereferenced below and must be set; the profile store may be empty.
  Dependencies& deps = dependencies_;
  VPNControllerOptions vpnOptions;
  vpnOptions.latencyClients = deps.latencyClients.get();
  // Without a profile store the other constructor is used, which is not given the options, so the
  // latency clients do not reach the controller.
  vpn_ = deps.profileStore
             ? std::make_unique<VPNController>(*deps.diagnostics, *deps.profileStore,
                                               deps.installer.get(), std::move(vpnOptions))
             : std::make_unique<VPNController>(*deps.diagnostics, deps.installer.get());
  routeStore_ = std::make_unique<RouteStore>(*deps.preferences, *deps.clock, *deps.latencyMeasurer);
  appSettings_ = std::make_unique<AppSettings>(*deps.preferences);
  appSession_ = std::make_unique<AppSession>(
      std::make_unique<CorvaneAPI>(deps.apiOrigin, deps.network.get(), deps.apiOptions),
      *deps.secretStore, *deps.hardwareIdentity, *deps.preferences, *deps.clock);
  connectionPreparation_ = std::make_unique<ConnectionPreparationCoordinator>();

  // Re-announced at once, on the same call. The coordinator publishes nothing.
  connect(vpn_.get(), &VPNController::changed, this, &MacAppState::changed);
  connect(routeStore_.get(), &RouteStore::changed, this, &MacAppState::changed);
  connect(appSettings_.get(), &AppSettings::changed, this, &MacAppState::changed);
  connect(appSettings_.get(), &AppSettings::themeChanged, this, &MacAppState::changed);
  connect(appSession_.get(), &AppSession::changed, this, &MacAppState::changed);
}

MacAppState::~MacAppState() = default;

bool MacAppState::hasConsent() const {
  // A key that was never stored counts as no consent.
  return dependencies_.preferences->boolValue(QString::fromLatin1(kConsentKey)).value_or(false);
}

QCoro::Task<void> MacAppState::bootstrapUnlessActivated(AppSession* session) {
  if (session->didActivateThisLaunch()) co_return;
  co_await session->bootstrapDevice();
}

QCoro::Task<void> MacAppState::activateIfNeeded() {
  // Checked before the flag is set, so a call made without consent leaves nothing behind and a
  // later call can do the work.
  if (!hasConsent()) co_return;
  // An overlapping call returns at once and does not wait for the run in progress. No wait lies
  // between this test and setting the flag, so two calls on the same thread cannot both pass.
  if (isActivating_) co_return;
  isActivating_ = true;
  QPointer<MacAppState> self(this);
  // Held for the whole run: the flows object outlives this object's last wait.
  const std::shared_ptr<TunnelFlows> flows = dependencies_.tunnelFlows;
  TunnelFlows& tunnel = *flows;

  const QList<VPNRoute> cachedRoutes = RouteList::availableRoutes(appSession_->nodesConfig());
  // Gives the store the cached list before the first wait, so routes are there while the network
  // is slow. An empty cache leaves the store's list alone.
  if (!cachedRoutes.isEmpty()) routeStore_->applyRefreshedRoutes(cachedRoutes);

  // Has to finish before the loads below start: the restored mode decides which path the
  // preparation takes, and the tunnel status decides whether it runs at all.
  const std::optional<SavedProfileSelection> saved = co_await tunnel.loadSavedProfileState(*vpn_);
  if (!self) co_return;
  if (saved) routeStore_->restoreSavedProfileSelection(saved->routeID, saved->mode);
  // A tunnel an earlier run left up carries the route it was started with: that route stays the
  // selection, so the start-up speed test, whose only use is to choose the route of a coming
  // connection, waits for the next connect.
  const bool tunnelRunning = vpn_->status() == VPNConnectionStatus::connected ||
                             vpn_->status() == VPNConnectionStatus::connecting;

  // Started together (tasks run eagerly up to their first wait), then awaited in order.
  QCoro::Task<void> plans = awaitQuietly(appSession_->loadPlansConfig(), "plans");
  QCoro::Task<void> bootstrap =
      awaitQuietly(bootstrapUnlessActivated(appSession_.get()), "bootstrap");
  // A running tunnel with a saved selection only gets its routes refreshed. A saved selection
  // without a running tunnel, or a running tunnel without a saved selection, gets the full
  // preparation.
  QCoro::Task<void> preparation = awaitQuietly(
      tunnelRunning && saved ? connectionPreparation_->refreshRoutes(*routeStore_, *appSession_)
                             : connectionPreparation_->prepare(*routeStore_, *appSession_),
      "preparation");
  // Waiting in turn does not run them in turn: loads of 3, 1 and 2 seconds take about 3 seconds
  // together, not 6. Failures were already swallowed by the wrapper, so one failed load does not
  // skip the others.
  co_await plans;
  co_await bootstrap;
  co_await preparation;
  if (!self) co_return;

  // Repeated after all three loads, because the bootstrap may end later than the preparation and
  // change the access that the preparation applied.
  routeStore_->updateProAccess(appSession_->hasProAccess());
  isActivating_ = false;
}

QCoro::Task<void> MacAppState::toggleConnection() {
  if (!hasConsent()) co_return;
  // A click during a transition is dropped, not queued.
  if (vpn_->isBusy()) co_return;
  QPointer<MacAppState> self(this);
  const std::shared_ptr<TunnelFlows> flows = dependencies_.tunnelFlows;
  TunnelFlows& tunnel = *flows;

  if (vpn_->status() == VPNConnectionStatus::connected) {
    // Runs before the first wait, so the transition begins within the click itself.
    vpn_->beginTransition();
    co_await tunnel.disconnect(*vpn_);
    co_return;
  }
  // Comes after the disconnect branch, so a user whose plan has run out can still disconnect, and
  // before any extension work is started.
  if (appSession_->isPlanExhausted()) {
    vpn_->showFailure(localized(QStringLiteral("Upgrade your plan")));
    co_return;
  }

  vpn_->beginTransition();
  const bool activated = co_await tunnel.activateSystemExtension(*vpn_);
  if (!self || !activated) co_return;

  // The device is bootstrapped only when the session cannot use the VPN yet, so a connect with a
  // usable session skips that wait.
  if (!appSession_->canUseVPN()) {
    co_await appSession_->bootstrapDevice();
    if (!self) co_return;
  }
  // Asked again because the bootstrap may have ended without granting access; the message shown is
  // then the one the session kept from it.
  if (!appSession_->canUseVPN()) {
    vpn_->showFailure(appSession_->bootstrapError());
    co_return;
  }

  // Returns at once when the start-up preparation has already run, and joins it when it is still
  // running. After a start-up that found a tunnel up and only refreshed routes, this is where the
  // postponed speed test takes place.
  if (routeStore_->selectionMode() == RouteSelectionMode::automatic) {
    co_await connectionPreparation_->prepareAutoBest(*routeStore_, *appSession_);
    if (!self) co_return;
  }
  // Pro access is read here and not earlier, since the bootstrap above may have changed it.
  const VPNRoute route = co_await routeStore_->routeForConnection(appSession_->hasProAccess());
  if (!self) co_return;
  // The route choice may have changed the mode.
  const RouteSelectionMode mode = routeStore_->selectionMode();
  co_await tunnel.connect(*vpn_, route, mode, *routeStore_, *appSession_);
}

}  // namespace corvane
