// Runs the application's own wiring (delegate, models, platform layers, the provider started on
// demand) from wherever this executable lies, offscreen, against the backend given, and acts as a
// user who accepted data collection earlier:
//   --connect   taps the connect button and waits until the app shows connected or an error;
//   --observe   waits until the app shows the tunnel connected, without touching anything;
//   --settle    waits until the start-up activation has run out (the device identity read or
//               stored, the device activated or refused), without touching anything;
//   --sign-in <user>:<password>   afterwards signs in as the account forms do.
// Prints one line, "status=<status text> connected=<0|1> error=<error text>", and one more,
// "device=<device identifier> signedIn=<0|1> authError=<sign-in error text>", then quits as the
// menu's "Quit" does. The installed-tree test copies it into an installed prefix's bin directory,
// where the application's own location check sees it as the installed application.

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <cstdio>
#include <functional>

#include "app/MacAppDelegate.h"
#include "app/MacAppState.h"
#include "platform/UrlOpener.h"
#include "session/AppSession.h"
#include "support/AppPaths.h"
#include "support/Detach.h"
#include "support/Preferences.h"
#include "tunnel/VPNController.h"
#include "ui/PopoverScreens.h"
#include "ui/home/ContentViewModel.h"

namespace {

using namespace corvane;

class NoBrowser final : public UrlOpener {
 public:
  bool openUrl(const QUrl&) override { return true; }
};

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > timeoutMs) return false;
    QTest::qWait(20);
  }
  return true;
}

QQuickItem* findVisible(QQuickItem* item, const QString& objectName) {
  if (!item || !item->isVisible()) return nullptr;
  if (item->objectName() == objectName && item->width() > 0) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = findVisible(child, objectName)) return found;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Corvane VPN"));
  QCommandLineParser parser;
  const QCommandLineOption apiOrigin(QStringLiteral("api-origin"), QStringLiteral("Backend."),
                                     QStringLiteral("url"));
  const QCommandLineOption connect(QStringLiteral("connect"), QStringLiteral("Tap connect."));
  const QCommandLineOption observe(QStringLiteral("observe"),
                                   QStringLiteral("Wait for the connected tunnel."));
  const QCommandLineOption signIn(QStringLiteral("sign-in"), QStringLiteral("Sign in."),
                                  QStringLiteral("user:password"));
  const QCommandLineOption settle(QStringLiteral("settle"),
                                  QStringLiteral("Wait for the start-up activation."));
  parser.addOptions({apiOrigin, connect, observe, settle, signIn});
  parser.process(app);

  Preferences preferences(AppPaths::preferencesFile());
  preferences.setBool(QString::fromLatin1(ContentViewModel::kConsentKey), true);
  preferences.sync();

  MacAppState::Dependencies dependencies = MacAppState::Dependencies::forApplication();
  const QUrl origin(parser.value(apiOrigin));
  dependencies.apiOrigin = origin;
  dependencies.keepAlive.push_back(dependencies.urlOpener);
  dependencies.urlOpener = std::make_shared<NoBrowser>();
  MacAppDelegate::Platform platform = PopoverScreens::applicationPlatform();
  platform.webOrigin = origin;

  MacAppDelegate delegate(std::move(dependencies), std::move(platform));
  delegate.applicationDidFinishLaunching();
  QQuickView* popover = delegate.popover();
  VPNController& vpn = delegate.appState().vpn();
  AppSession& session = delegate.appState().appSession();
  bool finished = popover != nullptr;

  if (finished && parser.isSet(connect)) {
    QQuickItem* button = nullptr;
    finished = waitUntil(
        [&] {
          button = findVisible(popover->rootObject(), QStringLiteral("connectButton"));
          return button && session.canUseVPN() && !vpn.isBusy();
        },
        30'000);
    if (finished) {
      const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
      QTest::mouseClick(popover, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
      // The tap shows "Connecting" at once, or refuses at once with an error (a run from outside
      // the install prefix); the outcome is connected, or idle with an error.
      waitUntil([&] { return vpn.isBusy() || vpn.hasErrorMessage(); }, 2'000);
      finished = waitUntil(
          [&] {
            return vpn.status() == VPNConnectionStatus::connected ||
                   (!vpn.isBusy() && vpn.hasErrorMessage());
          },
          60'000);
      // Back at disconnected (a refused connect), the app refreshes the account; that request
      // runs out before quitting, so that quitting leaves none of its work behind.
      MacAppState& state = delegate.appState();
      waitUntil([&] { return !session.isBootstrapping() && !state.isActivating(); }, 20'000);
    }
  } else if (finished && parser.isSet(observe)) {
    // The start-up activation still has requests out when the tunnel shows; it runs out first so
    // that quitting leaves none of its work behind.
    MacAppState& state = delegate.appState();
    finished = waitUntil(
        [&] { return vpn.status() == VPNConnectionStatus::connected && !state.isActivating(); },
        20'000);
  } else if (finished && parser.isSet(settle)) {
    MacAppState& state = delegate.appState();
    finished = waitUntil(
        [&] {
          return (session.didActivateThisLaunch() || session.bootstrapError()) &&
                 !session.isBootstrapping() && !state.isActivating();
        },
        60'000);
  }

  if (finished && parser.isSet(signIn)) {
    const QString credentials = parser.value(signIn);
    const qsizetype colon = credentials.indexOf(u':');
    detach(session.authenticate(credentials.left(colon), credentials.mid(colon + 1), true));
    finished = waitUntil([&] { return !session.isAuthenticating(); }, 30'000);
  }

  std::printf("status=%s connected=%d error=%s\n", qPrintable(vpn.statusText()),
              vpn.status() == VPNConnectionStatus::connected ? 1 : 0,
              qPrintable(vpn.errorMessageText()));
  std::printf("device=%s signedIn=%d authError=%s\n", qPrintable(session.deviceID()),
              session.isSignedIn() ? 1 : 0, qPrintable(session.authError().value_or(QString())));
  std::fflush(stdout);
  delegate.applicationWillTerminate();
  return finished ? 0 : 2;
}
