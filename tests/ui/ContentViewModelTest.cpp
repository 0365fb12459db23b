/*
 * Drives ContentViewModel directly, with no QML, and checks its state against what reaches the
 * preferences, the backend, the URL opener and the tunnel. Most tests walk a table and build a
 * fresh model per row with makeContent(), while the preferences, session, backend and log belong
 * to the fixture and carry over. A row therefore resets what it depends on, stores its preferences
 * before makeContent(), then acts and compares. Work started by the model runs detached, so
 * expected effects are awaited with waitUntil() and absent ones are checked after settle().
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "ui/ContentFixture.h"

namespace corvane {
namespace {

using test::kBootstrapPath;
using test::kPlansPath;
using Status = TunnelSessionStatus;

class ContentViewModelTest : public test::ContentFixture {
 protected:
  // For a test that shows that nothing happens: long enough for detached work to reach the
  // backend and come back.
  void settle(int ms = 150) { QTest::qWait(ms); }
};

TEST_F(ContentViewModelTest, PrivacyMigrationDeletesTheLogOnlyBelowTheCurrentVersion) {
  // An empty `stored` means that the key is missing, which is a case of its own beside a stored 0.
  struct Row {
    const char* name;
    std::optional<qint64> stored;
    bool deletes;
    qint64 storedAfter;
  };
  // The boundary is 2. A stored 1, or -4, is below it: the log goes and 2 is written. A stored 2
  // deletes nothing, and a stored 3 stays 3, so a higher version is never lowered.
  const Row rows[] = {{"absent", std::nullopt, true, 2},
                      {"zero", 0, true, 2},
                      {"one", 1, true, 2},
                      {"two", 2, false, 2},
                      {"three", 3, false, 3},
                      {"negative", -4, true, 2}};
  const QString key = QString::fromLatin1(ContentViewModel::kPrivacySchemaVersionKey);
  for (const Row& row : rows) {
    if (row.stored) {
      preferences.setInt64(key, *row.stored);
    } else {
      preferences.remove(key);
    }
    // The log needs a line before the migration; otherwise an empty log afterwards would not show
    // that anything was deleted.
    log.appendDiagnostic(QStringLiteral("app: old line"));
    ContentViewModel& model = makeContent();
    model.migrateDiagnosticsPrivacy();
    EXPECT_EQ(log.readDiagnosticsLog().isEmpty(), row.deletes) << row.name;
    EXPECT_EQ(preferences.int64Value(key), row.storedAfter) << row.name;
    // A second run never deletes again.
    log.appendDiagnostic(QStringLiteral("app: new line"));
    // After the first run the stored version is at least 2 in all rows, so this call takes the
    // path that keeps the log.
    model.migrateDiagnosticsPrivacy();
    EXPECT_FALSE(log.readDiagnosticsLog().isEmpty()) << row.name;
    // The log outlives the row. Removing it leaves the next row with just the lines it writes
    // itself.
    log.deleteDiagnosticsLogFile();
  }
}

TEST_F(ContentViewModelTest, WithoutConsentOnlyHomeCanBeShownAndLeavingItOpensTheSheet) {
  struct Row {
    bool consent;
    AppTab tab;
    AppTab shown;
    bool sheet;
  };
  // Without consent the three other tabs end on home with the sheet open. Choosing home itself is
  // no attempt to leave, so it must not open the sheet.
  const Row rows[] = {
      {false, AppTab::subscription, AppTab::home, true},
      {false, AppTab::referral, AppTab::home, true},
      {false, AppTab::me, AppTab::home, true},
      {false, AppTab::home, AppTab::home, false},
      {true, AppTab::subscription, AppTab::subscription, false},
      {true, AppTab::referral, AppTab::referral, false},
      {true, AppTab::me, AppTab::me, false},
  };
  for (const Row& row : rows) {
    preferences.setBool(ContentViewModel::kConsentKey, row.consent);
    ContentViewModel& model = makeContent();
    model.selectTab(row.tab);
    // Tells the rows apart in a failure message: the tab's name, then "+c" with consent or "-c"
    // without.
    const std::string name = appTabName(row.tab).toStdString() + (row.consent ? "+c" : "-c");
    EXPECT_EQ(model.selectedTab(), row.shown) << name;
    EXPECT_EQ(model.showVPNDataConsent(), row.sheet) << name;
  }
}

TEST_F(ContentViewModelTest, DecliningKeepsTheFlagFalseAndTheNextAttemptReopensTheSheet) {
  ContentViewModel& model = makeContent();
  model.selectTab(AppTab::me);
  ASSERT_TRUE(model.showVPNDataConsent());
  model.declineVPNDataConsent();
  EXPECT_FALSE(model.showVPNDataConsent());
  EXPECT_FALSE(model.hasAcceptedVPNDataConsent());
  // Accepts a missing key as well as a stored false, since both mean that there is no consent.
  EXPECT_FALSE(preferences.boolValue(ContentViewModel::kConsentKey).value_or(false));
  model.selectTab(AppTab::referral);
  EXPECT_TRUE(model.showVPNDataConsent());
  EXPECT_EQ(model.selectedTab(), AppTab::home);
  settle();
  // An empty list proves something only after the wait above; checked at once, it would pass
  // before a detached request had arrived.
  EXPECT_TRUE(backend.requests().isEmpty());
  EXPECT_EQ(activations, 0);
}

TEST_F(ContentViewModelTest, UpdatePromptConditions) {
  struct Row {
    const char* name;
    std::function<void(test::ContentFixture&, ContentViewModel&)> arrange;
    bool presented;
    // Consent is the normal case here, so the one row that tests its absence overrides the
    // default.
    bool consent = true;
  };
  // Connected allows the prompt, but connecting and disconnecting hold it back. A failure with an
  // empty text blocks it too: what counts is that a failure is set, not what it says.
  const Row rows[] = {
      {"all clear", [](auto&, auto&) {}, true},
      {"connected", [](auto& f, auto&) { f.vpn->applyStatus(Status::connected); }, true},
      {"no consent", [](auto&, auto&) {}, false, false},
      {"referral tab", [](auto&, auto& m) { m.selectTab(AppTab::referral); }, false},
      {"settings open", [](auto&, auto& m) { m.setShowSettings(true); }, false},
      {"consent sheet", [](auto&, auto& m) { m.requestVPNDataConsent(); }, false},
      {"setup caution", [](auto& f, auto&) { f.vpn->setShowSetupCaution(true); }, false},
      {"online limit", [](auto& f, auto&) { f.vpn->setShowOnlineLimitAlert(true); }, false},
      {"error message", [](auto& f, auto&) { f.vpn->showFailure(QStringLiteral("failed")); },
       false},
      {"empty error message", [](auto& f, auto&) { f.vpn->showFailure(QString()); }, false},
      {"connecting", [](auto& f, auto&) { f.vpn->applyStatus(Status::connecting); }, false},
      {"disconnecting",
       [](auto& f, auto&) {
         f.vpn->applyStatus(Status::connected);
         f.vpn->applyStatus(Status::disconnecting);
       },
       false},
  };
  for (const Row& row : rows) {
    // Status, alert flags and failure text live in the controller, so a new one keeps a row's
    // blocking state out of the next. It is replaced before makeContent() so that the row's model
    // is built with it.
    vpn = std::make_unique<VPNController>(log);
    // Clears the result of the previous row's check, so that this row's check starts without a
    // remembered time or release.
    preferences.remove(MacAppUpdateManager::kLastSuccessfulCheckKey);
    preferences.remove(MacAppUpdateManager::kCachedReleaseKey);
    preferences.setBool(ContentViewModel::kConsentKey, row.consent);
    ContentViewModel& model = makeContent();
    // The state is arranged before the check because a release that is found can bring up the
    // prompt by itself. Arranged later, a blocking state would come too late.
    row.arrange(*this, model);
    test::runSync(appUpdate->checkForUpdates());
    // Guards the rows that expect no prompt: without a release they would pass for the wrong
    // reason.
    ASSERT_TRUE(appUpdate->hasAvailableRelease()) << row.name;
    // Asks once more explicitly, so the blocked rows show that a direct request is refused as
    // well.
    model.presentAppUpdateIfPossible();
    EXPECT_EQ(model.hasPresentedAppUpdate(), row.presented) << row.name;
  }
}

TEST_F(ContentViewModelTest, HeldBackPromptAppearsWhenTheBlockingStateEnds) {
  acceptConsentInPreferences();
  ContentViewModel& model = makeContent();
  model.setShowSettings(true);
  test::runSync(appUpdate->checkForUpdates());
  EXPECT_FALSE(model.hasPresentedAppUpdate());
  // Closing settings is enough to bring up the waiting prompt; the test makes no call to present
  // it.
  model.setShowSettings(false);
  EXPECT_TRUE(model.hasPresentedAppUpdate());

  // A prompt on screen is never replaced and stays through tab and settings changes.
  model.selectTab(AppTab::me);
  // Open settings keep a new prompt from appearing, as above, but do not take away one that is
  // already shown.
  model.setShowSettings(true);
  EXPECT_TRUE(model.hasPresentedAppUpdate());
}

TEST_F(ContentViewModelTest, BothAnswersDismissTheReleaseAndOnlyUpdateOpensTheDownloadPage) {
  for (const bool update : {true, false}) {
    opener.opened.clear();
    // The first pass leaves 9.0 recorded as dismissed. Without this reset the second pass would
    // start from that answer instead of from a release that is still to be offered.
    for (const char* key :
         {MacAppUpdateManager::kLastDismissedVersionKey, MacAppUpdateManager::kLastDismissedAtKey,
          MacAppUpdateManager::kLastSuccessfulCheckKey, MacAppUpdateManager::kCachedReleaseKey}) {
      preferences.remove(QString::fromLatin1(key));
    }
    acceptConsentInPreferences();
    ContentViewModel& model = makeContent();
    test::runSync(appUpdate->checkForUpdates());
    ASSERT_TRUE(model.hasPresentedAppUpdate()) << update;
    if (update) {
      model.updateApp();
      // Must stop the test on failure, because first() on an empty list is not allowed.
      ASSERT_EQ(opener.opened.size(), 1);
      EXPECT_EQ(opener.opened.first().path(), QStringLiteral("/macos-download"));
    } else {
      model.dismissAppUpdate();
      EXPECT_TRUE(opener.opened.isEmpty());
    }
    EXPECT_FALSE(model.hasPresentedAppUpdate()) << update;
    EXPECT_FALSE(appUpdate->hasAvailableRelease()) << update;
    // Choosing to update counts as an answer just as dismissing does: both record the version.
    EXPECT_EQ(preferences.stringValue(MacAppUpdateManager::kLastDismissedVersionKey),
              QStringLiteral("9.0"))
        << update;
  }
}

TEST_F(ContentViewModelTest, PrivacyPolicyOpensTheWebPageAndLeavesTheSheetOpen) {
  ContentViewModel& model = makeContent();
  // No consent is stored, so showing the root view opens the sheet that must still be open at the
  // end.
  model.rootViewShown();
  model.openPrivacyPolicy();
  ASSERT_EQ(opener.opened.size(), 1);
  EXPECT_EQ(opener.opened.first(), QUrl(backend.baseUrl().toString() + "/privacy.html"));
  EXPECT_TRUE(model.showVPNDataConsent());
  EXPECT_FALSE(model.hasAcceptedVPNDataConsent());
}

TEST_F(ContentViewModelTest, SigningOutStopsTheTunnelWithOrWithoutConsent) {
  for (const bool consent : {false, true}) {
    // The counter belongs to the fixture and would still hold the stop of the first pass.
    tunnelStops = 0;
    preferences.setBool(ContentViewModel::kConsentKey, consent);
    makeContent();
    signIn();
    EXPECT_EQ(tunnelStops, 0) << consent;
    session->clearLocalAccountState(false);
    // The stop follows the sign-out on a later turn, so it is awaited rather than read at once.
    EXPECT_TRUE(test::waitUntil([&] { return tunnelStops == 1; })) << consent;
    // Further changes while signed out do not stop it again.
    session->resetReferralState();
    session->clearLocalAccountState(false);
    settle(20);
    // The stop belongs to the change from signed in to signed out. Clearing an account that is
    // already gone is no such change, so the count stays at 1.
    EXPECT_EQ(tunnelStops, 1) << consent;
  }
}

TEST_F(ContentViewModelTest, BecomingActiveAndDisconnectingRefreshOnlyWithConsent) {
  struct Row {
    const char* name;
    bool consent;
    std::function<void(test::ContentFixture&)> act;
    QStringList expected;
  };
  const Row rows[] = {
      {"active",
       true,
       [](auto& f) {
         f.scene.setActive(false);
         f.scene.setActive(true);
       },
       // The feed was read at start-up: the check does not read it twice in one launch.
       {kPlansPath, kBootstrapPath}},
      {"inactive", true, [](auto& f) { f.scene.setActive(false); }, {}},
      {"active without consent",
       false,
       [](auto& f) {
         // Going inactive first makes the next call a real change to active.
         f.scene.setActive(false);
         f.scene.setActive(true);
       },
       {}},
      {"disconnected",
       true,
       [](auto& f) {
         f.vpn->applyStatus(Status::connected);
         f.vpn->applyStatus(Status::disconnected);
       },
       {kBootstrapPath}},
      {"connected", true, [](auto& f) { f.vpn->applyStatus(Status::connected); }, {}},
      {"disconnected without consent",
       false,
       [](auto& f) {
         f.vpn->applyStatus(Status::connected);
         f.vpn->applyStatus(Status::disconnected);
       },
       {}},
  };
  for (const Row& row : rows) {
    vpn = std::make_unique<VPNController>(log);
    preferences.setBool(ContentViewModel::kConsentKey, row.consent);
    // Serves twice: it removes the time of the previous row's check, and the key's return tells
    // the wait below that this row's start-up check has succeeded.
    preferences.remove(MacAppUpdateManager::kLastSuccessfulCheckKey);
    // The counter grows across rows, so the wait compares it with its value before this start-up
    // instead of with a fixed number.
    const int activationsBefore = finishedActivations;
    makeContent().rootViewShown();
    // With consent the start-up activates and reads the update feed; both must be over before
    // the requests of the step itself are counted.
    if (row.consent) {
      ASSERT_TRUE(test::waitUntil([&] {
        return finishedActivations > activationsBefore &&
               preferences.contains(MacAppUpdateManager::kLastSuccessfulCheckKey);
      })) << row.name;
    }
    backend.clearRequests();
    row.act(*this);
    // For rows that expect nothing this holds at once, and the settle() below does the real work.
    ASSERT_TRUE(test::waitUntil([&] { return paths().size() >= row.expected.size(); }))
        << row.name;
    // Long enough for a request the step should not send to show up.
    settle(300);
    // Compares the whole list, so an extra, missing or reordered request fails: on becoming
    // active, plans must come before bootstrap.
    EXPECT_EQ(paths(), row.expected) << row.name;
  }
}

TEST_F(ContentViewModelTest, RefreshTickBootstrapsOnlyWhenActiveSignedInAndIdle) {
  struct Row {
    bool active;
    bool signedIn;
    bool authenticating;
    bool bootstraps;
  };
  // The first row meets all three conditions, and each later row breaks exactly one of them.
  const Row rows[] = {{true, true, false, true},
                      {false, true, false, false},
                      {true, false, false, false},
                      {true, true, true, false}};
  for (const Row& row : rows) {
    // Drops the account of the previous row, so that the guest row really starts as a guest.
    session->clearLocalAccountState(false);
    acceptConsentInPreferences();
    ContentViewModel& model = makeContent();
    if (row.signedIn) signIn();
    if (row.authenticating) {
      // A second sign-in whose answer is held: the account stays while the operation runs.
      backend.queueReply(test::kSignInPath, test::ScriptedReply::held(200, test::signedInJson()));
      // Detached because the answer is held: waiting for the operation here would block before the
      // tick could be tried.
      detach(session->authenticate(QStringLiteral("alice"), QStringLiteral("pw"), true));
      // A held request shows that the sign-in has reached the backend and is still running.
      ASSERT_TRUE(test::waitUntil([&] { return backend.heldCount() == 1; }));
      ASSERT_TRUE(session->isSignedIn());
    }
    scene.setActive(row.active);
    // Removes the requests made by signing in, so that the count below belongs to the tick.
    backend.clearRequests();
    const std::string name = std::to_string(row.active) + std::to_string(row.signedIn) +
                             std::to_string(row.authenticating);
    if (row.authenticating) {
      EXPECT_TRUE(session->isAuthenticating()) << name;
    }
    // Runs the tick to its end, so a bootstrap it sends is already recorded when the count is
    // read.
    test::runSync(model.refreshTick());
    EXPECT_EQ(requestsTo(kBootstrapPath) > 0, row.bootstraps) << name;
    backend.releaseHeld();
    // The released sign-in goes on to load the devices and the referral overview; they run out
    // before the next row (or the end of the test) starts.
    ASSERT_TRUE(test::waitUntil([&] {
      return !session->isAuthenticating() && detachedWorkEnded();
    })) << name;
    // The scene is shared by the rows, so the inactive one must not leave it inactive.
    scene.setActive(true);
  }
}

TEST_F(ContentViewModelTest, AlertFlagsAreTheControllersBothWays) {
  ContentViewModel& model = makeContent();
  QSignalSpy caution(&model, &ContentViewModel::showSetupCautionChanged);
  QSignalSpy limit(&model, &ContentViewModel::showOnlineLimitAlertChanged);
  vpn->setShowSetupCaution(true);
  vpn->setShowOnlineLimitAlert(true);
  EXPECT_TRUE(model.showSetupCaution());
  EXPECT_TRUE(model.showOnlineLimitAlert());
  model.setShowSetupCaution(false);
  model.setShowOnlineLimitAlert(false);
  EXPECT_FALSE(vpn->showSetupCaution());
  EXPECT_FALSE(vpn->showOnlineLimitAlert());
  // Two changes are expected per flag: one when the controller raises it and one when the model
  // clears it. The model thus reports changes made on either side.
  EXPECT_EQ(caution.size(), 2);
  EXPECT_EQ(limit.size(), 2);
}

}  // namespace
}  // namespace corvane
