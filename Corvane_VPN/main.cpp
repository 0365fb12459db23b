#include <QApplication>
#include <QTimer>

#include "app/MacAppDelegate.h"
#include "platform/SingleInstance.h"
#include "support/AppPaths.h"
#include "support/BuildConfig.h"
#include "ui/PopoverScreens.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Corvane VPN"));
  QApplication::setApplicationVersion(QString::fromLatin1(corvane::build::kAppVersion));
  // One instance per user: a second launch hands over to the running one, which shows its
  // popover, and ends here.
  corvane::SingleInstance instance(corvane::AppPaths::instanceDirectory());
  if (!instance.claim()) return 0;
  corvane::MacAppDelegate delegate(corvane::MacAppState::Dependencies::forApplication(),
                                  corvane::PopoverScreens::applicationPlatform());
  QObject::connect(&instance, &corvane::SingleInstance::activationRequested, &delegate,
                   &corvane::MacAppDelegate::showPopover);
  // Launching has finished once the event loop runs.
  QTimer::singleShot(0, &delegate, &corvane::MacAppDelegate::applicationDidFinishLaunching);
  return QApplication::exec();
}
