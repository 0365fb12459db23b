#pragma once

#include <optional>

#include "session/AppConfigTypes.h"
#include "session/PreferenceCache.h"

namespace corvane {

// The node list kept across restarts. Only ever overwritten, never removed.
class NodesConfigCache final {
 public:
  static constexpr const char* kKey = "corvane.nodes.config.cache";

  explicit NodesConfigCache(Preferences& preferences)
      : cache_(preferences, QString::fromLatin1(kKey)) {}
  Q_DISABLE_COPY_MOVE(NodesConfigCache)

  // Absent when nothing is stored or the entry no longer decodes.
  std::optional<NodesConfigResponse> load() const { return cache_.load(); }
  void save(const NodesConfigResponse& config) { cache_.save(config); }

 private:
  PreferenceCache<NodesConfigResponse> cache_;
};

}  // namespace corvane
