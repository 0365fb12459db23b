/*
 * Tests the controller's presentation state: which status, texts, busy flag, error and log lines
 * follow when session reports, taps, failures and resets meet in different orders. The table tests
 * call applyStatus() directly and so see the effect at once, while the observer test goes through
 * fake sessions and the event loop. Whether a start is pending cannot be read from outside, so the
 * fixture reveals it through one more disconnected report and the line this leaves in the log. The
 * closing test covers error descriptions and the short tags used for logging.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMetaEnum>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include "l10n/AppLanguage.h"
#include "l10n/Localization.h"
#include "platform/TunnelProfileStore.h"
#include "platform/UrlOpener.h"
#include "session/AppSessionError.h"
#include "session/NetworkError.h"
#include "support/CancellationError.h"
#include "support/Clock.h"
#include "support/FakeSystemExtensionManager.h"
#include "support/FakeTunnelSession.h"
#include "support/RunSync.h"
#include "tunnel/DiagnosticsLog.h"
#include "tunnel/MacSystemExtensionInstaller.h"
#include "tunnel/VPNController.h"
#include "tunnel/VPNError.h"

namespace corvane {
namespace {

using Status = VPNConnectionStatus;
using Session = TunnelSessionStatus;

// Logged when a disconnected or invalid report ends a pending start. The tests use it as the
// visible trace of that hidden state.
constexpr auto kPendingLine = "app: status changed to disconnected before connected";

class VPNControllerTest : public ::testing::Test {
 protected:
  // Texts are compared in English throughout, and one test switches to German. The language is
  // process-wide, so it is reset on both sides of a test.
  void SetUp() override { resetCurrentAppLanguageForTesting(); }
  void TearDown() override { resetCurrentAppLanguageForTesting(); }

  // The messages of the log, without their timestamps.
  QStringList loggedMessages() const {
    QStringList messages;
    for (const QString& line : log.readDiagnosticsLog().split(u'\n', Qt::SkipEmptyParts)) {
      messages << line.section(u' ', 1);
    }
    return messages;
  }

  // Whether a start is pending, seen as a user would: a following (unsuppressed) disconnected
  // report turns it into an error text. Leaves the controller disconnected.
  bool pendingStartRevealed() {
    // Suppression is lifted first; otherwise the report below would be held back and a pending
    // start would stay hidden.
    controller.setSuppressDisconnectStatusForReconnect(false);
    // Empties the log so that only a line written by this report can answer. The line of an
    // earlier stop would give a false yes.
    log.deleteDiagnosticsLogFile();
    controller.applyStatus(Session::disconnected);
    return loggedMessages().contains(QLatin1String(kPendingLine));
  }

  // The texts are compared as std::string, which matches the const char* by content and prints
  // readably on a mismatch.
  void expectPresentation(Status status, const char* statusText, const char* actionText) {
    EXPECT_EQ(controller.status(), status);
    EXPECT_EQ(controller.statusText().toStdString(), statusText);
    EXPECT_EQ(controller.actionText().toStdString(), actionText);
  }

  QTemporaryDir root;
  ManualClock clock;
  DiagnosticsLog log{AppGroupContainer(root.filePath(QStringLiteral("group"))), clock};
  // Has neither a profile store nor an installer; the tests feed it reports by hand or attach a
  // fake session.
  VPNController controller{log};
};

TEST_F(VPNControllerTest, StartsDisconnectedWithNothingToReport) {
  expectPresentation(Status::disconnected, "Disconnected", "Tap to Link World");
  EXPECT_FALSE(controller.isBusy());
  EXPECT_EQ(controller.errorMessage(), std::nullopt);
  EXPECT_FALSE(controller.showSetupCaution());
  EXPECT_FALSE(controller.showOnlineLimitAlert());
  EXPECT_FALSE(controller.suppressDisconnectStatusForReconnect());
}

TEST_F(VPNControllerTest, StatusReportsBecomeThePublishedState) {
  // What the controller went through before the report. "failed" adds an old error text, so there
  // is something for a connected report to clear.
  enum class Before { idle, starting, connected, failed };
  struct Row {
    const char* name;
    Before before;
    bool suppress;
    Session report;
    Status status;
    const char* statusText;
    const char* actionText;
    bool busy;
    const char* error;  // nullptr: none; "*": the recent log lines
    QStringList lines;  // logged by the report
    // The expected answer of pendingStartRevealed() after the report.
    bool pendingStart;
  };
  const QString suppressedDisconnected =
      QStringLiteral("app: suppressing disconnected during reconnect");
  const QString suppressedDisconnecting =
      QStringLiteral("app: suppressing disconnecting during reconnect");
  // The rules behind the rows: connected clears busy, error and pending start. Connecting and
  // reasserting mark a pending start, and disconnecting leaves it as it was. Disconnected, invalid
  // or an unknown value clears busy and, if a start was pending, shows the recent log as the
  // error. Suppression holds back disconnecting and disconnected, but not invalid or connected.
  const Row rows[] = {
      {"connected ends a start",
       Before::starting,
       false,
       Session::connected,
       Status::connected,
       "Connected",
       "Tap to disconnect",
       false,
       nullptr,
       {},
       false},
      {"connected clears a stale error",
       Before::failed,
       false,
       Session::connected,
       Status::connected,
       "Connected",
       "Tap to disconnect",
       false,
       nullptr,
       {},
       false},
      {"connecting marks a pending start and leaves busy alone",
       Before::idle,
       false,
       Session::connecting,
       Status::connecting,
       "Connecting",
       "Starting",
       false,
       nullptr,
       {},
       true},
      {"reasserting shows connecting",
       Before::connected,
       false,
       Session::reasserting,
       Status::connecting,
       "Connecting",
       "Starting",
       false,
       nullptr,
       {},
       true},
      {"disconnecting keeps busy",
       Before::starting,
       false,
       Session::disconnecting,
       Status::disconnecting,
       "Disconnecting",
       "Stopping",
       true,
       nullptr,
       {},
       true},
      {"disconnected after a start shows the log",
       Before::starting,
       false,
       Session::disconnected,
       Status::disconnected,
       "Disconnected",
       "Tap to Link World",
       false,
       "*",
       {QLatin1String(kPendingLine)},
       false},
      {"disconnected without a start is quiet",
       Before::connected,
       false,
       Session::disconnected,
       Status::disconnected,
       "Disconnected",
       "Tap to Link World",
       false,
       nullptr,
       {},
       false},
      {"invalid after a start shows the log",
       Before::starting,
       false,
       Session::invalid,
       Status::disconnected,
       "Disconnected",
       "Tap to Link World",
       false,
       "*",
       {QLatin1String(kPendingLine)},
       false},
      {"an unknown value counts as disconnected",
       Before::starting,
       false,
       static_cast<Session>(42),
       Status::disconnected,
       "Disconnected",
       "Tap to Link World",
       false,
       "*",
       {QLatin1String(kPendingLine)},
       false},
      {"suppressed disconnected changes nothing",
       Before::starting,
       true,
       Session::disconnected,
       Status::connecting,
       "Connecting",
       "Starting",
       true,
       nullptr,
       {suppressedDisconnected},
       true},
      {"suppressed disconnecting changes nothing",
       Before::connected,
       true,
       Session::disconnecting,
       Status::connected,
       "Connected",
       "Tap to disconnect",
       false,
       nullptr,
       {suppressedDisconnecting},
       false},
      {"invalid is never suppressed",
       Before::starting,
       true,
       Session::invalid,
       Status::disconnected,
       "Disconnected",
       "Tap to Link World",
       false,
       "*",
       {QLatin1String(kPendingLine)},
       false},
      {"connected while suppressed still applies",
       Before::starting,
       true,
       Session::connected,
       Status::connected,
       "Connected",
       "Tap to disconnect",
       false,
       nullptr,
       {},
       false},
  };

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // One controller serves all rows, so the state left by the row before is undone here.
    // Suppression goes first, since it would hold back the disconnected report two lines down.
    controller.setSuppressDisconnectStatusForReconnect(false);
    // The reset does not clear an error text, and neither does the disconnected report after it.
    // The idle row, which expects no error, therefore relies on the row before it leaving none;
    // keep this in mind when adding or reordering rows.
    controller.resetToDisconnected();
    controller.applyStatus(Session::disconnected);
    switch (row.before) {
      case Before::idle:
        break;
      case Before::starting:
        controller.beginTransition();
        break;
      case Before::connected:
        controller.applyStatus(Session::connected);
        break;
      case Before::failed:
        controller.showFailure(QStringLiteral("old failure"));
        break;
    }
    // The setup may have logged lines of its own, so the log is restarted with one known line.
    // That line is the one removed before the comparison below, and the one the error text has to
    // contain.
    log.deleteDiagnosticsLogFile();
    log.appendDiagnostic(QStringLiteral("provider: engine exited"));
    // Set after the setup, whose own reports have to take effect, and before the report under
    // test.
    controller.setSuppressDisconnectStatusForReconnect(row.suppress);

    controller.applyStatus(row.report);

    expectPresentation(row.status, row.statusText, row.actionText);
    EXPECT_EQ(controller.isBusy(), row.busy);
    QStringList lines = loggedMessages();
    lines.removeFirst();
    EXPECT_EQ(lines, row.lines);
    if (!row.error) {
      EXPECT_EQ(controller.errorMessage(), std::nullopt);
    } else {
      // The log is read here after the report and already ends with the pending-start line.
      // Equality therefore shows that the controller wrote that line before it built the error
      // text.
      EXPECT_EQ(controller.errorMessage(), log.recentDiagnosticLines(8));
      EXPECT_TRUE(controller.errorMessage()->contains(QStringLiteral("provider: engine exited")));
    }
    // Comes last because it lifts the suppression and sends another report, which overwrites the
    // state checked above.
    EXPECT_EQ(pendingStartRevealed(), row.pendingStart);
  }
}

TEST_F(VPNControllerTest, StopBeforeConnectingWithoutLogShowsTheFixedText) {
  // Without a container there is no place for a log file, so there are no recent lines to show and
  // the fixed text takes their place.
  DiagnosticsLog noLog(AppGroupContainer(std::nullopt), clock);
  VPNController withoutLog(noLog);
  withoutLog.beginTransition();
  withoutLog.applyStatus(Session::disconnected);
  EXPECT_EQ(withoutLog.errorMessage(),
            QStringLiteral("VPN tunnel stopped before connecting. No diagnostics were written."));
}

TEST_F(VPNControllerTest, ErrorTextHoldsTheLastEightLines) {
  controller.beginTransition();
  // Twelve provider lines and the pending-start line make thirteen. The last eight are steps 6 to
  // 12, which are seven lines, and the pending-start line.
  for (int i = 1; i <= 12; ++i) log.appendDiagnostic(QStringLiteral("provider: step %1").arg(i));
  controller.applyStatus(Session::disconnected);
  const QStringList lines = controller.errorMessage()->split(u'\n');
  ASSERT_EQ(lines.size(), 8);
  // Compares the end of the line because the error text keeps the timestamps that loggedMessages()
  // cuts off.
  EXPECT_TRUE(lines.first().endsWith(QStringLiteral("provider: step 6")));
  EXPECT_TRUE(lines.last().endsWith(QLatin1String(kPendingLine)));
}

TEST_F(VPNControllerTest, StopFromConnectedKeepsBusyUntilDisconnected) {
  controller.applyStatus(Session::connected);
  // True says that the tunnel was connected, so this tap is a stop. No start becomes pending,
  // which is why the disconnected report at the end leaves no error.
  EXPECT_TRUE(controller.beginTransition());
  expectPresentation(Status::disconnecting, "Disconnecting", "Stopping");
  EXPECT_TRUE(controller.isBusy());

  controller.applyStatus(Session::disconnecting);
  EXPECT_TRUE(controller.isBusy());
  controller.applyStatus(Session::disconnected);
  EXPECT_FALSE(controller.isBusy());
  expectPresentation(Status::disconnected, "Disconnected", "Tap to Link World");
  EXPECT_EQ(controller.errorMessage(), std::nullopt);
}

TEST_F(VPNControllerTest, TransitionsPresentTheComingStartOrStop) {
  struct Row {
    const char* name;
    Session before;
    bool wasConnected;
    Status status;
    const char* statusText;
    const char* actionText;
    bool pendingStart;
  };
  // A tap means stop only from connected. From disconnecting it already counts as the next start,
  // so that row expects connecting and a pending start.
  const Row rows[] = {
      {"from connected", Session::connected, true, Status::disconnecting, "Disconnecting",
       "Stopping", false},
      {"from disconnected", Session::disconnected, false, Status::connecting, "Connecting",
       "Starting", true},
      {"from connecting", Session::connecting, false, Status::connecting, "Connecting", "Starting",
       true},
      {"from disconnecting", Session::disconnecting, false, Status::connecting, "Connecting",
       "Starting", true},
  };
  for (const Row& row : rows) {
    for (const bool reconnect : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (reconnect ? " (reconnect)" : " (toggle)"));
      controller.resetToDisconnected();
      controller.applyStatus(row.before);
      // Plants an error for the transition to clear. showFailure() also moves the status to
      // disconnected, so the report is applied once more to restore the starting point.
      controller.showFailure(QStringLiteral("stale"));
      controller.applyStatus(row.before);  // the failure's presentation is replaced
      // Checks the setup itself: the stale error has to be in place, or the later check that it
      // was cleared would prove nothing. Connected is exempt because that report removes the error
      // on its own.
      ASSERT_TRUE(controller.hasErrorMessage() || row.before == Session::connected);

      bool wasConnected;
      if (reconnect) {
        wasConnected = controller.beginReconnectPresentation();
        // The region picker always shows the coming start.
        expectPresentation(Status::connecting, "Connecting", "Starting");
        // Holds from connected too, where the toggle leaves no pending start: a reconnect stops
        // the old tunnel in order to start a new one.
        EXPECT_TRUE(pendingStartRevealed());
      } else {
        wasConnected = controller.beginTransition();
        expectPresentation(row.status, row.statusText, row.actionText);
        EXPECT_TRUE(controller.isBusy());
        EXPECT_EQ(controller.errorMessage(), std::nullopt);
        EXPECT_EQ(pendingStartRevealed(), row.pendingStart);
      }
      // The return value tells what was there before, not what is shown now. In a reconnect from
      // connected it is true while the presentation already says connecting.
      EXPECT_EQ(wasConnected, row.wasConnected);
    }
  }
}

TEST_F(VPNControllerTest, ShowFailureAndResetEndTheAttempt) {
  controller.beginTransition();
  // Called without a text, it falls back to the fixed one expected below.
  controller.showFailure();
  expectPresentation(Status::disconnected, "Disconnected", "Tap to Link World");
  EXPECT_FALSE(controller.isBusy());
  EXPECT_EQ(controller.errorMessage(),
            QStringLiteral("Unable to activate this device. Please try again."));
  // A failure also has to end the pending start. Otherwise the next disconnected report would
  // replace the failure's text with log lines.
  EXPECT_FALSE(pendingStartRevealed());

  controller.beginTransition();
  controller.showFailure(QStringLiteral("Upgrade your plan"));
  EXPECT_EQ(controller.errorMessage(), QStringLiteral("Upgrade your plan"));

  controller.beginTransition();
  // The caution does not belong to the attempt, so the reset below has to leave it showing.
  controller.setShowSetupCaution(true);
  controller.resetToDisconnected();
  expectPresentation(Status::disconnected, "Disconnected", "Tap to Link World");
  EXPECT_FALSE(controller.isBusy());
  EXPECT_EQ(controller.errorMessage(), std::nullopt);  // cleared by beginTransition, not reset
  EXPECT_TRUE(controller.showSetupCaution());
  EXPECT_FALSE(pendingStartRevealed());
}

// Answers false as if nothing could be opened, so a test run does not bring up a settings window.
class NoUrlOpener final : public UrlOpener {
 public:
  bool openUrl(const QUrl&) override { return false; }
};

TEST_F(VPNControllerTest, ApprovalNotificationLeavesNoErrorBehind) {
  test::FakeSystemExtensionManager manager;
  NoUrlOpener opener;
  MacSystemExtensionInstaller installer(manager, opener, [] { return true; });
  // Built after the installer it listens to, so it is destroyed first.
  VPNController observing(log, &installer);
  observing.beginTransition();
  observing.showFailure(QStringLiteral("paused"));
  // The second transition removes the failure's text and brings back connecting and busy, the
  // state that the notification has to end.
  observing.beginTransition();

  // The signal is emitted by hand with no activation running, so the controller's own handler
  // accounts for the result. It takes effect at once, without a turn of the event loop.
  emit installer.needsApproval();

  EXPECT_EQ(observing.status(), Status::disconnected);
  EXPECT_FALSE(observing.isBusy());
  EXPECT_EQ(observing.errorMessage(), std::nullopt);
}

TEST_F(VPNControllerTest, ObservesOneSessionAndReadsItsStatusWhenApplying) {
  test::FakeTunnelSession first;
  test::FakeTunnelSession second;
  controller.observeStatus(&first);
  // Observing a second session replaces the first, whose report below must then have no effect.
  controller.observeStatus(&second);

  first.driveStatus(Session::connected);
  QCoreApplication::processEvents();
  EXPECT_EQ(controller.status(), Status::disconnected);

  second.driveStatus(Session::connecting);
  // Applied on a later turn of the event loop, with the status the session has by then.
  EXPECT_EQ(controller.status(), Status::disconnected);
  // Changes the status between the report and its application, without a second report. Ending at
  // connected instead of connecting shows that the status is read on applying and not carried
  // along with the report.
  second.setStatusSilently(Session::connected);
  ASSERT_TRUE(test::waitUntil([&] { return controller.status() == Status::connected; }));

  {
    // A report from a session that is gone by the time it would apply is dropped.
    auto gone = std::make_unique<test::FakeTunnelSession>();
    controller.observeStatus(gone.get());
    gone->driveStatus(Session::disconnected);
    // The session is destroyed while its report is still queued. Applying that report would mean
    // reading a dead object, so the controller has to notice that the session is gone. If the
    // report had got through, the status would be disconnected and not connected.
    gone.reset();
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(controller.status(), Status::connected);
}

TEST_F(VPNControllerTest, PublishesEachChangeOnce) {
  QSignalSpy status(&controller, &VPNController::statusChanged);
  QSignalSpy busy(&controller, &VPNController::isBusyChanged);
  QSignalSpy error(&controller, &VPNController::errorMessageChanged);
  // changed is emitted once for each property that changes, so its count is the sum over the
  // properties and one call can raise it several times.
  QSignalSpy any(&controller, &VPNController::changed);

  controller.beginTransition();
  EXPECT_EQ(status.count(), 1);
  EXPECT_EQ(busy.count(), 1);
  // There was no error before, so clearing it changes nothing and emits nothing.
  EXPECT_EQ(error.count(), 0);
  EXPECT_EQ(any.count(), 4);  // status text, action text, status, busy

  controller.applyStatus(Session::connecting);  // already shown
  EXPECT_EQ(any.count(), 4);

  // One more property changes, which takes the total from 4 to the 5 expected at the end.
  controller.setShowOnlineLimitAlert(true);
  EXPECT_EQ(controller.property("showOnlineLimitAlert").toBool(), true);
  // QML reads the status by name.
  EXPECT_EQ(controller.property("status").value<VPNConnectionStatus>(), Status::connecting);
  EXPECT_STREQ(QMetaEnum::fromType<VPNConnectionStatus>().valueToKey(
                   static_cast<int>(Status::disconnecting)),
               "disconnecting");
  EXPECT_EQ(any.count(), 5);
}

TEST_F(VPNControllerTest, TextsFollowTheInterfaceLanguageOfTheMoment) {
  setCurrentAppLanguage(AppLanguage::german);
  controller.beginTransition();
  EXPECT_EQ(controller.statusText(), localized(QStringLiteral("Connecting")));
  // Supports the line above: if the text had no German entry, both sides there could be English
  // and still be equal.
  EXPECT_NE(controller.statusText(), QStringLiteral("Connecting"));
  controller.showFailure();
  // Failure texts are never translated.
  EXPECT_EQ(controller.errorMessage(),
            QStringLiteral("Unable to activate this device. Please try again."));
}

// Two forms of the same error are kept apart. description() is a full sentence and may include
// details, while describeError() gives the type and a number for the log, so a host name in the
// details stays out of it.
TEST(VPNErrorTest, DescriptionsAndTags) {
  EXPECT_EQ(
      VPNError::dnsResolutionFailed(QStringLiteral("Name or service not known")).description(),
      QStringLiteral("DNS resolution failed: Name or service not known"));
  EXPECT_EQ(VPNError::profileNotFound().description(), QStringLiteral("VPN profile not found."));
  EXPECT_EQ(VPNError::invalidConfig().description(), QStringLiteral("VPN config is invalid."));

  const auto dns = VPNError::dnsResolutionFailed(QStringLiteral("secret.example.net"));
  EXPECT_EQ(describeError(dns), describeError(dns));
  EXPECT_FALSE(describeError(dns).contains(QStringLiteral("secret")));
  // Errors of one type have to stay distinguishable in the log, which is the job of the number
  // after the type.
  EXPECT_NE(describeError(VPNError::profileNotFound()), describeError(VPNError::invalidConfig()));
  EXPECT_EQ(describeError(VPNError::invalidConfig()), QStringLiteral("corvane::VPNError:2"));

  const TunnelConfigurationError refused(TunnelConfigurationError::Code::permissionDenied,
                                         QStringLiteral("denied by user"));
  EXPECT_EQ(describeError(refused), QStringLiteral("corvane::TunnelConfigurationError:6"));
  EXPECT_NE(describeError(CancellationError()), describeError(VPNError::profileNotFound()));
  // Codes the connect flow's failures carry, never their texts (a server's refusal names hosts).
  EXPECT_EQ(describeError(AppSessionError::server(QStringLiteral("node_gone_jp1"))),
            QStringLiteral("corvane::AppSessionError:0"));
  // HostNotFoundError has the value 3 in Qt and appears in the tag as it is, while the host named
  // in the text does not.
  EXPECT_EQ(describeError(NetworkError(QNetworkReply::HostNotFoundError,
                                       QStringLiteral("Host api.example.com not found"))),
            QStringLiteral("corvane::NetworkError:3"));
  // The error is seen here through its base class, as in a handler that catches std::exception.
  // The tag still has to name the actual type.
  const std::exception& viaBase = refused;
  EXPECT_EQ(describeError(viaBase), describeError(refused));
}

}  // namespace
}  // namespace corvane
