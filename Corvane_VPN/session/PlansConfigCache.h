#pragma once

#include <optional>

#include "session/AppConfigTypes.h"
#include "session/PreferenceCache.h"

namespace corvane {

// The plans configuration kept across restarts. Only ever overwritten, never removed.
class PlansConfigCache final {
 public:
  static constexpr const char* kKey = "corvane.plans.config.cache";

  explicit PlansConfigCache(Preferences& preferences)
      : cache_(preferences, QString::fromLatin1(kKey)) {}
  Q_DISABLE_COPY_MOVE(PlansConfigCache)

  // Absent when nothing is stored or the entry no longer decodes.
  std::optional<PlansConfigResponse> load() const { return cache_.load(); }
  void save(const PlansConfigResponse& config) { cache_.save(config); }

 private:
  PreferenceCache<PlansConfigResponse> cache_;
};

}  // namespace corvane
