#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QQuickView>
#include <QTimer>

#include "app/MacAppDelegate.h"

// Runs the application headless and saves pictures of its popover into a folder.
int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addPositionalArgument(QStringLiteral("dir"), QStringLiteral("Folder for the PNG files"));
  parser.process(app);
  if (parser.positionalArguments().size() != 1) parser.showHelp(2);
  const QDir out(parser.positionalArguments().first());
  if (!out.exists() && !QDir().mkpath(out.path())) return 1;

  corvane::MacAppDelegate delegate(corvane::MacAppState::Dependencies::forApplication());
  delegate.applicationDidFinishLaunching();
  int status = 1;
  QTimer::singleShot(500, &app, [&] {
    QQuickView* view = delegate.popover();
    const QImage image = view ? view->grabWindow() : QImage();
    const QString path = out.filePath(QStringLiteral("popover.png"));
    if (!image.isNull() && image.save(path)) {
      status = 0;
      qInfo("saved %s", qPrintable(path));
    }
    QApplication::exit(status);
  });
  QApplication::exec();
  return status;
}
