/*
 * Plays the operating system's side of an extension activation against
 * MacSystemExtensionInstaller. A test starts the coroutine, which suspends on a request to the
 * fake manager; the test answers with a drive call, lets the event loop turn, and so moves the
 * attempt to its next request. The usual order is a properties answer, an activation request,
 * perhaps an approval notice, a result, and a second properties answer that confirms it. How the
 * attempt ended is read from a shared Outcome. The last test uses LinuxSystemExtensionManager
 * instead of the fake.
 */
#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "platform/LinuxSystemExtensionManager.h"
#include "platform/TunnelIdentifiers.h"
#include "support/FakeSystemExtensionManager.h"
#include "support/RunSync.h"
#include "tunnel/MacSystemExtensionActivationError.h"
#include "tunnel/MacSystemExtensionInstaller.h"

using namespace std::chrono_literals;

namespace corvane {
namespace {

using Kind = SystemExtensionRequest::Kind;
using Case = MacSystemExtensionActivationError::Case;

const QString kId = QLatin1String(kSystemExtensionBundleIdentifier);
// The fields are identifier, enabled and uninstalling. It copies kId, so it has to be defined
// after it.
const SystemExtensionProperties kEnabled{kId, true, false};

// The outcome of one activateForConnection() call as a test sees it.
struct Outcome {
  // Tells an attempt that ended from one still suspended, whose other fields are just as empty as
  // at the start.
  bool finished = false;
  bool succeeded = false;
  std::optional<Case> activationError;
  QString otherError;
};

// The outcome is shared with the coroutine: an attempt still suspended when a test ends is
// resumed (with an error) after the installer is gone.
QCoro::Task<void> run(MacSystemExtensionInstaller* installer, std::shared_ptr<Outcome> outcome) {
  // Activation errors are kept by case and other AppErrors by text. An exception of another type
  // would leave finished false.
  try {
    co_await installer->activateForConnection();
    outcome->succeeded = true;
  } catch (const MacSystemExtensionActivationError& error) {
    outcome->activationError = error.which();
  } catch (const AppError& error) {
    outcome->otherError = error.description();
  }
  outcome->finished = true;
}

std::shared_ptr<Outcome> activate(MacSystemExtensionInstaller* installer) {
  auto outcome = std::make_shared<Outcome>();
  // Dropping the returned task does not cancel the attempt: a QCoro task starts at once, and its
  // coroutine frame holds its own reference to the outcome.
  run(installer, outcome);
  return outcome;
}

class InstallerTest : public ::testing::Test {
 protected:
  test::FakeSystemExtensionManager manager_;
  test::FakeUrlOpener opener_;
  // Read through the installer's callback when it asks, so a test can change it after the
  // installer was built.
  bool installed_ = true;
  // Declared after both fakes, since it is handed references to them and must be destroyed first.
  MacSystemExtensionInstaller installer_{manager_, opener_, [this] { return installed_; }};

  // Starts an activation and lets the installer submit its first properties request.
  void start() { outcomes_.push_back(activate(&installer_)); }
  // Needs an earlier start(); on an empty list back() is undefined.
  Outcome& latest() { return *outcomes_.back(); }
  // Runs the event loop for a few milliseconds so that a coroutine with an answer waiting can
  // resume and submit its next request.
  void settle() { test::runSync(QCoro::sleepFor(5ms)); }

