// Start-up time and idle memory of the application, measured on the real delegate in child
// processes (offscreen platform, software renderer, a private home directory), beside the same
// figures of an empty Qt Quick window of the popover's size (StartupBaselineWindow), the floor of
// any Qt Quick application. Two launches are measured: a first launch (a fresh home: the consent
// sheet) and a returning user's (the consent given and one earlier run: Home).
//   startup_first_frame_ms            first launch: process start to the first frame of the root
//                                     view (median)
//   startup_baseline_first_frame_ms   the same for the empty window (median)
//   startup_ratio                     the two medians divided, from runs taken in turn
//   startup_returning_first_frame_ms  the same for a returning user's launch (median)
//   startup_returning_ratio           its median divided by the empty window's
//   idle_rss_mb                       first launch: resident memory 5 s after start, the popover
//                                     shown once and hidden
//   idle_rss_baseline_mb              the same for the empty window, measured at the same time
//   idle_rss_ratio                    the two divided
//   idle_rss_returning_mb             the same for a returning user's launch
//   idle_rss_returning_ratio          divided by the empty window's
//   startup_load_average              the machine's one-minute load average after the runs
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QQuickView>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>

#include "BenchChild.h"
#include "FirstFrameProbe.h"
#include "app/MacAppDelegate.h"
#include "app/MacMenuBarController.h"
#include "platform/FontWarmUp.h"
#include "platform/PopoverWindow.h"
#include "support/AppPaths.h"
#include "support/Preferences.h"
#include "ui/PopoverScreens.h"
#include "ui/home/ContentViewModel.h"

namespace {

using corvane::bench::ChildMode;
using corvane::bench::monotonicNs;

// First frames wander by a third from run to run on a loaded or virtual machine; 25 rounds keep
// the ratio of the medians steadier between runs than 9 did.
constexpr int kFrameRuns = 25;
constexpr int kChildTimeoutMs = 30'000;
// Given to the child that makes the returning user's home: it stores the consent before starting.
constexpr char kAcceptConsentArgument[] = "--accept-consent";

// The answer "Agree" leaves in the preferences, written as the consent sheet writes it.
void storeConsent() {
  corvane::Preferences preferences(corvane::AppPaths::preferencesFile());
  preferences.setBool(QString::fromLatin1(corvane::ContentViewModel::kConsentKey), true);
  preferences.sync();
}

// The measured application: its own start, as main() does it.
int runChild(int argc, char** argv, ChildMode mode, qint64 startNs, bool acceptConsent) {
  QApplication app(argc, argv);
  if (acceptConsent) storeConsent();
  corvane::FontWarmUp::start();
  corvane::MacAppDelegate delegate(corvane::MacAppState::Dependencies::forApplication(),
                                   corvane::PopoverScreens::applicationPlatform());
  delegate.applicationDidFinishLaunching();
  QQuickView* view = delegate.popover();
  if (!view) return 1;
  corvane::bench::reportFirstFrame(
      *view, mode, startNs, [&delegate] { delegate.menuBarController()->popover().close(); });
  // Shown at launch when there is no status area (offscreen); otherwise as by a click.
  if (!view->isVisible()) delegate.menuBarController()->popover().showAsWindow();
  return QApplication::exec();
}

// Copies the files and folders under `from` into `to`, keeping their permissions.
bool copyTree(const QString& from, const QString& to) {
  const QDir source(from);
  QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo entry(it.next());
    const QString target = QDir(to).filePath(source.relativeFilePath(entry.filePath()));
    if (entry.isDir() && !entry.isSymLink()) {
      if (!QDir().mkpath(target)) return false;
      QFile::setPermissions(target, entry.permissions());
    } else if (!QFile::copy(entry.filePath(), target)) {
      return false;
    }
  }
  return true;
}

struct ChildResult {
  double frameMs = -1;
  double rssMb = -1;
};

// A started child with its private home, a copy of `homeTemplate` when one is given; `finish`
// reads its figures.
class Child {
 public:
  Child(const QString& program, QStringList arguments, ChildMode mode,
        const QString& homeTemplate = {}) {
    if (!homeTemplate.isEmpty() && !copyTree(homeTemplate, home_.path())) return;
    process_.setProcessEnvironment(corvane::bench::childEnvironment(home_));
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    startNs_ = monotonicNs();
    arguments << (mode == ChildMode::rss ? QStringLiteral("rss") : QStringLiteral("frame"))
              << QString::number(startNs_);
    process_.start(program, arguments);
  }

