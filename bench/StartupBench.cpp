// Start-up time and idle memory of the application, measured on the real delegate in child
// processes (offscreen platform, software renderer, a private home directory), beside the same
// figures of an empty Qt Quick window of the popover's size (StartupBaselineWindow), the floor of
// any Qt Quick application:
//   startup_first_frame_ms            process start to the first frame of the root view (median)
//   startup_baseline_first_frame_ms   the same for the empty window (median)
//   startup_ratio                     the two medians divided, from runs taken in turn
//   idle_rss_mb                       resident memory 5 s after start, the popover shown once and
//                                     hidden
//   idle_rss_baseline_mb              the same for the empty window, measured at the same time
//   idle_rss_ratio                    the two divided
//   startup_load_average              the machine's one-minute load average after the runs
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQuickView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "BenchChild.h"
#include "FirstFrameProbe.h"
#include "app/MacAppDelegate.h"
#include "app/MacMenuBarController.h"
#include "platform/FontWarmUp.h"
#include "platform/PopoverWindow.h"
#include "ui/PopoverScreens.h"

namespace {

using corvane::bench::ChildMode;
using corvane::bench::monotonicNs;

// First frames wander by a third from run to run on a loaded or virtual machine; 25 pairs keep
// the ratio of the medians steadier between runs than 9 did.
constexpr int kFrameRuns = 25;
constexpr int kChildTimeoutMs = 30'000;

// The measured application: its own start, as main() does it.
int runChild(int argc, char** argv, ChildMode mode, qint64 startNs) {
  QApplication app(argc, argv);
  corvane::FontWarmUp::start();
  corvane::MacAppDelegate delegate(corvane::MacAppState::Dependencies::forApplication(),
                                  corvane::PopoverScreens::applicationPlatform());
  delegate.applicationDidFinishLaunching();
  QQuickView* view = delegate.popover();
  if (!view) return 1;
  corvane::bench::reportFirstFrame(*view, mode, startNs, [&delegate] {
    delegate.menuBarController()->popover().close();
  });
  // Shown at launch when there is no status area (offscreen); otherwise as by a click.
  if (!view->isVisible()) delegate.menuBarController()->popover().showAsWindow();
  return QApplication::exec();
}

struct ChildResult {
  double frameMs = -1;
  double rssMb = -1;
};

// A started child with its private home; `finish` reads its figures.
class Child {
 public:
  Child(const QString& program, QStringList arguments, ChildMode mode) {
    process_.setProcessEnvironment(corvane::bench::childEnvironment(home_));
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    startNs_ = monotonicNs();
    arguments << (mode == ChildMode::rss ? QStringLiteral("rss") : QStringLiteral("frame"))
              << QString::number(startNs_);
    process_.start(program, arguments);
  }

  ChildResult finish() {
    ChildResult result;
    if (!process_.waitForFinished(kChildTimeoutMs) || process_.exitCode() != 0) {
      process_.kill();
      process_.waitForFinished();
      return result;
    }
    for (const QByteArray& line : process_.readAllStandardOutput().split('\n')) {
      if (line.startsWith("frame "))
        result.frameMs = double(line.mid(6).toLongLong() - startNs_) / 1e6;
      if (line.startsWith("rss ")) result.rssMb = line.mid(4).toLongLong() / 1024.0;
    }
    return result;
  }

 private:
  QTemporaryDir home_;
  QProcess process_;
  qint64 startNs_ = 0;
};

struct Program {
  QString path;
  QStringList arguments;
};

double median(QList<double> values) {
  std::sort(values.begin(), values.end());
  const qsizetype middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double loadAverage() {
  QFile file(QStringLiteral("/proc/loadavg"));
  if (!file.open(QIODevice::ReadOnly)) return -1;
  return file.readAll().split(' ').first().toDouble();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && qstrcmp(argv[1], "--child") == 0) {
    const ChildMode mode = qstrcmp(argv[2], "rss") == 0 ? ChildMode::rss : ChildMode::frame;
    return runChild(argc, argv, mode, QByteArray(argv[3]).toLongLong());
  }
  QCoreApplication app(argc, argv);
  const Program application{QCoreApplication::applicationFilePath(), {QStringLiteral("--child")}};
  const Program baseline{
      QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("StartupBaselineWindow")),
      {}};

  // Taken in turn, the pair's order alternating, so that a load change hits both alike.
  QList<double> applicationFrames;
  QList<double> baselineFrames;
  for (int run = 0; run < kFrameRuns; ++run) {
    const bool applicationFirst = run % 2 == 0;
    for (const bool isApplication : {applicationFirst, !applicationFirst}) {
      const Program& program = isApplication ? application : baseline;
      const ChildResult result = Child(program.path, program.arguments, ChildMode::frame).finish();
      if (result.frameMs < 0) {
        std::fprintf(stderr, "%s: no first frame\n", qPrintable(program.path));
        return 1;
      }
      (isApplication ? applicationFrames : baselineFrames).append(result.frameMs);
    }
  }
  const double applicationFrameMs = median(applicationFrames);
  const double baselineFrameMs = median(baselineFrames);
  std::printf("bench startup_first_frame_ms: %.0f ms\n", applicationFrameMs);
  std::printf("bench startup_baseline_first_frame_ms: %.0f ms\n", baselineFrameMs);
  std::printf("bench startup_ratio: %.2f x\n", applicationFrameMs / baselineFrameMs);

  // Both at once: the same moment after start.
  Child applicationIdle(application.path, application.arguments, ChildMode::rss);
  Child baselineIdle(baseline.path, baseline.arguments, ChildMode::rss);
  const ChildResult applicationRss = applicationIdle.finish();
  const ChildResult baselineRss = baselineIdle.finish();
  if (applicationRss.rssMb < 0 || baselineRss.rssMb < 0) {
    std::fprintf(stderr, "no idle memory figure\n");
    return 1;
  }
  std::printf("bench idle_rss_mb: %.1f MB\n", applicationRss.rssMb);
  std::printf("bench idle_rss_baseline_mb: %.1f MB\n", baselineRss.rssMb);
  std::printf("bench idle_rss_ratio: %.2f x\n", applicationRss.rssMb / baselineRss.rssMb);
  std::printf("bench startup_load_average: %.2f\n", loadAverage());
  return 0;
}
