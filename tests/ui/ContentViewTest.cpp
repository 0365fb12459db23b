/*
 * Loads the root QML view offscreen, clicks items found by object name, and checks what is visible
 * together with the model, the preferences and the requests sent. Backend replies and stored
 * consent have to be set before show(), which builds the model, loads the view and triggers the
 * start-up work. The refresh test is the exception: it builds a screen and a model for each row,
 * because its timer interval must be set before start-up.
 */
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "l10n/Localization.h"
#include "support/QmlScreen.h"
#include "ui/ContentFixture.h"

namespace corvane {
namespace {

using test::kBootstrapPath;
using test::kFeedPath;
using test::kPlansPath;

// The root view in an offscreen popover, used as a user would.
class ContentViewTest : public test::ContentFixture {
 protected:
  // The models are exposed before the load so that the view's bindings find them when it is
  // created. The load is checked with EXPECT_TRUE because ASSERT_TRUE cannot be used in a function
  // that returns a value.
  ContentViewModel& show() {
    ContentViewModel& model = makeContent();
    QmlScreens::exposeModels(screen.engine(), screenModels());
    EXPECT_TRUE(screen.load(QUrl(QString::fromLatin1(QmlScreens::kRootViewUrl))));
    model.rootViewShown();
    screen.settle();
    return model;
  }

  // isVisible() also takes the item's parents into account. A missing item counts as not visible,
  // so a false result does not tell a hidden item from one that was never created or has another
  // name.
  bool visible(const char* name) {
    QQuickItem* item = screen.find(QString::fromLatin1(name));
    return item && item->isVisible();
  }
  // Returns an empty string for a missing item, so comparing with a non-empty text fails instead
  // of crashing.
  QString text(const char* name) {
    QQuickItem* item = screen.find(QString::fromLatin1(name));
    return item ? item->property("text").toString() : QString();
  }

  // Scrolls the consent sheet to its end, where the buttons are, once it is made (after the
  // sheet's first frame) and laid out.
  void scrollConsentToEnd() {
    // A failed assertion here ends just this helper; the calling test goes on and fails at its
    // next click.
    QQuickItem* scroll = screen.find(QStringLiteral("consentScroll"));
    ASSERT_TRUE(scroll);
    ASSERT_TRUE(test::waitUntil([&] { return screen.find(QStringLiteral("consentDecline")); }));
    screen.settle();
    // The largest scroll position is the content height less the visible height: 900 in a view of
    // 500 gives 400. Content of 300 would give -200, which the max() below turns into 0.
    const qreal end = scroll->property("contentHeight").toReal() - scroll->height();
    scroll->setProperty("contentY", std::max<qreal>(0, end));
    screen.settle();
  }

