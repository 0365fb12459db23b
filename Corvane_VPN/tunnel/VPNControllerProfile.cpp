// VPNController: finding the one VPN profile of the tunnel provider and telling a current one
// from a stale one.

#include "platform/TunnelIdentifiers.h"
#include "tunnel/VPNController.h"
#include "tunnel/VPNError.h"

namespace corvane {

namespace {

constexpr auto kKeyProfileVersion = "profileVersion";

}  // namespace

bool VPNController::belongsToProvider(const TunnelProfile& profile) {
  return profile.protocolConfiguration && profile.protocolConfiguration->providerBundleIdentifier ==
                                              QLatin1String(kSystemExtensionBundleIdentifier);
}

const ProviderConfigurationValue* VPNController::providerValue(
    const ProviderConfiguration& configuration, const char* key) {
  const auto found = configuration.constFind(QLatin1String(key));
  return found == configuration.constEnd() ? nullptr : &*found;
}

TunnelSession* VPNController::sessionOf(const TunnelProfile& profile) {
  return profiles_->session(profile.identifier);
}

TunnelSession* VPNController::observeProfile(const TunnelProfile& profile) {
  if (latencyClients_) latencyClients_->follow(profile.identifier);
  TunnelSession* session = sessionOf(profile);
  observeStatus(session);
  return session;
}

QCoro::Task<std::optional<TunnelProfile>> VPNController::findProfile() {
  if (!profiles_) co_return std::nullopt;
  const QList<TunnelProfile> stored = co_await profiles_->loadAll();
  // Later profiles of the provider are neither used nor removed.
  for (const TunnelProfile& profile : stored) {
    if (belongsToProvider(profile)) co_return profile;
  }
  co_return std::nullopt;
}

QCoro::Task<TunnelProfile> VPNController::loadExistingManager() {
  std::optional<TunnelProfile> found = co_await findProfile();
  if (!found) throw VPNError::profileNotFound();
  co_return *found;
}

bool VPNController::isCurrentProfile(const TunnelProfile& profile) {
  if (!belongsToProvider(profile)) return false;
  const auto& configuration = profile.protocolConfiguration->providerConfiguration;
  if (!configuration) return false;
  const auto* version = providerValue(*configuration, kKeyProfileVersion);
  // A version stored as text ("2") was written by something else and counts as stale.
  return version && std::holds_alternative<qint64>(*version) &&
         std::get<qint64>(*version) == kProfileVersion;
}

}  // namespace corvane