  std::vector<std::shared_ptr<Outcome>> outcomes_;
};

TEST_F(InstallerTest, AlreadyEnabledSucceedsWithoutActivation) {
  start();
  manager_.driveProperties({kEnabled});
  settle();
  EXPECT_TRUE(latest().succeeded);
  EXPECT_EQ(manager_.count(Kind::activation), 0);
}

// A completed request alone isn't success: the recheck after it decides, so a completed result
// with no enabled record ends as approvalRequired. A result that waits for a reboot ends the
// attempt without a recheck.
TEST_F(InstallerTest, StoryTable) {
  // Each row plays the system's answers after the first (empty) properties answer.
  enum class Step {
    approve,
    finishCompleted,
    finishAfterReboot,
    fail,
    recheckEnabled,
    recheckDisabled
  };
  struct Row {
    const char* name;
    std::vector<Step> steps;
    bool succeeded;
    std::optional<Case> error;
    bool platformError;
  };
  const Row rows[] = {
      {"completed", {Step::finishCompleted, Step::recheckEnabled}, true, {}, false},
      {"approval then approved",
       {Step::approve, Step::finishCompleted, Step::recheckEnabled},
       true,
       {},
       false},
      {"approval then failed", {Step::approve, Step::fail}, false, {}, true},
      {"after reboot", {Step::finishAfterReboot}, false, Case::restartRequired, false},
      {"completed but still disabled",
       {Step::finishCompleted, Step::recheckDisabled},
       false,
       Case::approvalRequired,
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Fresh fakes for each row keep the request and signal counts from adding up.
    test::FakeSystemExtensionManager manager;
    test::FakeUrlOpener opener;
    MacSystemExtensionInstaller installer(manager, opener, [] { return true; });
    // The spy must be connected before the attempt starts, or it could miss the signal.
    QSignalSpy approval(&installer, &MacSystemExtensionInstaller::needsApproval);
    auto started = activate(&installer);
    const Outcome& outcome = *started;
    // No records means not enabled, which makes the installer go on to request activation.
    manager.driveProperties({});
    settle();
    // The steps answer this request, so without it the rest of the row would have no meaning.
    ASSERT_EQ(manager.count(Kind::activation), 1);
    for (Step step : row.steps) {
      switch (step) {
        case Step::approve:
          manager.driveApprovalNeeded();
          break;
        case Step::finishCompleted:
          manager.driveFinished(SystemExtensionRequestResult::completed);
          break;
        case Step::finishAfterReboot:
          manager.driveFinished(SystemExtensionRequestResult::willCompleteAfterReboot);
          break;
        case Step::fail:
          manager.driveActivationFailed(9, QStringLiteral("denied"));
          break;
        case Step::recheckEnabled:
          manager.driveProperties({kEnabled});
          break;
        case Step::recheckDisabled:
          manager.driveProperties({});
          break;
      }
      // The next step may answer a request that is only submitted once the coroutine has resumed
      // from this one.
      settle();
    }
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.succeeded, row.succeeded);
    EXPECT_EQ(outcome.activationError, row.error);
    // A refusal by the platform arrives as a plain AppError with text, not as an activation case.
    EXPECT_EQ(!outcome.otherError.isEmpty(), row.platformError);
    const bool askedApproval =
        std::find(row.steps.begin(), row.steps.end(), Step::approve) != row.steps.end();
    EXPECT_EQ(approval.count(), askedApproval ? 1 : 0);
  }
}

TEST_F(InstallerTest, SecondActivationWhileSubmittingFailsAndOpensNothing) {
  start();
  manager_.driveProperties({});
  settle();
  // Kept apart from the fixture's list, so latest() would still mean the first attempt. That one
  // has its activation request pending, and the second must not add another.
  const auto second = activate(&installer_);
  manager_.driveProperties({});
  settle();
  EXPECT_EQ(second->activationError, Case::activationAlreadyInProgress);
  EXPECT_TRUE(opener_.opened.isEmpty());
  EXPECT_EQ(manager_.count(Kind::activation), 1);
}

TEST_F(InstallerTest, ApprovalOpensSettingsAfterDelayAndATapWhileWaitingOpensThemAgain) {
  // The opener refuses the first settings URL and takes the second, so one round of opening makes
  // two tries.
  opener_.accepted = {MacSystemExtensionInstaller::extensionSettingsUrls().at(1)};
  start();
  manager_.driveProperties({});
  settle();
  manager_.driveApprovalNeeded();
  settle();
  EXPECT_TRUE(opener_.opened.isEmpty()) << "settings open only after the delay";
  // Opening is delayed by the installer's own timer, which settle() is too short to cover.
  ASSERT_TRUE(test::waitUntil([&] { return opener_.opened.size() == 2; }, 2s));
  EXPECT_EQ(opener_.opened.at(0).toString(),
            MacSystemExtensionInstaller::extensionSettingsUrls()[0]);
  EXPECT_EQ(opener_.opened.at(1).toString(),
            MacSystemExtensionInstaller::extensionSettingsUrls()[1]);

  const auto tap = activate(&installer_);
  manager_.driveProperties({});
  settle();
  EXPECT_EQ(tap->activationError, Case::approvalRequired);
  // Two tries from the delayed opening plus two from the tap.
  EXPECT_EQ(opener_.opened.size(), 4);
  EXPECT_FALSE(latest().finished) << "the first attempt stays suspended until approval";
}

TEST_F(InstallerTest, SettingsApplicationIsTheFallback) {
  installer_.openSystemSettings();
  // No URL was set as accepted, so the installer runs through its list and makes its fourth and
  // last try with the settings application's path.
  ASSERT_EQ(opener_.opened.size(), 4);
  EXPECT_EQ(
      opener_.opened.last(),
      QUrl::fromLocalFile(QLatin1String(MacSystemExtensionInstaller::kSettingsApplicationPath)));
}

TEST_F(InstallerTest, PropertiesRecordsDecideEnabled) {
  struct Row {
    const char* name;
    QList<SystemExtensionProperties> records;
    bool enabled;
  };
  // A record counts only if the identifier matches, it is enabled and it isn't being uninstalled.
  // One such record is enough, whatever stands beside it.
  const Row rows[] = {
      {"none", {}, false},
      {"enabled", {kEnabled}, true},
      {"uninstalling", {{kId, true, true}}, false},
      {"disabled", {{kId, false, false}}, false},
      {"other identifier", {{QStringLiteral("other"), true, false}}, false},
      {"several, one usable", {{kId, true, true}, {kId, false, false}, kEnabled}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Makes the fake answer properties requests by itself, so no drive call is needed while
    // runSync blocks.
    manager_.autoProperties = row.records;
    EXPECT_EQ(test::runSync(installer_.isExtensionEnabled()), row.enabled);
  }
}

TEST_F(InstallerTest, NotInstalledLocationFailsBeforeAnyRequest) {
  installed_ = false;
  start();
  settle();
  EXPECT_EQ(latest().activationError, Case::moveToApplications);
  // The location is checked first: not even a properties request goes out.
  EXPECT_TRUE(manager_.requests.empty());
}

TEST(LinuxSystemExtensionManagerTest, ActivationFollowsTheProviderExecutable) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("corvane-tunnel-provider"));
  test::FakeUrlOpener opener;
  LinuxSystemExtensionManager manager(path);
  MacSystemExtensionInstaller installer(manager, opener, [] { return true; });

  // The path points into an empty directory. The same installer is used again below, so a failed
  // attempt must not block the next one.
  const auto missing = activate(&installer);
  ASSERT_TRUE(test::waitUntil([&] { return missing->finished; }));
  EXPECT_EQ(missing->otherError,
            QStringLiteral("The tunnel provider is not installed beside the application."));

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("#!/bin/sh\n");
  file.close();
  // Files created through QFile have no execute permission, so it is added to make this one an
  // executable.
  file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const auto present = activate(&installer);
  ASSERT_TRUE(test::waitUntil([&] { return present->finished; }));
  EXPECT_TRUE(present->succeeded);
}

}  // namespace
}  // namespace corvane
