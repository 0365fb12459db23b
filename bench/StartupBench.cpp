// Start-up time and idle memory of the application, measured on the real delegate in child
// processes (offscreen platform, software renderer, a private home directory):
//   startup_first_frame_ms  process start to the first frame of the root view (median of 5)
//   idle_rss_mb             resident memory 5 s after start, the popover shown once and hidden
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "BenchChild.h"
#include "app/MacAppDelegate.h"
#include "ui/PopoverScreens.h"
#include "app/MacMenuBarController.h"
#include "platform/PopoverWindow.h"

namespace {

constexpr int kFrameRuns = 5;
constexpr qint64 kIdleAfterStartMs = 5000;

qint64 monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

qint64 residentKb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
  }
  return -1;
}

// The measured process: the application's own start, printing "frame NS" at its first frame and,
// in "rss" mode, "rss KB" 5 s after `startNs`.
int runChild(int argc, char** argv, bool measureRss, qint64 startNs) {
  QApplication app(argc, argv);
  corvane::MacAppDelegate delegate(corvane::MacAppState::Dependencies::forApplication(),
                                  corvane::PopoverScreens::applicationPlatform());
  delegate.applicationDidFinishLaunching();
  QQuickView* view = delegate.popover();
  if (!view) return 1;
  bool framed = false;
  QObject::connect(view, &QQuickWindow::frameSwapped, &app, [&] {
    if (framed) return;
    framed = true;
    std::printf("frame %lld\n", static_cast<long long>(monotonicNs()));
    std::fflush(stdout);
    if (!measureRss) {
      QCoreApplication::exit(0);
      return;
    }
    // Shown once at launch (no status area offscreen); now hidden as after a click elsewhere.
    QTimer::singleShot(0, &app, [&delegate] { delegate.menuBarController()->popover().close(); });
    const qint64 elapsedMs = (monotonicNs() - startNs) / 1'000'000;
    QTimer::singleShot(std::max<qint64>(0, kIdleAfterStartMs - elapsedMs), &app, [] {
      std::printf("rss %lld\n", static_cast<long long>(residentKb()));
      std::fflush(stdout);
      QCoreApplication::exit(0);
    });
  });
  if (!view->isVisible()) delegate.menuBarController()->popover().showAsWindow();
  return QApplication::exec();
}

struct ChildResult {
  qint64 frameMs = -1;
  double rssMb = -1;
};

ChildResult spawn(const QString& program, bool measureRss) {
  QTemporaryDir home;
  QProcess child;
  child.setProcessEnvironment(corvane::bench::childEnvironment(home));
  child.setProcessChannelMode(QProcess::SeparateChannels);
  const qint64 startNs = monotonicNs();
  child.start(program, {QStringLiteral("--child"),
                        measureRss ? QStringLiteral("rss") : QStringLiteral("frame"),
                        QString::number(startNs)});
  ChildResult result;
  if (!child.waitForFinished(30'000)) {
    child.kill();
    child.waitForFinished();
    return result;
  }
  for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
    if (line.startsWith("frame "))
      result.frameMs = (line.mid(6).toLongLong() - startNs) / 1'000'000;
    if (line.startsWith("rss ")) result.rssMb = line.mid(4).toLongLong() / 1024.0;
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && qstrcmp(argv[1], "--child") == 0) {
    const bool rss = qstrcmp(argv[2], "rss") == 0;
    const qint64 startNs = QByteArray(argv[3]).toLongLong();
    return runChild(argc, argv, rss, startNs);
  }
  QCoreApplication app(argc, argv);
  const QString program = QCoreApplication::applicationFilePath();
  QList<qint64> frames;
  for (int run = 0; run < kFrameRuns; ++run) {
    const ChildResult result = spawn(program, false);
    if (result.frameMs < 0) return 1;
    frames.append(result.frameMs);
  }
  std::sort(frames.begin(), frames.end());
  std::printf("bench startup_first_frame_ms: %lld ms\n",
              static_cast<long long>(frames[frames.size() / 2]));
  const ChildResult idle = spawn(program, true);
  if (idle.rssMb < 0) return 1;
  std::printf("bench idle_rss_mb: %.1f MB\n", idle.rssMb);
  return 0;
}
