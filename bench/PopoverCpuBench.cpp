// CPU that the shown popover costs while nothing else happens, measured on the real application
// in child processes (offscreen platform, software renderer, a private home directory):
//   home_shown_cpu_pct    process CPU time over 5 s with the Home screen shown (disconnected), as
//                         a share of one core
//   home_shown_cpu_ratio  the same divided by that of an empty Qt Quick window animating one
//                         rectangle for 5 s, measured in the same run
//   covered_cpu_pct       the same with the consent sheet over Home
// Each figure is the median of three runs.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>
#include <vector>

#include "BenchChild.h"
#include "app/MacAppDelegate.h"
#include "app/MacMenuBarController.h"
#include "platform/PopoverWindow.h"
#include "support/AppPaths.h"
#include "support/Preferences.h"
#include "ui/PopoverScreens.h"
#include "ui/home/ContentViewModel.h"

namespace {

constexpr int kRuns = 3;
// Start-up work (first layout, the first network attempts) settles before the measurement.
constexpr int kSettleMs = 1500;
constexpr int kMeasureMs = 5000;

constexpr char kRectangleQml[] = R"(
import QtQuick
Rectangle {
    width: 280; height: 460; color: "white"
    Rectangle {
        width: 40; height: 40; color: "green"
        NumberAnimation on x { from: 0; to: 240; duration: 2000; loops: Animation.Infinite }
    }
}
)";

double cpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double wallSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

bool effectivelyVisible(QQuickWindow* window, const char* objectName) {
  if (!window) return false;
  const auto* item = window->contentItem()->findChild<QQuickItem*>(QLatin1String(objectName));
  return item && item->isVisible();
}

// After the settle time, measures the process's CPU share for the measuring time and prints
// "cpu PCT" and the frames drawn per second as "fps N", provided `ready()` holds at both ends;
// then quits.
void measureWhen(QQuickWindow* window, std::function<bool()> ready) {
  static int frames = 0;
  QObject::connect(window, &QQuickWindow::frameSwapped, qApp, [] { ++frames; });
  QTimer::singleShot(kSettleMs, qApp, [ready] {
    if (!ready()) {
      std::fprintf(stderr, "the screen to measure is not shown\n");
      QCoreApplication::exit(2);
      return;
    }
    const double cpu0 = cpuSeconds();
    const double wall0 = wallSeconds();
    const int frames0 = frames;
    QTimer::singleShot(kMeasureMs, qApp, [ready, cpu0, wall0, frames0] {
      const double wall = wallSeconds() - wall0;
      const double share = 100.0 * (cpuSeconds() - cpu0) / wall;
      if (!ready()) {
        std::fprintf(stderr, "the screen to measure went away\n");
        QCoreApplication::exit(2);
        return;
      }
      std::printf("cpu %.3f\nfps %.1f\n", share, (frames - frames0) / wall);
      std::fflush(stdout);
      QCoreApplication::exit(0);
    });
  });
}

int runRectangle(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QQuickView view;
  QQmlComponent component(view.engine());
  component.setData(kRectangleQml, QUrl(QStringLiteral("qrc:/bench/Rectangle.qml")));
  auto* root = qobject_cast<QQuickItem*>(component.create());
  if (!root) return 1;
  view.setContent(component.url(), &component, root);
  view.show();
  measureWhen(&view, [&view] { return view.isVisible(); });
  return QGuiApplication::exec();
}

// The application as it starts: the popover opens as a window (no status area offscreen). With
// the consent given Home is on top, otherwise the consent sheet covers it: as after a "Decline"
// (a first launch makes nothing under the sheet), the sheet is declined and the popover shown
// again, which opens the sheet over Home.
int runApplication(int argc, char** argv, bool consentGiven) {
  QApplication app(argc, argv);
  {
    QDir().mkpath(corvane::AppPaths::configDirectory());
    corvane::Preferences preferences(corvane::AppPaths::preferencesFile());
    preferences.setBool(QString::fromLatin1(corvane::ContentViewModel::kConsentKey), consentGiven);
    preferences.sync();
  }
  corvane::MacAppDelegate delegate(corvane::MacAppState::Dependencies::forApplication(),
                                  corvane::PopoverScreens::applicationPlatform());
  delegate.applicationDidFinishLaunching();
  QQuickView* view = delegate.popover();
  if (!view) return 1;
  corvane::PopoverWindow& popover = delegate.menuBarController()->popover();
  if (!view->isVisible()) popover.showAsWindow();
  if (!consentGiven) {
    QObject* sheet = view->contentItem()->findChild<QQuickItem*>(QStringLiteral("consentSheet"));
    if (!sheet || !QMetaObject::invokeMethod(sheet, "decline")) return 1;
    popover.close();
    popover.showAsWindow();
  }
  measureWhen(view, [view, consentGiven] {
    if (!view->isVisible() || !effectivelyVisible(view, "connectArtwork")) return false;
    return effectivelyVisible(view, "consentSheet") != consentGiven;
  });
  return QApplication::exec();
}

std::optional<double> spawn(const QString& program, const QString& mode) {
  QTemporaryDir home;
  QProcess child;
  child.setProcessEnvironment(corvane::bench::childEnvironment(home));
  child.setProcessChannelMode(QProcess::SeparateChannels);
  child.start(program, {QStringLiteral("--child"), mode});
  if (!child.waitForFinished(60'000)) {
    child.kill();
    child.waitForFinished();
    return std::nullopt;
  }
  if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(mode), child.readAllStandardError().constData());
    return std::nullopt;
  }
  for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
    if (line.startsWith("cpu ")) return line.mid(4).toDouble();
  }
  return std::nullopt;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && qstrcmp(argv[1], "--child") == 0) {
    const QByteArray mode = argv[2];
    if (mode == "rectangle") return runRectangle(argc, argv);
    return runApplication(argc, argv, mode == "home");
  }
  QCoreApplication app(argc, argv);
  const QString program = QCoreApplication::applicationFilePath();
  std::vector<double> rectangle, home, covered, ratio;
  // Interleaved, so that a busy moment of the machine touches all three alike.
  for (int run = 0; run < kRuns; ++run) {
    const auto r = spawn(program, QStringLiteral("rectangle"));
    const auto h = spawn(program, QStringLiteral("home"));
    const auto c = spawn(program, QStringLiteral("covered"));
    if (!r || !h || !c || *r <= 0) return 1;
    rectangle.push_back(*r);
    home.push_back(*h);
    covered.push_back(*c);
    ratio.push_back(*h / *r);
  }
  std::printf("rectangle window: %.2f %% of one core\n", median(rectangle));
  std::printf("bench home_shown_cpu_pct: %.2f %%\n", median(home));
  std::printf("bench home_shown_cpu_ratio: %.2f x\n", median(ratio));
  std::printf("bench covered_cpu_pct: %.2f %%\n", median(covered));
  return 0;
}
