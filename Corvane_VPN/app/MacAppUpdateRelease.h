#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

namespace corvane {

// One entry of the update feed, identified by its version name.
struct MacAppUpdateRelease {
  QString versionName;
  qint64 buildNumber = 0;
  QString minimumMacOS;
  QString dmgUrl;
  QString sha256;
  qint64 sizeBytes = 0;

  bool operator==(const MacAppUpdateRelease&) const = default;

  // The download address when `dmgUrl` parses with the scheme https (any letter case).
  std::optional<QUrl> downloadURL() const;

  // Throws StrictJsonError when a key is missing or of the wrong type.
  static MacAppUpdateRelease fromJson(const QByteArray& body);
  QByteArray toJson() const;
};

// The numbers of a dotted version text, or none when any piece is not a plain decimal number.
std::optional<QList<qint64>> versionComponents(const QString& version);

// Whether `candidate` is a later version than `current`; a missing position counts as 0.
bool isNewerVersion(const QString& candidate, const QString& current);

}  // namespace corvane
