/*
 * Moves an unusable file out of the way under a time-stamped name.
 */
#include "support/DamagedFiles.h"

#include <QDateTime>
#include <QFile>

namespace corvane::DamagedFiles {

std::optional<QString> setAside(const QString& path) {
  const QString asideName =
      path + QStringLiteral(".damaged-") +
      QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmsszzz"));
  // QFile::rename does not overwrite, so if asideName is already taken the file stays at path.
  if (!QFile::rename(path, asideName)) return std::nullopt;
  return asideName;
}

}  // namespace corvane::DamagedFiles
