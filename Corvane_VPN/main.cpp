#include <QApplication>
#include <QTimer>

#include "app/MacAppDelegate.h"
#include "support/BuildConfig.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Corvane VPN"));
  QApplication::setApplicationVersion(QString::fromLatin1(corvane::build::kAppVersion));
  corvane::MacAppDelegate delegate(corvane::MacAppState::Dependencies::forApplication());
  // Launching has finished once the event loop runs.
  QTimer::singleShot(0, &delegate, &corvane::MacAppDelegate::applicationDidFinishLaunching);
  return QApplication::exec();
}
