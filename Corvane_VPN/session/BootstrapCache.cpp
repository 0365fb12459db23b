/*
 * Keeps one bootstrap answer per device in the preferences, under a fixed prefix plus the device
 * identifier. save() drops the tokens first, so a caller of load() has to get them from elsewhere.
 */
#include "session/BootstrapCache.h"

#include "session/PreferenceCache.h"

namespace corvane {

BootstrapCache::BootstrapCache(Preferences& preferences) : preferences_(preferences) {}

QString BootstrapCache::key(const QString& deviceID) {
  return QString::fromLatin1(kKeyPrefix) + deviceID;
}

std::optional<DeviceBootstrapResponse> BootstrapCache::load(const QString& deviceID) const {
  if (deviceID.isEmpty()) return std::nullopt;
  return PreferenceCache<DeviceBootstrapResponse>(preferences_, key(deviceID)).load();
}

void BootstrapCache::save(const DeviceBootstrapResponse& response, const QString& deviceID) {
  // The reset works on a copy, so the caller's response keeps its tokens.
  DeviceBootstrapResponse withoutTokens = response;
  withoutTokens.auth.reset();
  PreferenceCache<DeviceBootstrapResponse>(preferences_, key(deviceID)).save(withoutTokens);
}

void BootstrapCache::remove(const QString& deviceID) {
  if (deviceID.isEmpty()) return;
  preferences_.remove(key(deviceID));
}

}  // namespace corvane
