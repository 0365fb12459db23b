#include "platform/TerminationSignals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <array>
#include <iterator>

#include "platform/SingleInstance.h"
#include "support/AppLaunch.h"
#include "support/RunSync.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

struct SignalCase {
  int number;
  const char* name;
};

const SignalCase kSignals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};

void (*currentHandler(int signalNumber))(int) {
  struct sigaction action {};
  ::sigaction(signalNumber, nullptr, &action);
  return action.sa_handler;
}

// Each signal arrives as one `received` on the event loop; once the router goes, the process
// handles the signal as it did before.
TEST(TerminationSignalsTest, EachSignalArrivesOnTheEventLoopAndTheOldHandlingComesBack) {
  for (const SignalCase& signal : kSignals) {
    SCOPED_TRACE(signal.name);
    const auto before = currentHandler(signal.number);
    {
      TerminationSignals router;
      ASSERT_TRUE(router.isInstalled());
      QSignalSpy received(&router, &TerminationSignals::received);
      ASSERT_EQ(::raise(signal.number), 0);
      EXPECT_TRUE(received.isEmpty()) << "delivered from the handler, not from the event loop";
      ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }, 5s));
      EXPECT_EQ(received.size(), 1);
      EXPECT_EQ(received.front().front().toInt(), signal.number);
    }
    EXPECT_TRUE(currentHandler(signal.number) == before) << "the old handling did not come back";
  }
}

// The real application, told to end by each signal, ends as "Quit" ends it: a normal exit after
// its termination path, with the instance lock and socket removed. The three runs go side by side.
TEST(TerminationSignalsTest, TheApplicationQuitsInOrderOnEachSignal) {
  const QString app = test::applicationPath();
  ASSERT_FALSE(app.isEmpty()) << "corvane-vpn not built";
  struct Run {
    QTemporaryDir dir;
    QProcess process;
    QString socket() const {
      return dir.filePath("XDG_RUNTIME_DIR") + "/corvane-app/" +
             QLatin1String(SingleInstance::kSocketName);
    }
    QString lock() const {
      return dir.filePath("XDG_RUNTIME_DIR") + "/corvane-app/" +
             QLatin1String(SingleInstance::kLockName);
    }
  };
  std::array<Run, std::size(kSignals)> runs;
  for (Run& run : runs) {
    run.process.setProcessEnvironment(test::isolatedAppEnvironment(run.dir));
    run.process.setProcessChannelMode(QProcess::MergedChannels);
    run.process.start(app, {});
    ASSERT_TRUE(run.process.waitForStarted(10'000));
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(kSignals[i].name);
    Run& run = runs[i];
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(run.socket()); }, 120s))
        << "never listened";
    // The lock and socket exist before the event loop runs; the signal may come at any time.
    ASSERT_EQ(::kill(static_cast<pid_t>(run.process.processId()), kSignals[i].number), 0);
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(kSignals[i].name);
    Run& run = runs[i];
    ASSERT_TRUE(run.process.waitForFinished(120'000)) << "the signal did not end the application";
    const QString output = QString::fromLocal8Bit(run.process.readAll());
    EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit) << qPrintable(output);
    EXPECT_EQ(run.process.exitCode(), 0) << qPrintable(output);
    EXPECT_TRUE(output.contains(QLatin1String(kSignals[i].name) + " asks the application to end"))
        << qPrintable(output);
    EXPECT_TRUE(output.contains("Corvane VPN is quitting")) << qPrintable(output);
    EXPECT_FALSE(QFileInfo::exists(run.socket()));
    EXPECT_FALSE(QFileInfo::exists(run.lock()));
  }
}

}  // namespace
}  // namespace corvane
