#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/InstallLocation.h"
#include "support/BuildConfig.h"

namespace corvane {
namespace {

constexpr auto kRunnable = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                           QFileDevice::ExeOwner;

class InstallLocationTest : public ::testing::Test {
 protected:
  QString path(const QString& relative) const { return QDir(dir.path()).filePath(relative); }

  void makeFile(const QString& relative, QFileDevice::Permissions permissions = kRunnable) {
    const QString full = path(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(full);
    file.close();
    QFile::setPermissions(full, permissions);
  }

  void makeLink(const QString& target, const QString& relative) {
    QDir().mkpath(QFileInfo(path(relative)).absolutePath());
    ASSERT_TRUE(QFile::link(path(target), path(relative))) << qPrintable(relative);
  }

  QTemporaryDir dir;
};

// The application runs from an installed tree only with its executable in the prefix's bin
// directory and the provider where an install puts it; links are followed first. The QUIC probe
// module is looked for where an install puts it, below the prefix or, outside an installed tree,
// below the directory that holds the application's directory.
TEST_F(InstallLocationTest, TellsAnInstalledTreeFromABuildTree) {
  const QString bin = QLatin1String(build::kInstallBinDir);
  const QString provider = InstallLocation::installedProviderRelativePath();
  const QString providerName = QLatin1String(build::kProviderExecutable);
  const QString module = InstallLocation::installedQuicProbeModuleRelativePath();

  // An installed tree.
  makeFile("usr/" + bin + "/corvane-vpn");
  makeFile("usr/" + provider);
  // A build tree: the provider beside the application.
  makeFile("build/bin/corvane-vpn");
  makeFile("build/bin/" + providerName);
  // An installed tree whose provider cannot run.
  makeFile("broken/" + bin + "/corvane-vpn");
  makeFile("broken/" + provider, QFileDevice::ReadOwner);
  // The application copied somewhere else.
  makeFile("Downloads/corvane-vpn");
  // Links: to the installed executable, to the whole prefix, to the build tree's executable.
  makeLink("usr/" + bin + "/corvane-vpn", "home/.local/bin/corvane-vpn");
  makeLink("usr", "opt/corvane");
  makeLink("build/bin/corvane-vpn", "linked-build/corvane-vpn");

  struct Row {
    const char* name;
    QString executable;
    std::optional<QString> prefix;  // relative to the temporary directory
    QString provider;               // relative to the temporary directory
    QString module;                 // relative to the temporary directory
  };
  const Row rows[] = {
      {"installed", "usr/" + bin + "/corvane-vpn", "usr", "usr/" + provider, "usr/" + module},
      {"build tree", "build/bin/corvane-vpn", std::nullopt, "build/bin/" + providerName,
       "build/" + module},
      {"installed, provider not runnable", "broken/" + bin + "/corvane-vpn", std::nullopt,
       "broken/" + bin + "/" + providerName, "broken/" + module},
      {"copied elsewhere", "Downloads/corvane-vpn", std::nullopt, "Downloads/" + providerName,
       module},
      {"symlinked executable of an install", "home/.local/bin/corvane-vpn", "usr",
       "usr/" + provider, "usr/" + module},
      {"symlinked prefix", "opt/corvane/" + bin + "/corvane-vpn", "usr", "usr/" + provider,
       "usr/" + module},
      {"symlinked executable of a build tree", "linked-build/corvane-vpn", std::nullopt,
       "build/bin/" + providerName, "build/" + module},
  };
  const QString root = QFileInfo(dir.path()).canonicalFilePath() + u'/';
  for (const Row& row : rows) {
    const InstallLocation location(path(row.executable));
    EXPECT_EQ(location.isInstalled(), row.prefix.has_value()) << row.name;
    EXPECT_EQ(location.installPrefix(),
              row.prefix ? std::optional(root + *row.prefix) : std::nullopt)
        << row.name;
    EXPECT_EQ(location.providerPath(), root + row.provider) << row.name;
    EXPECT_EQ(location.quicProbeModulePath(), root + row.module) << row.name;
  }
  EXPECT_FALSE(InstallLocation(path("missing/bin/corvane-vpn")).isInstalled());
  EXPECT_EQ(InstallLocation(path("missing/bin/corvane-vpn")).quicProbeModulePath(), QString());
}

}  // namespace
}  // namespace corvane
