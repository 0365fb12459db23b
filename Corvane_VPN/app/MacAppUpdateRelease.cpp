/*
 * Converts a feed entry between JSON and its struct and compares dotted version texts number by
 * number. The same JSON form serves the feed and the local cache, so what toJson writes must stay
 * readable by fromJson.
 */
#include "app/MacAppUpdateRelease.h"

#include <QJsonObject>
#include <QList>

#include "support/StrictJson.h"
#include "support/StrictJsonReader.h"

namespace corvane {

std::optional<QUrl> MacAppUpdateRelease::downloadURL() const {
  const QUrl url(dmgUrl, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().toLower() != QLatin1String("https")) return std::nullopt;
  return url;
}

MacAppUpdateRelease MacAppUpdateRelease::fromJson(const QByteArray& body) {
  const QJsonValue value = StrictJson::parse(body);
  const StrictJsonPath root;
  const StrictJsonReader reader(value, root);
  // The values fill the struct by position, so their order must match the order in which the
  // fields are declared.
  return MacAppUpdateRelease{
      reader.required<QString>(QLatin1StringView("versionName")),
      reader.required<qint64>(QLatin1StringView("buildNumber")),
      reader.required<QString>(QLatin1StringView("minimumMacOS")),
      reader.required<QString>(QLatin1StringView("dmgUrl")),
      reader.required<QString>(QLatin1StringView("sha256")),
      reader.required<qint64>(QLatin1StringView("sizeBytes")),
  };
}

QByteArray MacAppUpdateRelease::toJson() const {
  QJsonObject object;
  object.insert(QStringLiteral("versionName"), versionName);
  object.insert(QStringLiteral("buildNumber"), buildNumber);
  object.insert(QStringLiteral("minimumMacOS"), minimumMacOS);
  object.insert(QStringLiteral("dmgUrl"), dmgUrl);
  object.insert(QStringLiteral("sha256"), sha256);
  object.insert(QStringLiteral("sizeBytes"), sizeBytes);
  return StrictJson::serialize(object);
}

// Empty pieces count as errors, so "1..2" and "1." give none, as does a number too large for 64
// bits.
std::optional<QList<qint64>> versionComponents(const QString& version) {
  if (version.isEmpty()) return std::nullopt;
  QList<qint64> numbers;
  for (const QString& piece : version.split(QLatin1Char('.'))) {
    if (piece.isEmpty()) return std::nullopt;
    for (const QChar c : piece) {
      // Tested by hand because toLongLong alone would also accept a sign or surrounding spaces, as
      // in "+1".
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    }
    bool ok = false;
    const qint64 number = piece.toLongLong(&ok);
    if (!ok) return std::nullopt;
    numbers.append(number);
  }
  return numbers;
}

bool isNewerVersion(const QString& candidate, const QString& current) {
  const auto a = versionComponents(candidate);
  const auto b = versionComponents(current);
  if (!a || !b) return false;
  const qsizetype length = std::max(a->size(), b->size());
  for (qsizetype i = 0; i < length; ++i) {
    const qint64 left = i < a->size() ? a->at(i) : 0;
    const qint64 right = i < b->size() ? b->at(i) : 0;
    if (left != right) return left > right;
  }
  return false;
}

}  // namespace corvane
