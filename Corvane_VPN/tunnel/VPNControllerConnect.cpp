// VPNController: the road from a chosen route to a started tunnel, and the
// reconnect that the region picker runs around it.

#include <QCoroTimer>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QUuid>

#include "routes/RouteSelectionMode.h"
#include "routes/RouteStore.h"
#include "routes/VPNRoute.h"
#include "session/AppSession.h"
#include "session/CorvaneAPI.h"
#include "session/VPNConfigTypes.h"
#include "support/CancellationError.h"
#include "tunnel/DiagnosticsLog.h"
#include "tunnel/HostResolver.h"
#include "tunnel/TunnelConfiguration.h"
#include "tunnel/VPNController.h"
#include "tunnel/VPNError.h"

namespace corvane {

namespace {

using namespace std::chrono_literals;

// The region picker's pause between stopping the old tunnel and starting the
// new one.
constexpr auto kReconnectPause = 650ms;

constexpr int kRecentDiagnosticLineCount = 8;

QString descriptionOf(const std::exception& error) {
  if (const auto* appError = dynamic_cast<const AppError*>(&error)) return appError->description();
  return QString::fromUtf8(error.what());
}

// The number of user-perceived characters.
qsizetype characterCount(const QString& text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype count = 0;
  while (finder.toNextBoundary() != -1) ++count;
  return count;
}

// The error as a system error object sees it: its domain (the type for the
// product's own errors) and its numeric code, both taken from the error tag.
struct ErrorIdentity {
  QString domain;
  QString code;
};

ErrorIdentity identityOf(const std::exception& error) {
  if (const auto* store = dynamic_cast<const TunnelConfigurationError*>(&error)) {
    return {store->domain(), QString::number(store->numericCode())};
  }
  if (const auto* session = dynamic_cast<const TunnelSessionError*>(&error)) {
    return {session->domain(), QString::number(session->numericCode())};
  }
  const QString tag = describeError(error);
  const qsizetype colon = tag.lastIndexOf(u':');
  return {tag.left(colon), tag.mid(colon + 1)};
}

QString requestModeText(RouteSelectionMode mode) {
  return mode == RouteSelectionMode::automatic ? QStringLiteral("auto")
                                               : QStringLiteral("location");
}

}  // namespace

bool VPNController::isConcurrentLimitError(const std::exception& error) {
  const QString description = descriptionOf(error).toLower();
  return description.contains(QLatin1String("concurrent_limit_reached")) ||
         description.contains(QLatin1String("concurrent limit reached"));
}

bool VPNController::isSetupError(const std::exception& error) {
  const ErrorIdentity identity = identityOf(error);
  const QString text =
      (identity.domain + u' ' + descriptionOf(error) + u' ' + identity.code).toLower();
  static const char* const kMarkers[] = {
      "permission",      "denied", "not allowed", "cancel", "neconfigurationerrordomain",
      "nevpnerrordomain"};
  for (const char* marker : kMarkers) {
    if (text.contains(QLatin1String(marker))) return true;
  }
  return false;
}

QCoro::Task<void> VPNController::connect(VPNRoute route, RouteSelectionMode mode,
                                         RouteStore& routeStore, AppSession& appSession) {
  attempts_.advance();
  const quint64 attempt = attempts_.current();
  setBusy(true);
  setErrorMessage(std::nullopt);
  diagnostics_.appendDiagnostic(QStringLiteral("app: connect tapped routeSelected=true"));
  presentConnecting();
  wasConnecting_ = true;

  VPNConfigRequest request;
  request.selectionMode = requestModeText(mode);
  if (mode == RouteSelectionMode::automatic) {
    request.preferredNodeIDs = routeStore.autoCandidateNodeIDs(appSession.hasProAccess());
  } else {
    request.preferredTier = route.tier;
    request.preferredLocationKey = route.locationKey;
  }

  QPointer<VPNController> self(this);
  // After every wait: a stop or a newer attempt (a sign-out disconnects too) ends this one
  // without a word, since the newer work owns the presentation now.
  std::exception_ptr failure;
  // Set while the account may explain a failure: from the token request to the
  // generation check.
  bool accountStep = false;
  qint64 generation = 0;
  try {
    request.deviceID = co_await appSession.deviceIDStore().loadOrCreateDeviceID();
    if (!self || !attempts_.isCurrent(attempt)) co_return;
    appSession.setDeviceID(request.deviceID);
    generation = appSession.authGeneration();
    CorvaneAPI& api = appSession.api();

    accountStep = true;
    std::optional<QString> token = co_await appSession.validAccessToken();
    if (!self || !attempts_.isCurrent(attempt)) co_return;
    VPNConfigResponse response = co_await api.fetchVPNConfig(request, token);
    if (!self || !attempts_.isCurrent(attempt)) co_return;
    if (appSession.authGeneration() != generation) throw CancellationError();
    accountStep = false;

    diagnostics_.appendDiagnostic(
        QStringLiteral("app: remote vpn config received tier=") +
        DiagnosticsLog::escapedOutsideText(response.node.tier.value_or(QStringLiteral("nil"))));

    const std::optional<VPNRoute> chosen = routeStore.selectRoute(response.node.id, mode);
    const VPNRoute connectRoute = chosen.value_or(route);
    if (connectRoute.id != route.id) {
      diagnostics_.appendDiagnostic(QStringLiteral("app: auto route display synced=true"));
    }

    TunnelProfile profile = co_await loadOrCreateManager(connectRoute, mode);
    if (!self || !attempts_.isCurrent(attempt)) co_return;
    if (!profiles_) throw VPNError::profileNotFound();
    diagnostics_.appendDiagnostic(QStringLiteral("app: manager loaded"));
    TunnelProfile saved = co_await profiles_->save(std::move(profile));
    if (!self || !attempts_.isCurrent(attempt)) co_return;
    diagnostics_.appendDiagnostic(QStringLiteral("app: manager saved"));
    TunnelProfile reloaded = co_await profiles_->reload(saved.identifier);
    if (!self || !attempts_.isCurrent(attempt)) co_return;
    diagnostics_.appendDiagnostic(QStringLiteral("app: manager reloaded"));

    TunnelSession* session = observeProfile(reloaded);

    TunnelStartOptions options = co_await makeTunnelOptions(response, appSession.deviceID());
    if (!self || !attempts_.isCurrent(attempt)) co_return;

    diagnostics_.appendDiagnostic(
        QStringLiteral("app: calling NETunnelProviderSession.startTunnel"));
    // The start may wait for the provider to come up; the popover keeps showing "Connecting"
    // and a stop meanwhile ends this attempt.
    const QPointer<TunnelSession> started(session);
    co_await session->start(std::move(options));
    if (!self || !attempts_.isCurrent(attempt)) co_return;
    // Sessions end with their profile store, at the end of the app.
    if (!started) throw CancellationError();
    diagnostics_.appendDiagnostic(QStringLiteral("app: startTunnel returned without throwing"));

    startConnectionWatchdog(started);
    startDiagnosticsRefresh();
    setBusy(false);
    co_return;
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (!self || !attempts_.isCurrent(attempt)) co_return;

  if (accountStep && appSession.authGeneration() == generation &&
      AppSession::isSessionInvalidError(failure)) {
    appSession.clearLocalAccountState(true);
    co_await appSession.bootstrapDevice();
    if (!self || !attempts_.isCurrent(attempt)) co_return;
  }
  failConnect(failure);
}

void VPNController::failConnect(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    diagnostics_.appendDiagnostic(QStringLiteral("app: connect failed error=") +
                                  describeError(error));
    presentDisconnected();
    // The failure is told here; the session's own report of the start it dropped (a provider
    // that did not come up) is no second failure.
    wasConnecting_ = false;
    setErrorMessage(diagnostics_.recentDiagnosticLines(kRecentDiagnosticLineCount)
                        .value_or(descriptionOf(error)));
    // An attempt dropped because the account changed is no setup problem: the
    // user signed out or in while it ran, and a caution about installing the
    // VPN configuration would mislead.
    const bool cancelled = dynamic_cast<const CancellationError*>(&error) != nullptr;
    if (!cancelled && isConcurrentLimitError(error)) {
      setShowOnlineLimitAlert(true);
    } else if (!cancelled && isSetupError(error)) {
      setShowSetupCaution(true);
    }
  }
  setBusy(false);
}

QCoro::Task<TunnelStartOptions> VPNController::makeTunnelOptions(VPNConfigResponse response,
                                                                 QString deviceID) {
  QPointer<VPNController> self(this);
  const TunnelConfiguration::GeneratedConfig generated =
      TunnelConfiguration::generateTunnelConfig(response, diagnostics_);
  HostResolver::ResolvedConfig resolved = co_await hostResolver_.resolveSelectedHost(
      generated.text, generated.selectedTag, response.node.host);
  if (!self) throw CancellationError();
  diagnostics_.appendDiagnostic(QStringLiteral("app: config generated, length=") +
                                QString::number(characterCount(resolved.config)));

  TunnelStartOptions options;
  options.insert(QLatin1String(kOptionConfigContent), resolved.config);
  options.insert(QLatin1String(kOptionSelectedRouteTag), generated.selectedTag);
  options.insert(QLatin1String(kOptionSelectedRouteName), response.node.name);
  options.insert(QLatin1String(kOptionDeviceID), deviceID);
  options.insert(QLatin1String(kOptionSessionID),
                 QUuid::createUuid().toString(QUuid::WithoutBraces).toLower());
  options.insert(QLatin1String(kOptionNodeID), response.node.id);
  options.insert(QLatin1String(kOptionProtectedServerIP), resolved.protectedAddress);
  diagnostics_.appendDiagnostic(QStringLiteral("app: protected server configured=true"));
  co_return options;
}

QCoro::Task<void> VPNController::reconnect(VPNRoute route, RouteSelectionMode mode,
                                           RouteStore& routeStore, AppSession& appSession,
                                           bool wasConnected) {
  QPointer<VPNController> self(this);
  diagnostics_.appendDiagnostic(QStringLiteral("app: reconnect requested routeSelected=true"));
  if (wasConnected) {
    setSuppressDisconnectStatusForReconnect(true);
    co_await stopCurrentTunnelForReconnect();
    if (!self) co_return;
    // A precise timer: a coarse one may end a little early, and the provider needs the full pause.
    QTimer pause;
    pause.setTimerType(Qt::PreciseTimer);
    pause.setSingleShot(true);
    pause.start(kReconnectPause);
    co_await qCoro(pause).waitForTimeout();
    if (!self) co_return;
  }
  co_await connect(std::move(route), mode, routeStore, appSession);
  if (!self) co_return;
  setSuppressDisconnectStatusForReconnect(false);
}

}  // namespace corvane
