#include "DevUpdateFeed.h"

namespace corvane::dev {

QJsonObject DevUpdateFeed::latestRelease() {
  return {
      {"versionName", "1.1"},
      {"buildNumber", 12},
      {"minimumMacOS", "13.0"},
      {"dmgUrl", "https://downloads.corvane.example/macos/Corvane-VPN-1.1.dmg"},
      {"sha256", "9f2c4e1b7a3d5f60c8e2b4a6d8f0e1c3a5b7d9f1e3c5a7b9d1f3e5c7a9b1d3f5"},
      {"sizeBytes", 48'213'504},
  };
}

void DevUpdateFeed::registerOn(DevBackend& backend) {
  backend.registerRoute("GET", QString::fromLatin1(kPath), [](const RecordedRequest&) {
    return ScriptedReply::json(200, latestRelease());
  });
}

}  // namespace corvane::dev
