#pragma once

#include <QJsonObject>
#include <QString>

#include "DevBackend.h"

namespace corvane::dev {

// The maker's update feed for the demo, served on the backend's origin. It names the app's own
// version, so nothing is offered, unless asked to offer a newer release (to show the prompt).
class DevUpdateFeed final {
 public:
  DevUpdateFeed() = delete;

  static constexpr auto kPath = "/macos/latest.json";

  // The feed document of `versionName`: versionName, buildNumber, minimumMacOS, dmgUrl (https),
  // sha256, sizeBytes.
  static QJsonObject release(const QString& versionName);
  // The next minor version after `version` ("1.0" and "1.0.3" give "1.1").
  static QString nextVersion(const QString& version);
  // Serves GET kPath from `backend`: `appVersion` itself, or the next version when
  // `offerUpdate`.
  static void registerOn(DevBackend& backend, const QString& appVersion, bool offerUpdate);
};

}  // namespace corvane::dev
