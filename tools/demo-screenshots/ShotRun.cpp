/*
 * Produces one picture by starting the whole app in this process against a backend and keyring
 * made for the shot, running the shot's steps through a Driver and shutting the app down. The
 * folders come from environment variables, so useFreshFolders() has to run before takeShot(),
 * which writes preferences there before the app starts. The provider process is ended separately,
 * through its pid file.
 */
#include "ShotRun.h"

#include <signal.h>

#include <QDir>
#include <QFile>
#include <QQuickView>
#include <QTest>
#include <memory>
#include <utility>

#include "Driver.h"
#include "Keyring.h"
#include "MemorySecretStore.h"
#include "NoBrowser.h"
#include "ShotBackend.h"
#include "StepFailed.h"
#include "app/MacAppDelegate.h"
#include "app/MacAppState.h"
#include "support/AppPaths.h"
#include "support/Preferences.h"
#include "ui/PopoverScreens.h"
#include "ui/home/ContentViewModel.h"

namespace corvane::shots {
namespace {

// Lets transitions and the last repaint finish before a picture is taken.
constexpr int kSettleBeforeGrabMs = 400;

void prepareLaunch(Launch launch, AppLanguage language) {
  Preferences preferences(AppPaths::preferencesFile());
  preferences.setString(QStringLiteral("Corvane.appLanguage"), appLanguageCode(language));
  // Without the stored consent the app opens on its consent sheet, which is what a first run
  // shows.
  if (launch != Launch::firstRun) {
    preferences.setBool(QString::fromLatin1(ContentViewModel::kConsentKey), true);
  }
  // Written out now, since the app reads the file through its own objects.
  preferences.sync();
}

Keyring keyringOf(Launch launch) {
  switch (launch) {
    case Launch::noKeyring:
      return Keyring::unavailable;
    case Launch::keyringRefusesWrites:
      return Keyring::refusesWrites;
    default:
      return Keyring::open;
  }
}

}  // namespace

void useFreshFolders(const QTemporaryDir& scratch, const QString& shotName) {
  const QString base = scratch.filePath(shotName);
  const std::pair<const char*, const char*> folders[] = {
      {"XDG_CONFIG_HOME", "config"},
      {"XDG_DATA_HOME", "data"},
      {"XDG_CACHE_HOME", "cache"},
      {"XDG_RUNTIME_DIR", "runtime"},
  };
  for (const auto& [variable, folder] : folders) {
    const QString path = base + u'/' + QLatin1String(folder);
    QDir().mkpath(path);
    // Access is limited to the owner because the XDG specification demands that of the runtime
    // directory; the other folders simply get the same.
    QFile::setPermissions(path,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv(variable, QFile::encodeName(path));
  }
}

QImage takeShot(const Shot& shot, AppLanguage language, const NodeAddress& nodes) {
  setCurrentAppLanguage(language);
  prepareLaunch(shot.launch, language);

  // Declared before the app: it answers until the app has gone.
  ShotBackend backend(nodes, shot.launch == Launch::updateOffered);
  // Scripted before the app starts, so even its first request, such as a held device bootstrap,
  // meets the shot's answers.
  if (shot.backend) shot.backend(backend);
  const QUrl origin = backend.origin();
  MacAppState::Dependencies dependencies = MacAppState::Dependencies::forApplication();
  dependencies.apiOrigin = origin;
  // Shared between the app and the driver, so a step can remove a secret behind the app's back.
  const auto keyring = std::make_shared<MemorySecretStore>(keyringOf(shot.launch));
  dependencies.secretStore = keyring;
  // The installer keeps the opener it was built with.
  dependencies.keepAlive.push_back(dependencies.urlOpener);
  dependencies.urlOpener = std::make_shared<NoBrowser>();
  MacAppDelegate::Platform platform = PopoverScreens::applicationPlatform();
  platform.webOrigin = origin;

  QImage picture;
  {
    // The inner scope destroys the driver and the delegate before the provider is ended and before
    // the backend goes.
    MacAppDelegate delegate(std::move(dependencies), std::move(platform));
    delegate.applicationDidFinishLaunching();
    QQuickView* popover = delegate.popover();
    if (!popover) throw StepFailed("the delegate built no popover");
    Driver driver(*popover, origin, delegate.appState(), *keyring);
    // A window that is not yet exposed has nothing reliable to grab or click.
    driver.waitUntil([&] { return popover->isExposed(); }, QStringLiteral("the popover to show"));
    shot.steps(driver);
    // A picture taken during the steps wins, since the state it shows may have passed by now.
    if (driver.picture) {
      picture = *driver.picture;
    } else {
      QTest::qWait(kSettleBeforeGrabMs);
      picture = popover->grabWindow();
    }
    delegate.applicationWillTerminate();
  }
  endStartedProvider();
  return picture;
}

void endStartedProvider() {
  QFile pidFile(AppPaths::providerRuntimeDirectory() + QStringLiteral("/provider.pid"));
  // No pid file means there is no provider to end, as in shots that never connect.
  if (!pidFile.open(QIODevice::ReadOnly)) return;
  bool ok = false;
  const qint64 pid = pidFile.readAll().trimmed().toLongLong(&ok);
  // The check for a positive number matters: kill() with 0 signals the caller's own process group,
  // and negative numbers address other groups.
  if (ok && pid > 0) ::kill(static_cast<pid_t>(pid), SIGTERM);
}

}  // namespace corvane::shots
