/*
 * Drives the activation of the system extension from a tap to the published status, error text and
 * log lines, with the real installer placed over a scripted extension manager. A test starts the
 * coroutine without waiting for it, plays the answer of the user or the system through the
 * harness, and then turns the event loop until the shared outcome is marked finished. What the
 * manager reports is scripted before the step that reads it, so the order of calls inside a row is
 * part of its meaning. Controller, installer and log live together in one harness, which keeps
 * attempts of different cases apart.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "l10n/AppLanguage.h"
#include "l10n/Localization.h"
#include "platform/TunnelIdentifiers.h"
#include "support/Clock.h"
#include "support/FakeSystemExtensionManager.h"
#include "support/FakeTunnelProfileStore.h"
#include "support/RunSync.h"
#include "tunnel/DiagnosticsLog.h"
#include "tunnel/MacSystemExtensionInstaller.h"
#include "tunnel/VPNController.h"

using namespace std::chrono_literals;

namespace corvane {
namespace {

using Status = VPNConnectionStatus;

const QString kId = QLatin1String(kSystemExtensionBundleIdentifier);
// What the scripted system reports once the extension is enabled. Set beforehand it lets an
// activation succeed at once; set in approve() it lets the waiting one succeed.
const SystemExtensionProperties kEnabled{kId, true, false};

// The two flags are separate because false is also a valid result: a wait on result alone could
// not tell a refused activation from one that is still suspended.
struct Outcome {
  bool finished = false;
  bool result = false;
};

// The outcome is shared with the coroutine, which may still wait for the user's approval when
// the test ends.
QCoro::Task<void> run(VPNController* controller, std::shared_ptr<Outcome> outcome) {
  // The result is stored before finished is set, so whoever sees finished can read the result.
  outcome->result = co_await controller->activateSystemExtension();
  outcome->finished = true;
}

// The task returned by run() is dropped: a QCoro task starts at once and goes on without its
// handle. The coroutine keeps a raw pointer to the controller, which therefore has to be alive
// whenever the attempt resumes.
std::shared_ptr<Outcome> activate(VPNController& controller) {
  auto outcome = std::make_shared<Outcome>();
  run(&controller, outcome);
  return outcome;
}

// The controller with the real installer over a scripted system.
struct Harness {
  // A log line starts with a timestamp and one space. section(u' ', 1) returns what follows the
  // first space, so "T app: a b" becomes "app: a b" with the later spaces kept.
  QStringList loggedMessages() const {
    QStringList messages;
    for (const QString& line : log.readDiagnosticsLog().split(u'\n', Qt::SkipEmptyParts)) {
      messages << line.section(u' ', 1);
    }
    return messages;
  }

  // Starts an activation and leaves it waiting for the user's approval.
  std::shared_ptr<Outcome> activateUntilApprovalIsNeeded() {
    // The empty list says that no enabled extension was found, so the attempt goes on to a
    // request, which driveApprovalNeeded() then answers.
    manager.autoProperties = QList<SystemExtensionProperties>{};
    auto outcome = activate(controller);
    manager.driveApprovalNeeded();
    return outcome;
  }

  // The user approves: the request completes and the provider reports itself enabled.
  void approve() {
    // The properties have to change before the request completes. The resumed attempt would
    // otherwise still meet the empty list of the waiting phase and not find the provider enabled.
    manager.autoProperties = QList<SystemExtensionProperties>{kEnabled};
    manager.driveFinished(SystemExtensionRequestResult::completed);
  }

  // Members are built in this order and destroyed in reverse. The installer refers to manager and
  // opener, the log to the clock, and the controller to log, profiles and installer, so the
  // controller stays last.
  test::FakeSystemExtensionManager manager;
  test::FakeUrlOpener opener;
  // The installer reads this flag through a lambda that captured this, so a test can change it
  // after construction. For the same reason a harness must stay at its address.
  bool installed = true;
  MacSystemExtensionInstaller installer{manager, opener, [this] { return installed; }};
  QTemporaryDir root;
  ManualClock clock;
  DiagnosticsLog log{AppGroupContainer(root.filePath(QStringLiteral("group"))), clock};
  test::FakeTunnelProfileStore profiles;
  VPNController controller{log, profiles, &installer};
};

// Logged for each tap, even one that is turned away, so the rows with two taps expect it twice.
const QString kRequested = QStringLiteral("app: requesting system extension activation");
const QString kActivated = QStringLiteral("app: system extension activated");

// The interface language is process-wide. Without the reset on both sides, the German test could
// leave its language to tests that compare English texts.
class ActivationFlowTest : public ::testing::Test {
 protected:
  void SetUp() override { resetCurrentAppLanguageForTesting(); }
  void TearDown() override { resetCurrentAppLanguageForTesting(); }
};

TEST_F(ActivationFlowTest, OutcomesOfTheInstallerBecomeThePresentation) {
  struct Row {
    const char* name;
    // Plays the user and the system; returns the attempt whose outcome is checked.
    std::function<std::shared_ptr<Outcome>(Harness&)> play;
    bool result;
    // No text together with a false result means that the tap was turned away without an error
    // shown; the reason then stands in the log alone.
    std::optional<QString> errorMessage;
    QStringList lines;
  };
  const Row rows[] = {
      {"already enabled",
       [](Harness& h) {
         h.manager.autoProperties = QList<SystemExtensionProperties>{kEnabled};
         return activate(h.controller);
       },
       true,
       std::nullopt,
       {kRequested, kActivated}},
      {"approval needed, then approved",
       [](Harness& h) {
         auto outcome = h.activateUntilApprovalIsNeeded();
         // While the user decides, the controller shows the paused attempt as disconnected.
         EXPECT_EQ(h.controller.status(), Status::disconnected);
         EXPECT_FALSE(h.controller.isBusy());
         EXPECT_EQ(h.controller.errorMessage(), std::nullopt);
         // The coroutine is still suspended here although the presentation is back at
         // disconnected. After the approval the same attempt has to bring back connecting and
         // busy, which the checks below the table expect.
         EXPECT_FALSE(outcome->finished);
         h.approve();
         return outcome;
       },
       true,
       std::nullopt,
       {kRequested, kActivated}},
      {"approval needed, then the request fails",
       [](Harness& h) {
         auto outcome = h.activateUntilApprovalIsNeeded();
         // The user sees the system's text unchanged, while the log line carries just the error's
         // type and code.
         h.manager.driveActivationFailed(8, QStringLiteral("Extension not found in App bundle."));
         return outcome;
       },
       false,
       QStringLiteral("Extension not found in App bundle."),
       {kRequested, QStringLiteral("app: system extension activation failed "
                                   "error=corvane::SystemExtensionRequestError:8")}},
      {"completes only after a restart",
       [](Harness& h) {
         h.manager.autoProperties = QList<SystemExtensionProperties>{};
         auto outcome = activate(h.controller);
         // The request ends without an error, yet the extension cannot be used before the restart,
         // so the result is false and the user gets a text to act on.
         h.manager.driveFinished(SystemExtensionRequestResult::willCompleteAfterReboot);
         return outcome;
       },
       false,
       QStringLiteral("Restart your Mac to finish enabling the Network Extension."),
       {kRequested, QStringLiteral("app: system extension activation paused or failed: Restart "
                                   "your Mac to finish enabling the Network Extension.")}},
      {"a second tap while the request is being submitted",
       [](Harness& h) {
         h.manager.autoProperties = QList<SystemExtensionProperties>{};
         // No call answers this request, so the first attempt stays suspended and the outcome of
         // the second tap is the one returned.
         activate(h.controller);
         return activate(h.controller);
       },
       false,
       std::nullopt,
       {kRequested, kRequested,
        QStringLiteral("app: system extension activation paused or failed: Network Extension "
                       "activation is already in progress.")}},
      {"a tap while approval is pending",
       [](Harness& h) {
         // The need for approval has been reported by now, so the refusal names System Settings,
         // whereas the row above, still before that report, speaks of an activation in progress.
         h.activateUntilApprovalIsNeeded();
         return activate(h.controller);
       },
       false,
       std::nullopt,
       {kRequested, kRequested,
        QStringLiteral("app: system extension activation paused or failed: Enable the Network "
                       "Extension in System Settings to continue.")}},
      {"not in the installed location",
       [](Harness& h) {
         h.installed = false;
         return activate(h.controller);
       },
       false,
       QStringLiteral("Move Corvane VPN to Applications before connecting."),
       {kRequested, QStringLiteral("app: system extension activation paused or failed: Move "
                                   "Corvane VPN to Applications before connecting.")}},
  };
  // Each row gets its own harness, so no suspended attempt or log line of one row reaches the
  // next.
  for (const Row& row : rows) {
    Harness h;
    // The connect button shows the coming start before it asks for the activation.
    h.controller.beginTransition();
    std::shared_ptr<Outcome> outcome = row.play(h);
    // Without this wait a row that expects false could pass on the default value of an attempt
    // that has not ended.
    ASSERT_TRUE(test::waitUntil([&] { return outcome->finished; })) << row.name;
    EXPECT_EQ(outcome->result, row.result) << row.name;
    // Activation is a step before the actual connect, so success leaves the start in progress:
    // connecting and busy. A false result ends it, and both go back.
    EXPECT_EQ(h.controller.status(), row.result ? Status::connecting : Status::disconnected)
        << row.name;
    EXPECT_EQ(h.controller.isBusy(), row.result) << row.name;
    EXPECT_EQ(h.controller.errorMessage(), row.errorMessage) << row.name;
    EXPECT_EQ(h.loggedMessages(), row.lines) << row.name;
  }
}

TEST_F(ActivationFlowTest, PausedLineCarriesTheInterfaceLanguage) {
  setCurrentAppLanguage(AppLanguage::german);
  Harness h;
  h.installed = false;
  auto outcome = activate(h.controller);
  ASSERT_TRUE(test::waitUntil([&] { return outcome->finished; }));
  const QString translated =
      localized(QStringLiteral("Move Corvane VPN to Applications before connecting."));
  // Guards the checks below: if the translation equalled the English text, they could not tell
  // which language was used.
  ASSERT_NE(translated, QStringLiteral("Move Corvane VPN to Applications before connecting."));
  EXPECT_EQ(h.loggedMessages().last(),
            QStringLiteral("app: system extension activation paused or failed: ") + translated);
  EXPECT_EQ(h.controller.errorMessage(), translated);
}

// The attempt that waited for the approval goes on only when no other attempt began meanwhile;
// otherwise it would run beside the newer one.
TEST_F(ActivationFlowTest, ApprovedAttemptStopsWhenAnotherBeganMeanwhile) {
  Harness h;
  auto first = h.activateUntilApprovalIsNeeded();
  // This tap is turned away because the approval is pending, yet it counts as a newer attempt, and
  // that is enough to retire the first one.
  auto second = activate(h.controller);
  ASSERT_TRUE(test::waitUntil([&] { return second->finished; }));
  EXPECT_FALSE(second->result);

  // The approval itself succeeds, so the false result below can come only from the first attempt
  // having been overtaken.
  h.approve();
  ASSERT_TRUE(test::waitUntil([&] { return first->finished; }));
  EXPECT_FALSE(first->result);
  EXPECT_EQ(h.controller.status(), Status::disconnected);
  EXPECT_FALSE(h.controller.isBusy());
  EXPECT_FALSE(h.loggedMessages().contains(kActivated));
}

}  // namespace
}  // namespace corvane
