#pragma once

#include <QString>
#include <optional>

#include "session/DeviceBootstrapTypes.h"

namespace corvane {

class Preferences;

// The last device-bootstrap answer of each device, kept across restarts without its "auth"
// member: tokens live only in the secret store.
class BootstrapCache final {
 public:
  static constexpr const char* kKeyPrefix = "corvane.bootstrap.cache.";

  explicit BootstrapCache(Preferences& preferences);
  Q_DISABLE_COPY_MOVE(BootstrapCache)

  // "corvane.bootstrap.cache." followed by the device identifier.
  static QString key(const QString& deviceID);

  // Absent at once for an empty identifier (nothing is read), when nothing is stored for this
  // device, or when the entry no longer decodes.
  std::optional<DeviceBootstrapResponse> load(const QString& deviceID) const;

  // Stores a copy of `response` without `auth` under this device's key.
  void save(const DeviceBootstrapResponse& response, const QString& deviceID);

  // Removes this device's entry; does nothing for an empty identifier.
  void remove(const QString& deviceID);

 private:
  Preferences& preferences_;
};

}  // namespace corvane
