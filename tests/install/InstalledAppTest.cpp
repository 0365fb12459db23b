#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <iostream>
#include <memory>

#include "platform/InstallLocation.h"
#include "platform/LinuxHardwareIdentity.h"
#include "session/AppVersion.h"
#include "session/DeviceIDStore.h"
#include "support/AppLaunch.h"
#include "support/BuildConfig.h"
#include "support/SecretServiceProvider.h"

namespace corvane {
namespace {

constexpr auto kDirectoryMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Each log line names its type and category, so that a failure can be told from a notice.
constexpr char kMessagePattern[] = "%{type} %{if-category}%{category}: %{endif}%{message}";

// Runs its arguments beside a keyring of its own on the bus of the run: the login collection is
// created unlocked, then locked through the Secret Service before the command starts. Afterwards
// it prints how many items the keyring holds in all its collections, locked ones included.
constexpr char kLockedKeyringRun[] = R"sh(
secrets() { gdbus call --session --dest org.freedesktop.secrets "$@"; }
eval "$(printf '\n' | gnome-keyring-daemon --unlock --components=secrets)"
eval "$(gnome-keyring-daemon --start --components=secrets)"
login=$(secrets --object-path /org/freedesktop/secrets \
  --method org.freedesktop.Secret.Service.ReadAlias default | grep -o "/org/[^']*")
secrets --object-path /org/freedesktop/secrets \
  --method org.freedesktop.Secret.Service.Lock "['$login']" >/dev/null || exit 3
echo "collection locked: $(secrets --object-path "$login" \
  --method org.freedesktop.DBus.Properties.Get org.freedesktop.Secret.Collection Locked)"
"$@"
status=$?
items=0
for collection in $(secrets --object-path /org/freedesktop/secrets \
    --method org.freedesktop.DBus.Properties.Get org.freedesktop.Secret.Service Collections |
    grep -o "/org/freedesktop/secrets/collection/[^']*"); do
  found=$(secrets --object-path "$collection" \
    --method org.freedesktop.DBus.Properties.Get org.freedesktop.Secret.Collection Items |
    grep -o "/org/freedesktop/secrets/collection/[^']*/[^']*" | wc -l)
  items=$((items + found))
done
echo "keyring items=$items"
exit $status
)sh";

QString buildDirectory() {
  const QByteArray fromScript = qgetenv("CORVANE_BUILD_DIR");
  if (!fromScript.isEmpty()) return QString::fromLocal8Bit(fromScript);
  // Test programs live in <build>/tests.
  return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).canonicalPath();
}

struct Outcome {
  int exitCode = -1;
  QString output;
};

Outcome run(const QString& program, const QStringList& arguments,
            const QProcessEnvironment& environment, int timeoutMs = 120'000,
            QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(channels);
  process.start(program, arguments);
  if (!process.waitForStarted()) {
    return {-1, QStringLiteral("could not start %1: %2").arg(program, process.errorString())};
  }
  if (!process.waitForFinished(timeoutMs)) {
    process.kill();
    process.waitForFinished();
    return {-1, QStringLiteral("timed out: ") + QString::fromUtf8(process.readAllStandardOutput())};
  }
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAllStandardOutput())};
}