  // As a member of the derived class, it is destroyed before the fixture's own members.
  test::QmlScreen screen;
};

TEST_F(ContentViewTest, FirstStartDeletesTheLogShowsTheSheetAndSendsNothing) {
  // Written before show(), because the migration runs as part of start-up.
  log.appendDiagnostic(QStringLiteral("app: from an older version"));
  ContentViewModel& model = show();

  EXPECT_TRUE(log.readDiagnosticsLog().isEmpty());
  EXPECT_EQ(preferences.int64Value(ContentViewModel::kPrivacySchemaVersionKey), 2);
  EXPECT_TRUE(visible("consentSheet"));
  EXPECT_EQ(text("consentTitle"), QStringLiteral("Before using Corvane VPN"));
  // Without consent the periodic refresh must not start either, or it could send requests later.
  EXPECT_FALSE(model.isRefreshLoopRunning());
  // Asserts that nothing happens: a start-up request would reach the backend by then.
  screen.settle(300);
  EXPECT_TRUE(backend.requests().isEmpty());
  EXPECT_EQ(activations, 0);
}

TEST_F(ContentViewTest, EscapeDoesNotCloseTheSheetAndDeclineDoes) {
  ContentViewModel& model = show();
  ASSERT_TRUE(visible("consentSheet"));
  QTest::keyClick(&screen.view(), Qt::Key_Escape);
  screen.settle();
  EXPECT_TRUE(visible("consentSheet"));
  EXPECT_TRUE(model.showVPNDataConsent());

  // The click needs the button inside the visible part of the sheet.
  scrollConsentToEnd();
  ASSERT_TRUE(screen.click(QStringLiteral("consentDecline")));
  EXPECT_FALSE(visible("consentSheet"));
  EXPECT_FALSE(preferences.boolValue(ContentViewModel::kConsentKey).value_or(false));
}

TEST_F(ContentViewTest, WithoutConsentEveryOtherTabReturnsToHomeAndReopensTheSheet) {
  ContentViewModel& model = show();
  for (const char* tab : {"subscription", "referral", "me"}) {
    // Closes the sheet left open by show() or by the previous tab, so that its return can be put
    // down to this click.
    model.declineVPNDataConsent();
    screen.settle();
    ASSERT_FALSE(visible("consentSheet")) << tab;
    ASSERT_TRUE(screen.click(QStringLiteral("tab_") + QLatin1String(tab))) << tab;
    EXPECT_TRUE(visible("homeView")) << tab;
    // The view names are built from the tab names: "me" gives "meView". The temporary string lives
    // until the call has returned, so its pointer stays valid.
    EXPECT_FALSE(visible((std::string(tab) + "View").c_str())) << tab;
    EXPECT_TRUE(visible("consentSheet")) << tab;
  }
  model.declineVPNDataConsent();
  screen.settle();
  ASSERT_TRUE(screen.click(QStringLiteral("tab_home")));
  EXPECT_FALSE(visible("consentSheet"));
}

TEST_F(ContentViewTest, PrivacyPolicyOpensThePageAndTheSheetStays) {
  show();
  scrollConsentToEnd();
  ASSERT_TRUE(screen.click(QStringLiteral("consentPrivacyLink")));
  ASSERT_EQ(opener.opened.size(), 1);
  EXPECT_EQ(opener.opened.first().path(), QStringLiteral("/privacy.html"));
  EXPECT_TRUE(visible("consentSheet"));
  EXPECT_FALSE(preferences.boolValue(ContentViewModel::kConsentKey).value_or(false));
}

TEST_F(ContentViewTest, AcceptingStoresTheFlagAndStartsPlansBootstrapAndTheFeed) {
  // No newer release: an update prompt would take the place of the tabs checked below.
  backend.setReply(kFeedPath, test::ScriptedReply::json(200, test::feedJson(QStringLiteral("0.1"))));
  ContentViewModel& model = show();
  scrollConsentToEnd();
  ASSERT_TRUE(screen.click(QStringLiteral("consentAgree")));
  EXPECT_FALSE(visible("consentSheet"));
  // Compares the optional itself, so a missing key fails just as a stored false does.
  EXPECT_EQ(preferences.boolValue(ContentViewModel::kConsentKey), true);
  // Waiting for the feed alone is enough because start-up asks for it last; the plans, bootstrap
  // and activation counts are then read without a wait.
  ASSERT_TRUE(test::waitUntil([&] { return requestsTo(kFeedPath) == 1; }));
  EXPECT_EQ(requestsTo(kPlansPath), 1);
  EXPECT_EQ(requestsTo(kBootstrapPath), 1);
  EXPECT_EQ(activations, 1);
  EXPECT_TRUE(model.isRefreshLoopRunning());
  // With consent the other tabs open.
  ASSERT_TRUE(screen.click(QStringLiteral("tab_me")));
  EXPECT_TRUE(visible("meView"));
  EXPECT_FALSE(visible("consentSheet"));
}

TEST_F(ContentViewTest, RefreshTickBootstrapsOnlyWhenActiveSignedInAndIdle) {
  struct Row {
    const char* name;
    bool active;
    bool signedIn;
    bool authenticating;
    bool bootstraps;
  };
  // The same conditions as in the model's test, but here the real timer fires the ticks.
  const Row rows[] = {{"active signed in", true, true, false, true},
                      {"inactive", false, true, false, false},
                      {"guest", true, false, false, false},
                      {"authenticating", true, true, true, false}};
  for (const Row& row : rows) {
    acceptConsentInPreferences();
    session->clearLocalAccountState(false);
    if (row.signedIn) signIn();
    // The bootstrap answers keep the account (or its absence) as it is.
    backend.setReply(kBootstrapPath,
                     test::ScriptedReply::json(
                         200, row.signedIn ? test::signedInJson() : test::guestBootstrapJson()));
    scene.setActive(row.active);

    {
      // The inner block destroys this screen before content.reset() below, so the view is gone
      // before the model it is bound to.
      test::QmlScreen rowScreen;
      ContentViewModel& model = makeContent();
      const int finishedBefore = finishedActivations;
      // Set before rootViewShown() so that the loop already starts with the short interval and
      // several ticks fit into a test.
      model.setRefreshInterval(std::chrono::milliseconds(40));
      QmlScreens::exposeModels(rowScreen.engine(), screenModels());
      ASSERT_TRUE(rowScreen.load(QUrl(QString::fromLatin1(QmlScreens::kRootViewUrl))));
      model.rootViewShown();
      auto* refreshTimer = model.findChild<QTimer*>(QStringLiteral("refreshTimer"));
      ASSERT_NE(refreshTimer, nullptr);
      // Listens to the timer itself because a tick that is held back sends no request that could
      // be counted.
      QSignalSpy ticks(refreshTimer, &QTimer::timeout);
      // The start-up work runs first; only the ticks are counted.
      ASSERT_TRUE(test::waitUntil([&] { return finishedActivations > finishedBefore; }))
          << row.name;
      // Waits for a first tick, which shows that the loop is running before the row's sign-in is
      // held.
      ASSERT_TRUE(ticks.wait()) << row.name;
      // A second sign-in whose answer is held through the counted ticks. Started only now: held
      // through a start-up slowed by a loaded machine, it would run into the request time-out.
      if (row.authenticating) {
        backend.queueReply(test::kSignInPath, test::ScriptedReply::held(200, test::signedInJson()));
        detach(session->authenticate(QStringLiteral("alice"), QStringLiteral("pw"), true));
        ASSERT_TRUE(test::waitUntil([&] { return backend.heldCount() == 1; })) << row.name;
      }
      backend.clearRequests();
      // A tick arms the next one only once its bootstrap has ended: after three, at least two
      // ticks' requests have been answered.
      ticks.clear();
      ASSERT_TRUE(test::waitUntil([&] { return ticks.size() >= 3; })) << row.name;
      EXPECT_EQ(requestsTo(kBootstrapPath) > 0, row.bootstraps) << row.name;
      if (!row.bootstraps) {
        EXPECT_EQ(requestsTo(kBootstrapPath), 0) << row.name;
      }
    }
    // Ends the refresh loop before the held sign-in is released, so no further tick can add work
    // while the rest runs out.
    content.reset();
    backend.releaseHeld();
    ASSERT_TRUE(test::waitUntil([&] {
      return !session->isAuthenticating() && detachedWorkEnded();
    })) << row.name;
    scene.setActive(true);
  }
}

TEST_F(ContentViewTest, AlertsShowTranslatedTextsAndOkClearsTheControllersFlag) {
  acceptConsentInPreferences();
  show();
  struct Row {
    const char* alert;
    const char* title;
    std::function<void(VPNController&, bool)> raise;
    std::function<bool(const VPNController&)> flag;
  };
  const Row rows[] = {
      {"setupCautionAlert", "Caution", [](auto& v, bool on) { v.setShowSetupCaution(on); },
       [](const auto& v) { return v.showSetupCaution(); }},
      {"onlineLimitAlert", "Exceed Online Device",
       [](auto& v, bool on) { v.setShowOnlineLimitAlert(on); },
       [](const auto& v) { return v.showOnlineLimitAlert(); }},
  };
  // Changed while the view is already loaded, so the alerts must follow a switch of language at
  // run time.
  settings.setLanguage(AppLanguage::german);
  for (const Row& row : rows) {
    const std::string alert = row.alert;
    EXPECT_FALSE(visible(row.alert)) << alert;
    row.raise(*vpn, true);
    screen.settle();
    EXPECT_TRUE(visible(row.alert)) << alert;
    EXPECT_EQ(text((alert + "Title").c_str()), localized(QString::fromLatin1(row.title))) << alert;
    // A missing translation that falls back to the English key would satisfy the check above; this
    // one rejects it.
    EXPECT_NE(text((alert + "Title").c_str()), QString::fromLatin1(row.title)) << alert;
    ASSERT_TRUE(screen.click(QString::fromStdString(alert + "OK"))) << alert;
    // Reads the controller, not the view: the alert has to clear the flag at its source and not
    // just hide itself.
    EXPECT_FALSE(row.flag(*vpn)) << alert;
    EXPECT_FALSE(visible(row.alert)) << alert;
  }
}

TEST_F(ContentViewTest, SettingsButtonOpensSettingsOnEveryTabAndBackCloses) {
  // No newer release: the prompt would cover the tabs.
  backend.setReply(test::kFeedPath, test::ScriptedReply::json(200, test::feedJson("0.1")));
  acceptConsentInPreferences();
  ContentViewModel& model = show();
  for (const char* tab : {"home", "subscription", "referral", "me"}) {
    // Home is clicked as well, so all four tabs take the same path.
    ASSERT_TRUE(screen.click(QStringLiteral("tab_") + QLatin1String(tab))) << tab;
    ASSERT_TRUE(screen.click(QStringLiteral("settingsButton"))) << tab;
    EXPECT_TRUE(model.showSettings()) << tab;
    EXPECT_TRUE(visible("settingsScreen")) << tab;
    EXPECT_FALSE(visible("settingsButton")) << tab;
    ASSERT_TRUE(screen.click(QStringLiteral("backButton"))) << tab;
    EXPECT_FALSE(visible("settingsScreen")) << tab;
    // Opening and closing settings must not change the chosen tab.
    EXPECT_EQ(model.selectedTabName(), QLatin1String(tab));
  }
}

}  // namespace
}  // namespace corvane
