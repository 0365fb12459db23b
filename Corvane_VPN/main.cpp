#include <QApplication>

#include "app/MacAppDelegate.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Corvane VPN"));
  QApplication::setQuitOnLastWindowClosed(false);
  corvane::MacAppDelegate delegate;
  delegate.applicationDidFinishLaunching();
  return QApplication::exec();
}
