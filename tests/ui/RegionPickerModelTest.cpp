/*
 * Checks the picker's model without any QML: a test sets up the shared home models, then reads the
 * model's sections, messages and flags or calls its tap methods. The first three tests cover what
 * the picker shows, the others what a choice sets off. A refused tap must leave status, selection
 * and tunnel alone. An accepted one has the controller connecting and the picker asking to close
 * before the tap returns, while the tunnel steps come later, so tests check the first part at once
 * and wait for the recorded tunnel calls.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "app/Palette.h"
#include "support/HomeTestModels.h"
#include "support/RunSync.h"
#include "ui/home/RegionPickerModel.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::makeRoute;
using test::makeRoutes;
using test::R;

// Compared as a whole message: an accepted manual choice logs it first, and a refused choice must
// not log it at all.
const QString kReconnectLine = QStringLiteral("app: reconnect requested routeSelected=true");

class RegionPickerModelTest : public ::testing::Test {
 protected:
  // Consent is given up front because a tap without it only asks for consent. A test of the
  // refusal itself needs a picker of its own with consent switched off.
  RegionPickerModelTest() {
    model.setHasAcceptedVPNDataConsent(true);
    QObject::connect(&model, &RegionPickerModel::requestVPNDataConsent,
                     [this] { ++consentRequests; });
    QObject::connect(&model, &RegionPickerModel::dismissRequested, [this] { ++dismissals; });
    QObject::connect(&model, &RegionPickerModel::upgradeTapped, [this] { ++upgrades; });
  }

  // Every route of the listing with its row state, in display order.
  QMap<qint64, RegionPickerModel::Row> rowsByID() const {
    // The map sorts by id, so its keys can be compared with those of an expected table whatever
    // order the sections list the routes in.
    QMap<qint64, RegionPickerModel::Row> rows;
    for (const auto& section : model.sections()) {
      for (const auto& row : section.rows) rows.insert(row.route.id, row);
    }
    return rows;
  }

  // Must stay above the model, which is built from parts of it: members are built in this order
  // and destroyed in reverse, so the model goes first.
  test::HomeModels m;
  RegionPickerModel model{m.vpn, *m.routes, m.account.rights(), m.log, m.tunnel.actions()};
  int consentRequests = 0;
  int dismissals = 0;
  int upgrades = 0;
};

TEST_F(RegionPickerModelTest, RowStates) {
  // 2 and 3 share a group: only the representative (lower latency) is listed.
  m.routes->applyRefreshedRoutes(makeRoutes({
      R{.id = 2, .latency = 40, .group = "free:de"},
      R{.id = 3, .latency = 90, .group = "free:de"},
      R{.id = 4, .latency = 60, .tier = "pro", .country = "JP"},
      R{.id = 5, .tier = "pro", .node = false, .country = "US"},
      R{.id = 6, .latency = 30, .country = "US"},
  }));
  // The tables below fill these by position. Route 5 without pro access is {false, true, true,
  // false}: locked and unavailable at once, hence not enabled.
  struct Expect {
    bool selected, locked, unavailable, enabled;
  };
  struct Row {
    const char* name;
    RouteSelectionMode mode;
    qint64 selectedID;
    bool pro;
    bool canUse;
    QMap<qint64, Expect> rows;
  };
  const Row rows[] = {
      {"automatic: no row checked; pro locked without access",
       RouteSelectionMode::automatic,
       6,
       false,
       true,
       {{2, {false, false, false, true}},
        {4, {false, true, false, false}},
        {5, {false, true, true, false}},
        {6, {false, false, false, true}}}},
      {"manual on a group member marks its representative",
       RouteSelectionMode::manual,
       3,
       false,
       true,
       {{2, {true, false, false, true}},
        {4, {false, true, false, false}},
        {5, {false, true, true, false}},
        {6, {false, false, false, true}}}},
      {"pro access unlocks pro rows; the placeholder stays unavailable",
       RouteSelectionMode::manual,
       4,
       true,
       true,
       {{2, {false, false, false, true}},
        {4, {true, false, false, true}},
        {5, {false, false, true, false}},
        {6, {false, false, false, true}}}},
      {"device not allowed: nothing enabled",
       RouteSelectionMode::manual,
       6,
       true,
       false,
       {{2, {false, false, false, false}},
        {4, {false, false, false, false}},
        {5, {false, false, true, false}},
        {6, {true, false, false, false}}}},
  };
  // The same model serves all four cases, so its sections must follow changes in the store and the
  // account without being rebuilt.
  for (const Row& row : rows) {
    m.routes->setSelectionMode(row.mode);
    m.routes->setSelectedRouteID(row.selectedID);
    // Cleared after the id is set, so in the second case the id 3 alone has to lead to the checked
    // row 2, the listed member of its group.
    m.routes->setSelectedRouteGroupKey(std::nullopt);
    m.account.hasProAccess = row.pro;
    m.account.canUseVPN = row.canUse;
    const auto listed = rowsByID();
    // Comparing the whole key list also proves that nothing extra is listed: route 3 must be
    // absent in each case.
    EXPECT_EQ(listed.keys(), row.rows.keys()) << row.name;
    for (auto it = row.rows.begin(); it != row.rows.end(); ++it) {
      // A missing id yields a default row instead of stopping the loop, and the key check above
      // has already reported it.
      const auto& got = listed.value(it.key());
      const std::string where = std::string(row.name) + " route " + std::to_string(it.key());
      EXPECT_EQ(got.isSelected, it->selected) << where;
      EXPECT_EQ(got.isLocked, it->locked) << where;
      EXPECT_EQ(got.isUnavailable, it->unavailable) << where;
      EXPECT_EQ(got.isEnabled, it->enabled) << where;
    }
    EXPECT_EQ(model.isAutoSelected(), row.mode == RouteSelectionMode::automatic) << row.name;
  }
  // The placeholder shows "Timeout" in deep red.
  const QVariantList sections = model.sectionsForQml();
  // Without this flag the loop would pass silently if route 5 were not in the QML listing.
  bool foundPlaceholder = false;
  for (const QVariant& section : sections) {
    for (const QVariant& value : section.toMap().value(QStringLiteral("rows")).toList()) {
      const QVariantMap row = value.toMap();
      if (row.value(QStringLiteral("id")).toString() != QStringLiteral("5")) continue;
      foundPlaceholder = true;
      EXPECT_EQ(row.value(QStringLiteral("latencyText")).toString(), QStringLiteral("Timeout"));
      EXPECT_EQ(row.value(QStringLiteral("latencyColor")).value<QColor>(), paletteDeepRed());
      EXPECT_EQ(row.value(QStringLiteral("tierText")).toString(), QStringLiteral("Pro"));
    }
  }
  EXPECT_TRUE(foundPlaceholder);
}

// The first case sets both conditions at once: the plan is used up and a message is present. The
// card must win and the message come back empty, so the two are not shown together.
TEST_F(RegionPickerModelTest, CardOrAccessMessage) {
  struct Row {
    const char* name;
    bool exhausted;
    std::optional<QString> message;
    bool card;
    QString shown;
  };
  const Row rows[] = {
      {"used up: the card replaces the message", true, QStringLiteral("Upgrade your plan"), true,
       QString()},
      {"blocked: the message", false, QStringLiteral("Device blocked"), false,
       QStringLiteral("Device blocked")},
      {"neither", false, std::nullopt, false, QString()},
  };
  for (const Row& row : rows) {
    m.account.planExhausted = row.exhausted;
    m.account.accessBlockMessage = row.message;
    EXPECT_EQ(model.showDataExhaustedCard(), row.card) << row.name;
    EXPECT_EQ(model.accessMessage(), row.shown) << row.name;
  }
  // Both signals are counted right after the call, so they have to be emitted before it returns,
  // once each.
  model.upgradeChosen();
  EXPECT_EQ(dismissals, 1);
  EXPECT_EQ(upgrades, 1);
}

// The countdown starts at 17 s after a relaunch with the value 3, and moving the test clock on by
// those 17 s must empty the text and enable the button.
TEST_F(RegionPickerModelTest, SpeedTestCountdownAndEnabledState) {
  m.relaunchWithSpeedTestCompleted(3);
  // Built after the relaunch so that it binds the store m.routes holds now; the fixture's model
  // was bound before it.
  RegionPickerModel picker{m.vpn, *m.routes, m.account.rights(), m.log, m.tunnel.actions()};
  EXPECT_EQ(picker.speedTestCountdown(), QStringLiteral("17s"));
  EXPECT_FALSE(picker.isSpeedTestEnabled());
  picker.speedTestTapped();
  EXPECT_FALSE(m.routes->isTestingLatency()) << "a refused test starts nothing";
  m.clock.advance(17s);
  // The clock jumps at once, but the store may need the event loop to notice, so this waits up to
  // 3 s of real time.
  ASSERT_TRUE(test::waitUntil([&] { return m.routes->speedTestCooldownRemaining() == 0; }, 3s));
  EXPECT_EQ(picker.speedTestCountdown(), QString());
  EXPECT_TRUE(picker.isSpeedTestEnabled());
}

// Each case breaks one condition and keeps the others satisfied, so a failure points to the check
// that let the tap through. Consent, busy and device refusals are tried on a route and on the
// automatic row, as these enter through different methods.
TEST_F(RegionPickerModelTest, RefusedChoicesChangeNothing) {
  m.routes->applyRefreshedRoutes(makeRoutes({
      R{.id = 2, .latency = 40},
      R{.id = 4, .latency = 60, .tier = "pro", .country = "JP"},
      R{.id = 5, .node = false, .country = "US"},
  }));
  struct Row {
    const char* name;
    bool consent;
    bool busy;
    bool canUse;
    const char* routeID;  // null: the automatic row
    // Only missing consent makes the picker ask for it; the other seven cases expect 0 requests.
    int consentRequests;
  };
  const Row rows[] = {
      {"no consent (route)", false, false, true, "2", 1},
      {"no consent (auto)", false, false, true, nullptr, 1},
      {"busy (route)", true, true, true, "2", 0},
      {"busy (auto)", true, true, true, nullptr, 0},
      {"device not allowed (route)", true, false, false, "2", 0},
      {"device not allowed (auto)", true, false, false, nullptr, 0},
      {"locked", true, false, true, "4", 0},
      {"placeholder", true, false, true, "5", 0},
      {"unknown route", true, false, true, "99", 0},
  };
  for (const Row& row : rows) {
    // Fresh models for each case keep a busy controller or a stored choice from leaking into the
    // next one. The fixture's own models only supply the listing.
    test::HomeModels models;
    models.routes->applyRefreshedRoutes(m.routes->routes());
    RegionPickerModel picker{models.vpn, *models.routes, models.account.rights(), models.log,
                             models.tunnel.actions()};
    int consent = 0;
    int dismissed = 0;
    QObject::connect(&picker, &RegionPickerModel::requestVPNDataConsent, [&] { ++consent; });
    QObject::connect(&picker, &RegionPickerModel::dismissRequested, [&] { ++dismissed; });
    picker.setHasAcceptedVPNDataConsent(row.consent);
    models.account.canUseVPN = row.canUse;
    if (row.busy) models.vpn.beginTransition();
    // Taken after beginTransition(), so that a status change made by the setup is not mistaken for
    // an effect of the tap.
    const auto statusBefore = models.vpn.status();
    if (row.routeID) {
      picker.routeTapped(QLatin1String(row.routeID));
    } else {
      picker.autoTapped();
    }
    // Asserts that nothing happens: a tunnel step or a selection would show up by then.
    QTest::qWait(20);
    EXPECT_EQ(consent, row.consentRequests) << row.name;
    EXPECT_EQ(dismissed, 0) << row.name;
    EXPECT_EQ(models.vpn.status(), statusBefore) << row.name;
    // A new store starts in automatic mode, so a route choice that slipped through would show up
    // here as manual.
    EXPECT_EQ(models.routes->selectionMode(), RouteSelectionMode::automatic) << row.name;
    EXPECT_TRUE(models.tunnel.calls.isEmpty()) << row.name;
    EXPECT_FALSE(models.logMessages().contains(kReconnectLine)) << row.name;
  }
}

TEST_F(RegionPickerModelTest, ManualChoiceWhileDisconnectedActivatesThenConnects) {
  m.routes->applyRefreshedRoutes(makeRoutes({R{.id = 2, .latency = 40, .group = "g2"}}));
  // What the picker leaves behind as it closes, before the reconnect runs.
  std::optional<RouteSelectionMode> modeAtDismiss;
  // Starts empty so that the check below also fails if dismissRequested never arrives.
  std::optional<VPNConnectionStatus> statusAtDismiss;
  bool busyAtDismiss = false;
  QObject::connect(&model, &RegionPickerModel::dismissRequested, [&] {
    modeAtDismiss = m.routes->selectionMode();
    statusAtDismiss = m.vpn.status();
    busyAtDismiss = m.vpn.isBusy();
  });
  // The checks up to the dismissal count run without waiting: the choice must be stored and the
  // controller busy by the time this call returns.
  model.routeTapped(QStringLiteral("2"));
  EXPECT_EQ(modeAtDismiss, RouteSelectionMode::manual);
  EXPECT_EQ(statusAtDismiss, VPNConnectionStatus::connecting);
  EXPECT_TRUE(busyAtDismiss);
  EXPECT_EQ(m.routes->selectedRouteID(), 2);
  EXPECT_EQ(m.routes->selectedRouteGroupKey(), std::optional<QString>(QStringLiteral("g2")));
  EXPECT_EQ(dismissals, 1);

  // An assertion rather than an expectation, because connectedRoute is dereferenced further down
  // and needs the connect to have happened.
  ASSERT_TRUE(test::waitUntil([this] { return m.tunnel.connectedAt.has_value(); }, 5s));
  EXPECT_EQ(m.tunnel.calls, (QStringList{"activate", "connect"}))
      << "no stop and no pause when it was not connected";
  EXPECT_EQ(m.tunnel.connectedRoute->id, 2);
  EXPECT_EQ(m.tunnel.connectedMode, RouteSelectionMode::manual);
  EXPECT_EQ(m.logMessages().first(), kReconnectLine);
  EXPECT_FALSE(m.vpn.suppressDisconnectStatusForReconnect());
}

// After a failed activation the controller must be disconnected and idle again. If it stayed busy,
// the next choice would be refused, as the busy cases above show.
TEST_F(RegionPickerModelTest, FailedActivationEndsTheChoiceWithoutConnecting) {
  m.routes->applyRefreshedRoutes(makeRoutes({R{.id = 2, .latency = 40}}));
  m.tunnel.activationSucceeds = false;
  model.routeTapped(QStringLiteral("2"));
  // Waits for the activation attempt first, so that the pause below measures time after it and not
  // before it.
  ASSERT_TRUE(test::waitUntil([this] { return !m.tunnel.calls.isEmpty(); }, 5s));
  // Asserts that nothing more happens: a connect would follow the activation by then.
  QTest::qWait(50);
  EXPECT_EQ(m.tunnel.calls, QStringList{"activate"});
  EXPECT_EQ(m.vpn.status(), VPNConnectionStatus::disconnected);
  EXPECT_FALSE(m.vpn.isBusy());
  EXPECT_FALSE(m.vpn.suppressDisconnectStatusForReconnect());
}

// The mode, group key and resolved flag start out opposite to what an automatic choice must leave,
// so none of the later checks can pass on untouched state.
TEST_F(RegionPickerModelTest, AutomaticChoiceRefreshesStoresAndConnectsTheBestRoute) {
  m.routes->applyRefreshedRoutes(makeRoutes({R{.id = 2, .latency = 40}}));
  m.routes->setSelectionMode(RouteSelectionMode::manual);
  m.routes->setSelectedRouteID(2);
  m.routes->setSelectedRouteGroupKey(QStringLiteral("free:x"));
  m.routes->setDidResolveAutoRouteFromProfile(true);
  // Route 8 exists only in the refreshed list, and route 2 slows from 40 to 90 there. Connecting
  // to 8 thus proves that the refresh came before the pick.
  m.account.refreshedRoutes = makeRoutes({R{.id = 2, .latency = 90}, R{.id = 8, .latency = 15}});
  m.account.hasProAccess = true;
  m.vpn.applyStatus(TunnelSessionStatus::connected);
  m.measurer.holdDirectProbes = false;
  // Probes answer with the route's own latency, which makes the result predictable: 15 for route 8
  // beats 90 for route 2.
  m.measurer.directAnswer = [](const VPNRoute& route) { return route.latencyMs; };

  model.autoTapped();
  EXPECT_EQ(m.vpn.status(), VPNConnectionStatus::connecting);
  EXPECT_TRUE(m.vpn.isBusy());
  EXPECT_EQ(dismissals, 1);
  ASSERT_TRUE(test::waitUntil([this] { return m.tunnel.connectedAt.has_value(); }, 5s));
  EXPECT_EQ(m.account.refreshCalls, 1);
  EXPECT_EQ(m.routes->selectionMode(), RouteSelectionMode::automatic);
  EXPECT_EQ(m.routes->selectedRouteGroupKey(), std::nullopt);
  EXPECT_FALSE(m.routes->didResolveAutoRouteFromProfile());
  EXPECT_TRUE(m.routes->hasProAccess());
  EXPECT_EQ(m.tunnel.connectedMode, RouteSelectionMode::automatic);
  EXPECT_EQ(m.tunnel.connectedRoute->id, 8) << "the fastest route after the refresh";
  // Starting from connected, the tunnel is stopped first and no activation is recorded, unlike the
  // choice made while disconnected.
  EXPECT_EQ(m.tunnel.calls, (QStringList{"stop", "connect"}));
  // Suppression has to be on while connecting, to hide the old tunnel's disconnect, and off again
  // afterwards so that later disconnects are shown.
  EXPECT_TRUE(m.tunnel.suppressedDuringConnect);
  EXPECT_FALSE(m.vpn.suppressDisconnectStatusForReconnect());
}

}  // namespace
}  // namespace corvane
