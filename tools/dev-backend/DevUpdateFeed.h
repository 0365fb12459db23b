#pragma once

#include <QJsonObject>

#include "DevBackend.h"

namespace corvane::dev {

// The maker's update feed for the demo: one release newer than the app, so the update prompt
// shows. Served on the same origin as the backend.
class DevUpdateFeed final {
 public:
  DevUpdateFeed() = delete;

  static constexpr auto kPath = "/macos/latest.json";

  // The feed document: versionName, buildNumber, minimumMacOS, dmgUrl (https), sha256, sizeBytes.
  static QJsonObject latestRelease();
  // Serves GET kPath from `backend`.
  static void registerOn(DevBackend& backend);
};

}  // namespace corvane::dev
