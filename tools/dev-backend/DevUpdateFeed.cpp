/*
 * Builds a fixed release document and serves it from the DevBackend, naming either the app's own
 * version or the next minor one.
 */
#include "DevUpdateFeed.h"

#include <QStringList>

namespace corvane::dev {

QJsonObject DevUpdateFeed::release(const QString& versionName) {
  return {
      {"versionName", versionName},
      {"buildNumber", 12},
      {"minimumMacOS", "13.0"},
      {"dmgUrl", "https://downloads.corvane.example/macos/Corvane-VPN-" + versionName + ".dmg"},
      {"sha256", "9f2c4e1b7a3d5f60c8e2b4a6d8f0e1c3a5b7d9f1e3c5a7b9d1f3e5c7a9b1d3f5"},
      {"sizeBytes", 48'213'504},
  };
}

// Raises the minor number and drops what follows: "1.4.2" gives "1.5". A missing or non-numeric
// part counts as 0, so "2" gives "2.1".
QString DevUpdateFeed::nextVersion(const QString& version) {
  const QStringList parts = version.split(u'.');
  const int major = parts.value(0).toInt();
  const int minor = parts.value(1).toInt();
  return QStringLiteral("%1.%2").arg(major).arg(minor + 1);
}

void DevUpdateFeed::registerOn(DevBackend& backend, const QString& appVersion, bool offerUpdate) {
  // Built once; the handler keeps its own copy.
  const QJsonObject document = release(offerUpdate ? nextVersion(appVersion) : appVersion);
  backend.registerRoute("GET", QString::fromLatin1(kPath), [document](const RecordedRequest&) {
    return ScriptedReply::json(200, document);
  });
}

}  // namespace corvane::dev
