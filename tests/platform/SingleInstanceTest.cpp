/*
 * Checks that one instance holds the claim on a directory and that a later claimant makes it show
 * itself. The first test does this with objects inside one process, the second with launches of
 * the real application. Both then end the holder, once by destruction and once by a kill, and
 * expect the next claim to succeed.
 */
#include "platform/SingleInstance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "support/AppLaunch.h"
#include "support/RunSync.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// A later claim hands over to the instance that holds the lock; once that one is gone, the next
// claim is the instance.
TEST(SingleInstanceTest, ALaterClaimAsksTheRunningInstanceToShowItself) {
  QTemporaryDir dir;
  // Neither level of this path exists in the new temporary directory, so it has to be created on
  // the way to the claim.
  const QString directory = dir.filePath("runtime/corvane-app");
  int shown = 0;
  {
    SingleInstance first(directory);
    ASSERT_TRUE(first.claim());
    QObject::connect(&first, &SingleInstance::activationRequested, [&] { ++shown; });
    EXPECT_EQ(QFileInfo(directory).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions()) << "the directory is the user's alone";

    SingleInstance second(directory);
    EXPECT_FALSE(second.claim());
    EXPECT_TRUE(waitUntil([&] { return shown == 1; }, 5s));
  }
  SingleInstance third(directory);
  EXPECT_TRUE(third.claim()) << "the lock went with the first instance";
  EXPECT_EQ(shown, 1);
}

// The real application: a second launch ends at once, the first keeps running; after a crash of
// the first, the next launch runs.
TEST(SingleInstanceTest, ASecondLaunchOfTheApplicationHandsOverAndEnds) {
  const QString app = test::applicationPath();
  ASSERT_FALSE(app.isEmpty()) << "corvane-vpn not built";
  QTemporaryDir dir;
  const QProcessEnvironment environment = test::isolatedAppEnvironment(dir);
  const auto launch = [&](QProcess& process) {
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(app, {});
    return process.waitForStarted(10'000);
  };
  const QString socket = dir.filePath("XDG_RUNTIME_DIR") + "/corvane-app/" +
                         QLatin1String(SingleInstance::kSocketName);

  QProcess first;
  ASSERT_TRUE(launch(first));
  // The socket file shows that the first launch got as far as listening. A second launch before
  // that could win the claim itself.
  ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(socket); }, 30s)) << "first never listened";

  QProcess second;
  ASSERT_TRUE(launch(second));
  ASSERT_TRUE(second.waitForFinished(30'000)) << "the second launch kept running";
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(first.state(), QProcess::Running) << "the first instance must keep running";

  first.kill();
  first.waitForFinished(10'000);
  QProcess third;
  ASSERT_TRUE(launch(third));
  const QString lock = dir.filePath("XDG_RUNTIME_DIR") + "/corvane-app/" +
                       QLatin1String(SingleInstance::kLockName);
  // Reads the first line of the lock file as a process id. A file that cannot be opened gives 0,
  // which matches no launched process. Comparing ids matters because a killed holder may leave its
  // file behind, so the file's existence alone would not show that the third launch took over.
  const auto lockHolder = [&] {
    QFile file(lock);
    return file.open(QIODevice::ReadOnly) ? file.readLine().trimmed().toLongLong() : 0;
  };
  EXPECT_TRUE(waitUntil([&] { return lockHolder() == third.processId(); }, 30s))
      << "after a crash of the first, a launch takes over";
  EXPECT_EQ(third.state(), QProcess::Running);
  third.kill();
  third.waitForFinished(10'000);
}

}  // namespace
}  // namespace corvane
