/*
 * Drives the root app state against a harness that records backend requests, tunnel steps and
 * route probes. Activation first restores the selection of the saved profile, then loads plans,
 * bootstrap and nodes side by side, and in automatic mode prepares the best route. The connect
 * button passes through consent, plan, extension and device checks before it connects, and each
 * row of its table stops at one of these points or reaches the end. States made by one harness
 * share its stored data, so making a second state plays a relaunch. The current language is
 * process-wide and has to be put back after a change.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "app/AppSettings.h"
#include "app/ConnectionPreparationCoordinator.h"
#include "app/MacAppState.h"
#include "l10n/AppLanguage.h"
#include "l10n/Localization.h"
#include "routes/RouteList.h"
#include "routes/RouteStore.h"
#include "session/AppSession.h"
#include "support/AppStateHarness.h"
#include "support/RunSync.h"
#include "tunnel/VPNController.h"

using namespace std::chrono_literals;

namespace corvane {
namespace {

const QString kPlans = QStringLiteral("/v1/plans");
const QString kBootstrap = QStringLiteral("/v1/device/bootstrap");
const QString kNodes = QStringLiteral("/v1/nodes");

class MacAppStateTest : public ::testing::Test {
 protected:
  void SetUp() override { setCurrentAppLanguage(AppLanguage::english); }
  test::AppStateHarness harness_;
};

TEST_F(MacAppStateTest, CreatingItSendsNothingAndForwardsEveryModelsChanges) {
  auto state = harness_.makeState();
  // Attached after construction, so the counts below come from the models' later changes alone.
  QSignalSpy changed(state.get(), &MacAppState::changed);
  EXPECT_TRUE(harness_.backend.requests().isEmpty());
  EXPECT_TRUE(harness_.flows->calls.isEmpty());

  state->vpn().showFailure(QStringLiteral("x"));
  // One action may signal more than once, so each step is compared with the count before it rather
  // than with a fixed number.
  const auto afterVpn = changed.count();
  EXPECT_GT(afterVpn, 0);
  state->routeStore().setSelectionMode(RouteSelectionMode::manual);
  const auto afterRoutes = changed.count();
  EXPECT_GT(afterRoutes, afterVpn);
  state->appSettings().setLanguage(AppLanguage::german);
  const auto afterSettings = changed.count();
  EXPECT_GT(afterSettings, afterRoutes);
  // Clearing and bootstrapping are judged together: the final count shows that the session's
  // changes are forwarded, not which of the two calls caused them.
  state->appSession().clearLocalAccountState(false);
  test::runSync(state->appSession().bootstrapDevice());
  EXPECT_GT(changed.count(), afterSettings);
  // Puts English back, as the language does not go away with the state.
  setCurrentAppLanguage(AppLanguage::english);
}

TEST_F(MacAppStateTest, ActivationWithoutConsentDoesNothing) {
  auto state = harness_.makeState();
  test::runSync(state->activateIfNeeded());
  test::runSync(state->toggleConnection());
  // Asserts that nothing happens: long enough for a request or a tunnel step to show up.
  QTest::qWait(50);
  EXPECT_TRUE(harness_.backend.requests().isEmpty());
  EXPECT_TRUE(harness_.flows->calls.isEmpty());
  // The refusal is silent: no status change and no message for the user.
  EXPECT_EQ(state->vpn().status(), VPNConnectionStatus::disconnected);
  EXPECT_FALSE(state->vpn().hasErrorMessage());
}

TEST_F(MacAppStateTest, ActivationRunsTheThreeLoadsAtOnceAndRefreshesNodesOncePerLaunch) {
  harness_.giveConsent();
  // No route is named, only a mode, so the manual mode seen later can be told apart from the
  // automatic one a state uses without a saved profile.
  harness_.flows->savedSelection = SavedProfileSelection{std::nullopt, RouteSelectionMode::manual};
  harness_.holdAnswers = true;
  auto state = harness_.makeState();

  bool done = false;
  // The lambda object is a temporary that is gone after this statement, while the coroutine is
  // still suspended. Captures would dangle; the two pointers are parameters and live in the
  // coroutine's frame.
  auto run = [](MacAppState* s, bool* finished) -> QCoro::Task<void> {
    co_await s->activateIfNeeded();
    *finished = true;
  }(state.get(), &done);

  // All three are in flight before any is answered.
  ASSERT_TRUE(test::waitUntil([&] { return harness_.backend.heldCount() == 3; }))
      << harness_.backend.heldCount();
  // Three held requests could also be three of a kind, so each path is counted by itself.
  EXPECT_EQ(harness_.requestCount(kPlans), 1);
  EXPECT_EQ(harness_.requestCount(kBootstrap), 1);
  EXPECT_EQ(harness_.requestCount(kNodes), 1);
  EXPECT_TRUE(state->isActivating());
  EXPECT_EQ(harness_.flows->calls, QStringList{QStringLiteral("load")});
  // The saved profile's mode was restored before the loads began.
  EXPECT_EQ(state->routeStore().selectionMode(), RouteSelectionMode::manual);

  // A second activation while the first runs returns at once.
  test::runSync(state->activateIfNeeded());
  // The second call must neither load the profile again nor clear the flag that belongs to the
  // first.
  EXPECT_TRUE(state->isActivating());
  EXPECT_EQ(harness_.flows->calls.size(), 1);

  // Turned off first, so that requests sent after the release are answered directly.
  harness_.holdAnswers = false;
  harness_.backend.releaseHeld();
  ASSERT_TRUE(test::waitUntil([&] { return done; }));
  EXPECT_FALSE(state->isActivating());
  EXPECT_TRUE(state->appSession().didActivateThisLaunch());
  EXPECT_FALSE(state->routeStore().routes().isEmpty());

  // Again after the end: plans again, no bootstrap (done this launch), no second node refresh.
  test::runSync(state->activateIfNeeded());
  // Counts run over the whole test: the second full activation adds one plans request, while
  // bootstrap and nodes stay at the one from the first.
  EXPECT_EQ(harness_.requestCount(kPlans), 2);
  EXPECT_EQ(harness_.requestCount(kBootstrap), 1);
  EXPECT_EQ(harness_.requestCount(kNodes), 1);
}

TEST_F(MacAppStateTest, ActivationInAutomaticModePreparesTheBestRoute) {
  harness_.giveConsent();
  auto state = harness_.makeState();
  // Preparation is awaited inside activation, so the flag and the probes can be checked as soon as
  // this returns.
  test::runSync(state->activateIfNeeded());
  EXPECT_EQ(harness_.requestCount(kNodes), 1);
  EXPECT_TRUE(state->connectionPreparation().didPrepareAutoBest());
  EXPECT_FALSE(harness_.measurer->directProbes.isEmpty());
}

// A relaunch while an earlier run's tunnel is up: the route shown, and the one kept for the next
// connection, is the route of the running profile, even where a speed test would pick another.
TEST_F(MacAppStateTest, ActivationOverARunningTunnelKeepsTheRouteOfItsProfile) {
  // One relaunch: the mode saved with the profile, the tunnel found at start, and the node that
  // has to be shown afterwards.
  struct Row {
    const char* name;
    RouteSelectionMode mode;
    TunnelSessionStatus tunnel;
    const char* expectedNode;
  };
  // The saved profile names de1 in all rows. Only without a tunnel may the speed test replace it,
  // which gives jp1.
  const Row rows[] = {
      {"automatic, connected", RouteSelectionMode::automatic, TunnelSessionStatus::connected,
       "de1"},
      {"automatic, connecting", RouteSelectionMode::automatic, TunnelSessionStatus::connecting,
       "de1"},
      {"manual, connected", RouteSelectionMode::manual, TunnelSessionStatus::connected, "de1"},
      {"automatic, no tunnel: the fastest route", RouteSelectionMode::automatic,
       TunnelSessionStatus::disconnected, "jp1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A harness of its own per row keeps stored selections and probe results of one row out of the
    // next.
    test::AppStateHarness harness;
    harness.giveConsent();
    harness.measurer->directAnswer = [](const VPNRoute& route) {
      // jp1 answers with 20 and the other nodes with 60, so a speed test picks jp1. A de1 on
      // screen can then not be the result of measuring.
      return std::optional<qint64>(route.nodeID == QLatin1String("jp1") ? 20 : 60);
    };
    // Zero stands for "not found"; the assertion after the loop stops the test before a missing
    // route is saved as the profile's.
    qint64 frankfurt = 0;
    {
      // The earlier run: routes loaded and measured, then a connection to Frankfurt.
      auto first = harness.makeState();
      test::runSync(first->activateIfNeeded());
      for (const VPNRoute& route : first->routeStore().routes()) {
        if (route.nodeID == QLatin1String("de1")) frankfurt = route.id;
      }
      ASSERT_NE(frankfurt, 0);
    }
    // Long enough later for the speed-test gate to let a new test begin.
    harness.clock->advance(std::chrono::hours(1));
    // Set after the earlier run has ended, so that run activates without a saved profile and only
    // the relaunch sees one.
    harness.flows->savedSelection = SavedProfileSelection{frankfurt, row.mode};
    harness.flows->savedTunnelStatus = row.tunnel;

    auto state = harness.makeState();
    test::runSync(state->activateIfNeeded());
    const VPNRoute shown = state->routeStore().selectedRoute();
    // A route may have no node ID. It is compared as empty text, so a missing ID fails with a
    // readable message.
    EXPECT_EQ(shown.nodeID.value_or(QString()).toStdString(), row.expectedNode);
    EXPECT_EQ(state->routeStore().selectionMode(), row.mode);
    // The stored selection names it too.
    EXPECT_EQ(harness.makeState()->routeStore().selectedRouteID(), shown.id);
  }
}

// The connect button, one row per situation.
TEST_F(MacAppStateTest, ToggleTable) {
  // idle is the state as made, busy a transition already begun, and connected a tunnel reported as
  // up before the button is pressed.
  enum class Start { idle, busy, connected };
  struct Row {
    const char* name;
    bool consent;
    Start start;
    qint64 freeRemainingMB;    // <= 0: plan used up
    const char* deviceStatus;  // "blocked": this device may not use the VPN
    bool bootstrapFails;       // the extra bootstrap answers with an error
    bool activationSucceeds;
    RouteSelectionMode mode;
    AppLanguage language;
    QStringList calls;             // tunnel steps asked for
    int extraBootstraps;           // bootstraps sent by the toggle
    std::optional<QString> error;  // the controller's error message afterwards
    bool preparedAutoBest;
  };
  // Fetched under German and switched back at once. The error is expected in the language current
  // at the time of the toggle, not in that of the table.
  const QString upgradeDe = [] {
    setCurrentAppLanguage(AppLanguage::german);
    const QString text = localized(QStringLiteral("Upgrade your plan"));
    setCurrentAppLanguage(AppLanguage::english);
    return text;
  }();
  // If the translation were missing, the lookup would return the English key and the row could not
  // tell the languages apart.
  ASSERT_NE(upgradeDe, QStringLiteral("Upgrade your plan"));
  const auto M = RouteSelectionMode::manual;
  const auto A = RouteSelectionMode::automatic;
  const auto en = AppLanguage::english;
  // The tunnel steps show how far a toggle came. A used-up plan stops it before "activate"; a
  // refused extension stops it after that step without a new bootstrap; a blocked device costs one
  // extra bootstrap and still ends without "connect". Disconnecting skips these checks, so it
  // works with 0 MB left.
  const Row rows[] = {
      {"no consent", false, Start::idle, 500, "active", false, true, M, en, {}, 0, {}, false},
      {"busy", true, Start::busy, 500, "active", false, true, M, en, {}, 0, {}, false},
      {"connected disconnects even with the plan used up",
       true,
       Start::connected,
       0,
       "active",
       false,
       true,
       M,
       en,
       {"disconnect"},
       0,
       {},
       false},
      {"plan used up",
       true,
       Start::idle,
       0,
       "active",
       false,
       true,
       M,
       AppLanguage::german,
       {},
       0,
       upgradeDe,
       false},
      {"extension refused",
       true,
       Start::idle,
       500,
       "active",
       false,
       false,
       M,
       en,
       {"activate"},
       0,
       QStringLiteral("Unable to activate this device. Please try again."),
       false},
      {"refused device, bootstrap error",
       true,
       Start::idle,
       500,
       "blocked",
       true,
       true,
       M,
       en,
       {"activate"},
       1,
       QStringLiteral("x"),
       false},
      {"refused device, no bootstrap error",
       true,
       Start::idle,
       500,
       "blocked",
       false,
       true,
       M,
       en,
       {"activate"},
       1,
       QStringLiteral("Unable to activate this device. Please try again."),
       false},
      {"manual connects without preparing",
       true,
       Start::idle,
       500,
       "active",
       false,
       true,
       M,
       en,
       {"activate", "connect"},
       0,
       {},
       false},
      {"automatic awaits the preparation",
       true,
       Start::idle,
       500,
       "active",
       false,
       true,
       A,
       en,
       {"activate", "connect"},
       0,
       {},
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test::AppStateHarness harness;
    harness.giveConsent(row.consent);
    // These have to be in place before the bootstrap below, whose answer the toggle then relies
    // on.
    harness.freeRemainingMB = row.freeRemainingMB;
    harness.deviceStatus = QString::fromLatin1(row.deviceStatus);
    harness.flows->activationSucceeds = row.activationSucceeds;
    auto state = harness.makeState();
    // The held bootstrap answer, as after start-up.
    test::runSync(state->appSession().bootstrapDevice());
    // Set after the first bootstrap, so the failure meets only the extra one sent by the toggle.
    if (row.bootstrapFails)
      harness.bootstrapFailure = std::pair(403, QStringLiteral("device_blocked"));
    // Manual rows are given routes to choose from. The automatic row starts with an empty store,
    // so its connection depends on the preparation fetching them.
    if (row.mode == M) {
      state->routeStore().applyRefreshedRoutes(
          test::runSync(RouteList::refreshedRoutes(&state->appSession())));
    }
    state->routeStore().setSelectionMode(row.mode);
    if (row.start == Start::busy) state->vpn().beginTransition();
    if (row.start == Start::connected) state->vpn().applyStatus(TunnelSessionStatus::connected);
    const auto statusBefore = state->vpn().status();
    bool preparedBeforeConnect = false;
    // Reads the flag at the moment of connecting. Looking only after the toggle would also accept
    // a preparation that finished too late to choose the route.
    harness.flows->onConnect = [&] {
      preparedBeforeConnect = state->connectionPreparation().didPrepareAutoBest();
    };
    // Switched last, so that the set-up runs in English and only the toggle sees the row's
    // language.
    setCurrentAppLanguage(row.language);
    // The start-up bootstrap is already counted, so the row's number is checked as a difference.
    const auto bootstrapsBefore = harness.requestCount(kBootstrap);

    test::runSync(state->toggleConnection());

    QStringList expectedCalls;
    for (const QString& call : row.calls) expectedCalls.append(call);
    EXPECT_EQ(harness.flows->calls, expectedCalls);
    EXPECT_EQ(harness.requestCount(kBootstrap) - bootstrapsBefore, row.extraBootstraps);
    std::optional<QString> expectedError = row.error;
    // After a failed bootstrap the controller has to show the session's own error, so the text in
    // that row is not compared. The check below keeps two absent errors from passing as equal.
    if (row.bootstrapFails) expectedError = state->appSession().bootstrapError();
    if (row.bootstrapFails) EXPECT_TRUE(expectedError.has_value());
    EXPECT_EQ(state->vpn().errorMessage(), expectedError)
        << state->vpn().errorMessageText().toStdString();
    if (!row.consent || row.start == Start::busy) EXPECT_EQ(state->vpn().status(), statusBefore);
    if (row.start == Start::connected) {
      EXPECT_EQ(state->vpn().status(), VPNConnectionStatus::disconnecting);
    }
    if (expectedCalls.contains(QStringLiteral("connect"))) {
      // Ends the test here if no connection was recorded, before element 0 is read.
      ASSERT_EQ(harness.flows->connects.size(), 1);
      EXPECT_EQ(harness.flows->connects[0].mode, state->routeStore().selectionMode());
      EXPECT_TRUE(harness.flows->connects[0].route.nodeID.has_value());
      EXPECT_EQ(preparedBeforeConnect, row.preparedAutoBest);
    }
    // Checked for rows that never connect as well: a toggle that stops early must not have
    // prepared anything.
    EXPECT_EQ(state->connectionPreparation().didPrepareAutoBest(), row.preparedAutoBest);
    setCurrentAppLanguage(AppLanguage::english);
  }
}

}  // namespace
}  // namespace corvane