// An installed copy of this build in a temporary prefix, a development backend, and a private
// home for the application's runs.
class InstalledAppTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    shared = std::make_unique<Shared>();
    const Outcome installed =
        run(QStringLiteral("cmake"),
            {QStringLiteral("--install"), buildDirectory(), QStringLiteral("--prefix"),
             shared->prefix()},
            QProcessEnvironment::systemEnvironment(), 600'000);
    ASSERT_EQ(installed.exitCode, 0) << installed.output.toStdString();

    shared->backend.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The backend always ends by SIGKILL, so no leak check runs in it; the slow, full stack walk
    // on every allocation (for the leak reports' stacks) would only make each of its answers late.
    QProcessEnvironment backendEnvironment = QProcessEnvironment::systemEnvironment();
    if (backendEnvironment.contains(QStringLiteral("ASAN_OPTIONS"))) {
      backendEnvironment.insert(QStringLiteral("ASAN_OPTIONS"),
                                backendEnvironment.value(QStringLiteral("ASAN_OPTIONS")) +
                                    QStringLiteral(":fast_unwind_on_malloc=1"));
    }
    shared->backend.setProcessEnvironment(backendEnvironment);
    shared->backend.start(buildDirectory() + QStringLiteral("/bin/corvane-dev-backend"),
                          {QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(shared->backend.waitForStarted(10'000));
    const QRegularExpression listening(QStringLiteral("listening on (http://[^ ]+)"));
    QString line;
    while (shared->origin.isEmpty() && shared->backend.waitForReadyRead(30'000)) {
      while (shared->backend.canReadLine()) {
        line = QString::fromUtf8(shared->backend.readLine());
        const auto match = listening.match(line);
        if (match.hasMatch()) shared->origin = match.captured(1);
      }
    }
    ASSERT_FALSE(shared->origin.isEmpty()) << "the development backend did not start";
  }

  static void TearDownTestSuite() { shared.reset(); }

  void SetUp() override {
    ASSERT_FALSE(shared->origin.isEmpty());
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                 "XDG_RUNTIME_DIR"}) {
      const QString path = home.filePath(QString::fromLatin1(variable));
      QDir().mkpath(path);
      QFile::setPermissions(path, kDirectoryMode);
      environment.insert(QString::fromLatin1(variable), path);
    }
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
  }

  void TearDown() override {
    if (const auto pid = providerPid()) ::kill(static_cast<pid_t>(*pid), SIGKILL);
  }

  QString runtimeDirectory() const {
    return home.filePath(QStringLiteral("XDG_RUNTIME_DIR")) + QStringLiteral("/corvane");
  }

  // The provider serving this home's runtime directory, when one runs.
  std::optional<qint64> providerPid() const {
    QFile file(runtimeDirectory() + QStringLiteral("/provider.pid"));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const qint64 pid = file.readAll().trimmed().toLongLong();
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0) return std::nullopt;
    return pid;
  }

  // A copy of the driver in `directory`, where it runs as the application installed there. A
  // copy that fails (a full disk) leaves no partial file behind, and the run then says so.
  static QString placeDriver(const QString& directory) {
    const QString source = QCoreApplication::applicationDirPath() + QStringLiteral("/InstalledAppRun");
    const QString target = directory + QStringLiteral("/InstalledAppRun");
    if (QFileInfo::exists(target)) return target;
    QFile driver(source);
    if (!driver.copy(target)) {
      std::cerr << "could not copy the driver to " << target.toStdString() << ": "
                << driver.errorString().toStdString() << "\n";
      QFile::remove(target);
    }
    return target;
  }

  // Runs the application's wiring from `directory` (a copy of the driver placed there).
  Outcome runApp(const QString& directory, const QStringList& arguments) const {
    QStringList all{QStringLiteral("--api-origin"), shared->origin};
    all.append(arguments);
    return run(placeDriver(directory), all, environment);
  }

  struct Shared {
    QTemporaryDir root;
    QProcess backend;
    QString origin;
    QString prefix() const { return root.filePath(QStringLiteral("prefix")); }
    ~Shared() {
      backend.kill();
      backend.waitForFinished();
    }
  };
  static inline std::unique_ptr<Shared> shared;

  QTemporaryDir home;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

TEST_F(InstalledAppTest, TheInstallPutsEveryPieceWhereItBelongs) {
  const QString prefix = shared->prefix() + u'/';
  for (const QString& relative :
       {QLatin1String(build::kInstallBinDir) + QStringLiteral("/corvane-vpn"),
        InstallLocation::installedProviderRelativePath(),
        InstallLocation::installedQuicProbeModuleRelativePath(),
        QStringLiteral("share/applications/corvane-vpn.desktop"),
        QStringLiteral("share/icons/hicolor/scalable/apps/corvane-vpn.svg")}) {
    EXPECT_TRUE(QFileInfo::exists(prefix + relative)) << relative.toStdString();
  }
  EXPECT_TRUE(QFileInfo(prefix + InstallLocation::installedProviderRelativePath()).isExecutable());
  QFile desktop(prefix + QStringLiteral("share/applications/corvane-vpn.desktop"));
  ASSERT_TRUE(desktop.open(QIODevice::ReadOnly));
  const QByteArray entry = desktop.readAll();
  EXPECT_TRUE(entry.contains("Name=Corvane VPN\n"));
  EXPECT_TRUE(entry.contains("Categories=Network;"));
  EXPECT_TRUE(entry.contains("Icon=corvane-vpn\n"));
  EXPECT_TRUE(InstallLocation(prefix + QStringLiteral("bin/corvane-vpn")).isInstalled());
  EXPECT_EQ(InstallLocation(prefix + QStringLiteral("bin/corvane-vpn")).quicProbeModulePath(),
            QDir::cleanPath(prefix + InstallLocation::installedQuicProbeModuleRelativePath()));
}

// From the installed tree, with no provider running: the connect starts the provider and reaches
// connected; after quitting, the tunnel still runs, and a relaunch shows it connected.
TEST_F(InstalledAppTest, ConnectsFromTheInstalledTreeAndARelaunchShowsTheRunningTunnel) {
  const QString bin = shared->prefix() + u'/' + QLatin1String(build::kInstallBinDir);
  ASSERT_FALSE(providerPid()) << "a provider runs beforehand";

  const Outcome first = runApp(bin, {QStringLiteral("--connect")});
  ASSERT_EQ(first.exitCode, 0) << first.output.toStdString();
  EXPECT_TRUE(first.output.contains(QStringLiteral("connected=1"))) << first.output.toStdString();

  const std::optional<qint64> provider = providerPid();
  ASSERT_TRUE(provider) << "the app quit and the tunnel provider went with it";

  const Outcome relaunch = runApp(bin, {QStringLiteral("--observe")});
  EXPECT_EQ(relaunch.exitCode, 0) << relaunch.output.toStdString();
  EXPECT_TRUE(relaunch.output.contains(QStringLiteral("connected=1")))
      << relaunch.output.toStdString();
  EXPECT_EQ(providerPid(), provider) << "the relaunch found the running provider";
}

// A profiles file damaged from outside does not block connecting: it is set aside and the
// connect goes through with a fresh store.
TEST_F(InstalledAppTest, ADamagedProfilesFileIsSetAsideAndTheConnectWorks) {
  const QString config = home.filePath(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/Corvane");
  ASSERT_TRUE(QDir().mkpath(config));
  QFile damaged(config + QStringLiteral("/vpn-profiles.json"));
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
  damaged.write("{\"profiles\": [");
  damaged.close();

  const Outcome outcome = runApp(shared->prefix() + u'/' + QLatin1String(build::kInstallBinDir),
                                 {QStringLiteral("--connect")});
  ASSERT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
  EXPECT_TRUE(outcome.output.contains(QStringLiteral("connected=1"))) << outcome.output.toStdString();
  const QStringList aside =
      QDir(config).entryList({QStringLiteral("vpn-profiles.json.damaged-*")}, QDir::Files);
  ASSERT_EQ(aside.size(), 1);
  QFile kept(config + u'/' + aside.first());
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("{\"profiles\": ["));
}

// The desktop keyring runs but its collection is locked (as after an automatic login): the
// installed app activates the device with the identifier derived from the machine id, connects
// as a guest, refuses a sign-in with the keyring's text, and neither unlocks the keyring nor
// stores anything in it.
TEST_F(InstalledAppTest, WithALockedKeyringTheAppConnectsAsAGuestAndStoresNothing) {
  const QString busRunner = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
  const QString keyring = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
  const QString gdbus = QStandardPaths::findExecutable(QStringLiteral("gdbus"));
  if (busRunner.isEmpty() || keyring.isEmpty() || gdbus.isEmpty()) {
    GTEST_SKIP() << "needs dbus-run-session, gnome-keyring-daemon and gdbus";
  }
  const std::optional<QString> machine = LinuxHardwareIdentity().hardwareSerial();
  if (!machine) GTEST_SKIP() << "this machine has no machine id";
  const QString derived =
      DeviceIDStore::deriveDeviceID(QString::fromLatin1(kAppBundleIdentifier), *machine);

  const QString driver =
      placeDriver(shared->prefix() + u'/' + QLatin1String(build::kInstallBinDir));
  const Outcome outcome =
      run(busRunner,
          {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
           QString::fromLatin1(kLockedKeyringRun), QStringLiteral("sh"), driver,
           QStringLiteral("--api-origin"), shared->origin, QStringLiteral("--connect"),
           QStringLiteral("--sign-in"), QStringLiteral("corvanedemo:corvane-demo")},
          environment);
  const std::string output = outcome.output.toStdString();
  ASSERT_EQ(outcome.exitCode, 0) << output;
  EXPECT_TRUE(outcome.output.contains(QStringLiteral("collection locked: (<true>,)"))) << output;
  EXPECT_TRUE(outcome.output.contains(QStringLiteral("connected=1"))) << output;
  EXPECT_TRUE(outcome.output.contains(
      QStringLiteral("device=") + derived +
      QStringLiteral(" signedIn=0 authError=Signing in needs the desktop keyring (Secret Service), "
                     "which is not available. Start or unlock it, then try again.\n")))
      << output;
  EXPECT_TRUE(outcome.output.contains(QStringLiteral("keyring items=0"))) << output;
}

// The lines of a run's log (types shown, see kMessagePattern) that tell of a failure with the
// secrets: anything the secret store warns of, and a start-up step that failed.
QStringList secretFailures(const QString& output) {
  QStringList failures;
  for (const QString& line : output.split(u'\n')) {
    if (line.startsWith(QStringLiteral("warning com.velmora.corvane.secrets")) ||
        line.startsWith(QStringLiteral("critical com.velmora.corvane.secrets")) ||
        line.contains(QStringLiteral("activation: ")))
      failures.append(line);
  }
  return failures;
}

// Against each real Secret Service, alone on its bus: the installed app's first launch stores
// the device identifier (the one derived from the machine id) and the next launch reads it back
// and keeps it; the service then holds one such item with that value, and neither launch logs a
// failure with its secrets.
TEST_F(InstalledAppTest, EachSecretServiceKeepsTheDeviceIdentityFromTheFirstLaunchToTheNext) {
  const std::optional<QString> machine = LinuxHardwareIdentity().hardwareSerial();
  if (!machine) GTEST_SKIP() << "this machine has no machine id";
  const QString derived =
      DeviceIDStore::deriveDeviceID(QString::fromLatin1(kAppBundleIdentifier), *machine);
  const QString service = QString::fromLatin1(DeviceIDStore::kService) +
                          (build::kDemoBuild ? QStringLiteral(".demo") : QString());
  const QStringList item = {QStringLiteral("service"), service, QStringLiteral("account"),
                            QString::fromLatin1(DeviceIDStore::kAccount)};
  const QString driver =
      placeDriver(shared->prefix() + u'/' + QLatin1String(build::kInstallBinDir));

  for (const auto kind : test::SecretServiceProvider::all()) {
    const std::string name = test::SecretServiceProvider::name(kind).toStdString();
    SCOPED_TRACE(name);
    test::SecretServiceProvider provider(kind);
    if (!provider.isRunning()) {
      ADD_FAILURE() << provider.failure().toStdString();
      continue;
    }
    QTemporaryDir launchHome;
    QProcessEnvironment launchEnvironment = test::isolatedAppEnvironment(launchHome);
    launchEnvironment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    launchEnvironment.insert(QStringLiteral("QT_MESSAGE_PATTERN"),
                             QString::fromLatin1(kMessagePattern));
    launchEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), provider.busAddress());
    launchEnvironment.remove(QStringLiteral("DBUS_STARTER_ADDRESS"));
    launchEnvironment.remove(QStringLiteral("DBUS_STARTER_BUS_TYPE"));

    for (const char* launch : {"first launch", "next launch"}) {
      SCOPED_TRACE(launch);
      const Outcome outcome =
          run(driver, {QStringLiteral("--api-origin"), shared->origin, QStringLiteral("--settle")},
              launchEnvironment, 120'000, QProcess::MergedChannels);
      const std::string output = outcome.output.toStdString();
      EXPECT_EQ(outcome.exitCode, 0) << output;
      EXPECT_TRUE(outcome.output.contains(QStringLiteral("device=") + derived +
                                          QStringLiteral(" signedIn=0")))
          << output;
      EXPECT_EQ(secretFailures(outcome.output).join(u'\n').toStdString(), "");

      const auto stored = provider.secretTool(QStringList{QStringLiteral("lookup")} + item);
      EXPECT_EQ(stored.exitCode, 0) << stored.err.toStdString();
      EXPECT_EQ(stored.out.toStdString(), derived.toStdString());
      const auto found = provider.secretTool(
          QStringList{QStringLiteral("search"), QStringLiteral("--all")} + item);
      // secret-tool prints each item's path in brackets, then its label, secret and attributes.
      const QStringList lines = QString::fromUtf8(found.out).split(u'\n');
      EXPECT_EQ(
          std::count_if(lines.begin(), lines.end(),
                        [](const QString& line) { return line.startsWith(QStringLiteral("[/")); }),
          1)
          << found.out.toStdString() << found.err.toStdString();
    }
  }
}

// The same wiring run from the build tree refuses to connect and starts nothing.
TEST_F(InstalledAppTest, ARunFromTheBuildTreeRefusesToConnect) {
  if (!build::kRequireInstalledLocation) GTEST_SKIP() << "this build does not check its location";
  const Outcome outcome = runApp(QCoreApplication::applicationDirPath(), {QStringLiteral("--connect")});
  ASSERT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
  EXPECT_TRUE(outcome.output.contains(
      QStringLiteral("connected=0 error=Move Corvane VPN to Applications before connecting.")))
      << outcome.output.toStdString();
  EXPECT_FALSE(providerPid());
}

}  // namespace
}  // namespace corvane