  QString homePath() const { return home_.path(); }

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

// What is started: a program, its arguments before the mode, and the home it starts in (empty:
// a fresh one).
struct Program {
  const char* name;
  QString path;
  QStringList arguments;
  QString homeTemplate;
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
    const bool acceptConsent = qstrcmp(argv[2], kAcceptConsentArgument) == 0;
    const int first = acceptConsent ? 3 : 2;
    if (argc < first + 2) return 2;
    const ChildMode mode = qstrcmp(argv[first], "rss") == 0 ? ChildMode::rss : ChildMode::frame;
    return runChild(argc, argv, mode, QByteArray(argv[first + 1]).toLongLong(), acceptConsent);
  }
  QCoreApplication app(argc, argv);
  const QString self = QCoreApplication::applicationFilePath();

  // A returning user's home: the consent stored, then one whole run of the application (shown,
  // hidden, idle until it quits), which leaves behind what a run leaves. Every returning launch
  // starts in a copy of it.
  QTemporaryDir returningHome;
  {
    Child earlier(self, {QStringLiteral("--child"), QString::fromLatin1(kAcceptConsentArgument)},
                  ChildMode::rss);
    if (earlier.finish().rssMb < 0 || !copyTree(earlier.homePath(), returningHome.path())) {
      std::fprintf(stderr, "no earlier run for the returning user's home\n");
      return 1;
    }
  }

  const Program firstLaunch{"first launch", self, {QStringLiteral("--child")}, {}};
  const Program returning{
      "returning launch", self, {QStringLiteral("--child")}, returningHome.path()};
  const Program baseline{"empty window",
                         QDir(QCoreApplication::applicationDirPath())
                             .filePath(QStringLiteral("StartupBaselineWindow")),
                         {},
                         {}};
  const std::array<const Program*, 3> programs{&firstLaunch, &returning, &baseline};

  // Taken in turn, the order rotating each round, so that a load change hits all alike.
  std::array<QList<double>, 3> frames;
  for (int run = 0; run < kFrameRuns; ++run) {
    for (std::size_t step = 0; step < programs.size(); ++step) {
      const std::size_t index = (run + step) % programs.size();
      const Program& program = *programs[index];
      const ChildResult result =
          Child(program.path, program.arguments, ChildMode::frame, program.homeTemplate).finish();
      if (result.frameMs < 0) {
        std::fprintf(stderr, "%s: no first frame\n", program.name);
        return 1;
      }
      frames[index].append(result.frameMs);
    }
  }
  const double firstLaunchFrameMs = median(frames[0]);
  const double returningFrameMs = median(frames[1]);
  const double baselineFrameMs = median(frames[2]);
  std::printf("bench startup_first_frame_ms: %.0f ms\n", firstLaunchFrameMs);
  std::printf("bench startup_baseline_first_frame_ms: %.0f ms\n", baselineFrameMs);
  std::printf("bench startup_ratio: %.2f x\n", firstLaunchFrameMs / baselineFrameMs);
  std::printf("bench startup_returning_first_frame_ms: %.0f ms\n", returningFrameMs);
  std::printf("bench startup_returning_ratio: %.2f x\n", returningFrameMs / baselineFrameMs);

  // All at once: the same moment after start.
  std::array<std::unique_ptr<Child>, 3> idle;
  for (std::size_t index = 0; index < programs.size(); ++index) {
    const Program& program = *programs[index];
    idle[index] = std::make_unique<Child>(program.path, program.arguments, ChildMode::rss,
                                          program.homeTemplate);
  }
  std::array<double, 3> rssMb{};
  for (std::size_t index = 0; index < programs.size(); ++index) {
    rssMb[index] = idle[index]->finish().rssMb;
    if (rssMb[index] < 0) {
      std::fprintf(stderr, "%s: no idle memory figure\n", programs[index]->name);
      return 1;
    }
  }
  std::printf("bench idle_rss_mb: %.1f MB\n", rssMb[0]);
  std::printf("bench idle_rss_baseline_mb: %.1f MB\n", rssMb[2]);
  std::printf("bench idle_rss_ratio: %.2f x\n", rssMb[0] / rssMb[2]);
  std::printf("bench idle_rss_returning_mb: %.1f MB\n", rssMb[1]);
  std::printf("bench idle_rss_returning_ratio: %.2f x\n", rssMb[1] / rssMb[2]);
  std::printf("bench startup_load_average: %.2f\n", loadAverage());
  return 0;
}
