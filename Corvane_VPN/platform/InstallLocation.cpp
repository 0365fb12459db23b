/*
 * Decides from the executable's resolved path whether it runs from an installed tree, then derives
 * the provider and probe module paths from that. The constructor does the checks once; an absent
 * prefix_ afterwards selects the build-tree layout.
 */
#include "platform/InstallLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "support/BuildConfig.h"

namespace corvane {

namespace {

bool isRunnableFile(const QString& path) {
  const QFileInfo info(path);
  return info.isFile() && info.isExecutable();
}

}  // namespace

InstallLocation::InstallLocation(const QString& executablePath) {
  const QString resolved = QFileInfo(executablePath).canonicalFilePath();
  // canonicalFilePath() is empty for a file that does not exist; directory_ then stays empty too.
  if (resolved.isEmpty()) return;
  directory_ = QFileInfo(resolved).absolutePath();
  const QString binSuffix = QLatin1Char('/') + QLatin1String(build::kInstallBinDir);
  if (!directory_.endsWith(binSuffix)) return;
  // With "bin" as the suffix's name, "/usr/bin" gives "/usr", while "/bin" gives an empty prefix
  // that is stored below as "/".
  const QString prefix = directory_.chopped(binSuffix.size());
  // Sitting in a directory with the right name is not enough: the provider must be in its
  // installed place and executable.
  if (!isRunnableFile(prefix + QLatin1Char('/') + installedProviderRelativePath())) return;
  prefix_ = prefix.isEmpty() ? QStringLiteral("/") : prefix;
}

QString InstallLocation::installedProviderRelativePath() {
  return QLatin1String(build::kInstallLibexecDir) + QStringLiteral("/corvane-vpn/") +
         QLatin1String(build::kProviderExecutable);
}

QString InstallLocation::installedQuicProbeModuleRelativePath() {
  return QLatin1String(build::kInstallLibDir) + QStringLiteral("/corvane-vpn/") +
         QLatin1String(build::kQuicProbeModuleFile);
}

QString InstallLocation::quicProbeModulePath() const {
  if (directory_.isEmpty()) return {};
  // In a build tree, "/b/app" gives the root "/b/app/..", which cleanPath() folds to "/b".
  const QString root = prefix_ ? *prefix_ : directory_ + QStringLiteral("/..");
  return QDir::cleanPath(root + QLatin1Char('/') + installedQuicProbeModuleRelativePath());
}

QString InstallLocation::providerPath() const {
  if (prefix_) {
    return QDir::cleanPath(*prefix_ + QLatin1Char('/') + installedProviderRelativePath());
  }
  return directory_ + QLatin1Char('/') + QLatin1String(build::kProviderExecutable);
}

InstallLocation InstallLocation::ofThisApplication() {
  return InstallLocation(QCoreApplication::applicationFilePath());
}

}  // namespace corvane
