#include "support/AppPaths.h"

#include <QDir>
#include <QStandardPaths>

namespace corvane::AppPaths {

QString configDirectory() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/Corvane");
}

QString preferencesFile() { return configDirectory() + QStringLiteral("/Corvane.conf"); }

QString vpnProfilesFile() { return configDirectory() + QStringLiteral("/vpn-profiles.json"); }

QString appGroupDirectory() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/Corvane/") + QLatin1String(kAppGroupIdentifier);
}

QString providerRuntimeDirectory() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (base.isEmpty()) base = QDir::tempPath();
  return base + QStringLiteral("/corvane");
}

}  // namespace corvane::AppPaths
