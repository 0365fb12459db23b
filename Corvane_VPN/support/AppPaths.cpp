/*
 * Builds the product's paths as strings from Qt's standard locations and the build kind. The
 * Corvane folders themselves are not created here, so a writer such as AtomicFile::replace needs
 * them made first.
 */
#include "support/AppPaths.h"

#include <QDir>
#include <QStandardPaths>

#include "support/BuildConfig.h"

namespace corvane::AppPaths {

namespace {

QString folderName() {
  return build::kDemoBuild ? QStringLiteral("Corvane-demo") : QStringLiteral("Corvane");
}

// Without a runtime directory the temporary folder stands in, giving for example /tmp/corvane.
QString runtimeBase() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (base.isEmpty()) base = QDir::tempPath();
  return base;
}

}  // namespace

QString configDirectory() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' +
         folderName();
}

QString preferencesFile() { return configDirectory() + QStringLiteral("/Corvane.conf"); }

QString vpnProfilesFile() { return configDirectory() + QStringLiteral("/vpn-profiles.json"); }

QString appGroupDirectory() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u'/' +
         folderName() + u'/' + QLatin1String(kAppGroupIdentifier);
}

QString providerRuntimeDirectory() {
  return runtimeBase() +
         (build::kDemoBuild ? QStringLiteral("/corvane-demo") : QStringLiteral("/corvane"));
}

// Differs from providerRuntimeDirectory() by the "-app" ending, so the two never share a folder.
QString instanceDirectory() {
  return runtimeBase() +
         (build::kDemoBuild ? QStringLiteral("/corvane-demo-app") : QStringLiteral("/corvane-app"));
}

}  // namespace corvane::AppPaths
