#include <QApplication>
#include <QTimer>

#include "app/MacAppDelegate.h"
#include "platform/FontWarmUp.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"
#include "support/AppPaths.h"
#include "support/BuildConfig.h"
#include "ui/PopoverScreens.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Corvane VPN"));
  QApplication::setApplicationVersion(QString::fromLatin1(corvane::build::kAppVersion));
  // A logout, Ctrl+C or a closed terminal ends the app as "Quit" does: the status item goes, the
  // lock and the socket are removed. In place before the lock is taken, so that no signal can
  // end the process while it holds the lock.
  corvane::TerminationSignals terminationSignals;
  // One instance per user: a second launch hands over to the running one, which shows its
  // popover, and ends here.
  corvane::SingleInstance instance(corvane::AppPaths::instanceDirectory());
  if (!instance.claim()) return 0;
  corvane::FontWarmUp::start();
  corvane::MacAppDelegate delegate(corvane::MacAppState::Dependencies::forApplication(),
                                  corvane::PopoverScreens::applicationPlatform());
  QObject::connect(&instance, &corvane::SingleInstance::activationRequested, &delegate,
                   &corvane::MacAppDelegate::showPopover);
  QObject::connect(&terminationSignals, &corvane::TerminationSignals::received, &delegate,
                   &corvane::MacAppDelegate::quit);
  // Launching has finished once the event loop runs.
  QTimer::singleShot(0, &delegate, &corvane::MacAppDelegate::applicationDidFinishLaunching);
  return QApplication::exec();
}
