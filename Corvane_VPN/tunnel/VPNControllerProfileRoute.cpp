// VPNController: the route of the coming connection as the profile keeps it,
// and the saved selection read back from it at launch.

#include "platform/TunnelIdentifiers.h"
#include "routes/RouteSelectionMode.h"
#include "routes/VPNRoute.h"
#include "tunnel/DiagnosticsLog.h"
#include "tunnel/VPNController.h"
#include "tunnel/VPNError.h"

namespace corvane {

namespace {

constexpr auto kServerAddress = "Corvane";
constexpr auto kLocalizedDescription = "Corvane VPN";
constexpr auto kConfigSource = "remote-vpn-config";

constexpr auto kKeyConfigSource = "configSource";
constexpr auto kKeyRouteID = "routeID";
constexpr auto kKeyRouteName = "routeName";
constexpr auto kKeyRouteTag = "routeTag";
constexpr auto kKeyRouteHost = "routeHost";
constexpr auto kKeyRoutePort = "routePort";
constexpr auto kKeySelectionMode = "selectionMode";
constexpr auto kKeyProfileVersion = "profileVersion";

}  // namespace

// savedProfileSelection and isCurrentProfile test the type a value holds as well as its key, so
// numbers have to go in as qint64 and texts as QString. A route ID written as text would be
// skipped when the selection is read back.
ProviderConfiguration VPNController::providerConfiguration(const VPNRoute& route,
                                                           RouteSelectionMode mode) {
  ProviderConfiguration configuration;
  configuration.insert(QLatin1String(kKeyConfigSource), QString::fromLatin1(kConfigSource));
  configuration.insert(QLatin1String(kKeyRouteID), qint64(route.id));
  configuration.insert(QLatin1String(kKeyRouteName), route.displayName);
  configuration.insert(QLatin1String(kKeyRouteTag), route.selectorTag);
  configuration.insert(QLatin1String(kKeyRouteHost), route.host);
  configuration.insert(QLatin1String(kKeyRoutePort), qint64(route.port));
  configuration.insert(QLatin1String(kKeySelectionMode), rawText(mode));
  // Marks the profile as current: isCurrentProfile accepts it as long as this number equals
  // kProfileVersion, and once the constant changes the next loadOrCreateManager replaces the
  // profile.
  configuration.insert(QLatin1String(kKeyProfileVersion), kProfileVersion);
  return configuration;
}

// Fills in a profile for the coming connection and hands it back; storing it is left to the
// caller. The route is taken by value because it is used after the suspensions below, when a
// caller's reference might be dead.
QCoro::Task<TunnelProfile> VPNController::loadOrCreateManager(VPNRoute route,
                                                              RouteSelectionMode mode) {
  std::optional<TunnelProfile> found = co_await findProfile();
  TunnelProfile profile;
  if (found && isCurrentProfile(*found)) {
    profile = *found;
  } else {
    diagnostics_.appendDiagnostic(QStringLiteral("app: removing stale VPN profile"));
    if (found) {
      if (!profiles_) throw VPNError::profileNotFound();
      co_await profiles_->remove(found->identifier);
    }
  }
  // The protocol is rebuilt whole even for a reused profile, so no key of the previous route
  // survives. What a current profile keeps is its identity and the fields not set below.
  TunnelProviderProtocol protocol;
  protocol.providerBundleIdentifier = QString::fromLatin1(kSystemExtensionBundleIdentifier);
  protocol.serverAddress = QString::fromLatin1(kServerAddress);
  protocol.providerConfiguration = providerConfiguration(route, mode);
  profile.localizedDescription = QString::fromLatin1(kLocalizedDescription);
  profile.protocolConfiguration = std::move(protocol);
  profile.enabled = true;
  co_return profile;
}

// No result means the profile has no provider configuration at all. Otherwise each field is read
// on its own: with a missing route ID and a valid mode, routeID keeps its default and the mode is
// still returned.
std::optional<VPNController::SavedSelection> VPNController::savedProfileSelection(
    const TunnelProfile& profile) {
  if (!profile.protocolConfiguration || !profile.protocolConfiguration->providerConfiguration) {
    return std::nullopt;
  }
  const auto& configuration = *profile.protocolConfiguration->providerConfiguration;
  SavedSelection selection;
  if (const auto* routeID = providerValue(configuration, kKeyRouteID);
      routeID && std::holds_alternative<qint64>(*routeID)) {
    selection.routeID = std::get<qint64>(*routeID);
  }
  if (const auto* mode = providerValue(configuration, kKeySelectionMode);
      mode && std::holds_alternative<QString>(*mode)) {
    selection.mode = routeSelectionModeFromRawText(std::get<QString>(*mode));
  }
  return selection;
}

QCoro::Task<std::optional<VPNController::SavedSelection>> VPNController::loadSavedProfileState() {
  QPointer<VPNController> self(this);
  std::optional<TunnelProfile> profile;
  try {
    profile = co_await loadExistingManager();
  } catch (const std::exception&) {
  }
  // The controller may have been destroyed during the load, so this check comes before the first
  // use of a member. A failed load and a missing profile both arrive here as an empty profile and
  // are shown as disconnected.
  if (!self) co_return std::nullopt;
  if (!profile) {
    presentDisconnected();
    co_return std::nullopt;
  }
  TunnelSession* session = observeProfile(*profile);
  applyStatus(session->status());
  co_return savedProfileSelection(*profile);
}

}  // namespace corvane
