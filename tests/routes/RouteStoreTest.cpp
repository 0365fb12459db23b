/*
 * Drives a RouteStore through launches, route refreshes, selection changes and a loss of pro
 * access, and checks its getters, its change signals and what ends up in the preferences. The
 * store reads its snapshot, selection and cooldown while it is constructed, so a test that wants
 * stored state writes the preferences first and calls launch() afterwards. Several table tests
 * open a separate preferences file per row, so that one row's values can't reach the next. The
 * wall clock is set by hand, but the cooldown's ticker runs on real timer events, which is why
 * those tests also wait.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include "routes/RouteStore.h"
#include "routes/RouteTestRoutes.h"
#include "support/Clock.h"
#include "support/FakeLatencyMeasurer.h"
#include "support/Preferences.h"
#include "support/RunSync.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::idsOf;
using test::makeRoute;
using test::makeRoutes;
using test::R;

// The keys are spelled out here instead of being taken from the store, so renaming one in the
// store makes these tests fail before stored choices are lost on an update.
const QString kSelectedRouteID = QStringLiteral("Corvane.selectedRouteID");
const QString kGroupKey = QStringLiteral("Corvane.selectedRouteGroupKey");
const QString kMode = QStringLiteral("Corvane.selectionMode");
const QString kDidRun = QStringLiteral("Corvane.didRunSpeedTest");
const QString kSnapshot = QStringLiteral("Corvane.routesSnapshot");
const QString kCompletedAt = QStringLiteral("Corvane.speedTestCompletedAt");

class RouteStoreTest : public ::testing::Test {
 public:
  // The file lies in the temporary directory and disappears with the fixture; restart() relies on
  // getting the same path again.
  QString preferencesPath() const { return dir.filePath(QStringLiteral("Corvane.conf")); }

  // A store over what the preferences hold now, as at a launch.
  RouteStore& launch() {
    // Destroys the old store before the new one is built. The assignment below would otherwise
    // construct the second store while the first is still alive over the same preferences.
    store.reset();
    store = std::make_unique<RouteStore>(*preferences, clock, measurer);
    return *store;
  }

  // Ends the process: the preferences are written to disk and read back by a new launch.
  RouteStore& restart() {
    // The store ends before the sync, so that anything it might write while being destroyed would
    // be on disk too.
    store.reset();
    // The next statement constructs the new Preferences before it destroys the old one, so without
    // this sync the new object could read a file that lacks the latest values.
    preferences->sync();
    preferences = std::make_unique<Preferences>(preferencesPath());
    return launch();
  }

  // Writes the encoded list straight to its key, past the store's own filtering, so a test can
  // plant routes that a launch has to drop. Call it before launch().
  void storeSnapshot(const QList<VPNRoute>& routes) {
    preferences->setBytes(kSnapshot, encodeRoutes(routes));
  }

  // Gives a time by the fixture's clock in the form kept under kCompletedAt. A negative argument
  // lies in the future: secondsAgo(-3600) is an hour from now.
  double secondsAgo(double seconds) const { return clock.nowSeconds() - seconds; }

  // Declaration order matters here: the initializer of preferences calls preferencesPath(), which
  // needs dir. The store, declared last, is destroyed first, while the preferences, clock and
  // measurer it was built over still exist.
  QTemporaryDir dir;
  ManualClock clock;
  test::FakeLatencyMeasurer measurer;
  std::unique_ptr<Preferences> preferences = std::make_unique<Preferences>(preferencesPath());
  std::unique_ptr<RouteStore> store;
};

// With empty preferences the list holds just the built-in route, whose id 1 is also the selection.
// The C++ getters give a number and an enum, the properties give the same values as text.
TEST_F(RouteStoreTest, FirstLaunch) {
  RouteStore& s = launch();
  EXPECT_EQ(s.routes(), QList<VPNRoute>{VPNRoute::builtInDefault()});
  EXPECT_EQ(s.selectedRouteID(), 1);
  EXPECT_EQ(s.selectionMode(), RouteSelectionMode::automatic);
  EXPECT_EQ(s.selectedRoute(), VPNRoute::builtInDefault());
  EXPECT_EQ(s.selectionText(), QStringLiteral("Auto best"));
  EXPECT_EQ(s.selectedLatencyText(), QStringLiteral("Ready"));
  EXPECT_EQ(s.speedTestCooldownRemaining(), 0);
  EXPECT_FALSE(s.didRunSpeedTest());
  EXPECT_FALSE(s.isTestingLatency());
  EXPECT_EQ(s.property("selectedRouteID").toString(), QStringLiteral("1"));
  EXPECT_EQ(s.property("selectionMode").toString(), QStringLiteral("auto"));
}

// A QML number is a double and would round 9223372036854775807 up to 9223372036854775808, so the
// id has to cross the property in both directions as a string.
TEST_F(RouteStoreTest, QmlSeesIdentifiersAsExactTextAndEveryChangeIsAnnounced) {
  const qint64 largeID = 9223372036854775807;  // not representable as a double
  storeSnapshot(makeRoutes({{.id = 5}, {.id = largeID}}));
  RouteStore& s = launch();
  // The spies are attached after the launch, so the counts at the end cover only the setter calls
  // of this test.
  QSignalSpy idChanged(&s, &RouteStore::selectedRouteIDChanged);
  QSignalSpy modeChanged(&s, &RouteStore::selectionModeChanged);
  QSignalSpy anyChange(&s, &RouteStore::changed);

  // setProperty() returns false for a name that is not a declared property, even though it then
  // creates a dynamic one, so a misspelt name stops the test here.
  ASSERT_TRUE(s.setProperty("selectedRouteID", QStringLiteral("9223372036854775807")));
  EXPECT_EQ(s.selectedRouteID(), largeID);
  EXPECT_EQ(s.property("selectedRouteID").toString(), QStringLiteral("9223372036854775807"));
  const VPNRoute selected = s.routes().at(1);
  // A route is a gadget and not a QObject, so its property is read through the static meta-object
  // instead of property().
  const QMetaObject& gadget = VPNRoute::staticMetaObject;
  EXPECT_EQ(gadget.property(gadget.indexOfProperty("id")).readOnGadget(&selected).toString(),
            QStringLiteral("9223372036854775807"))
      << "routes carry their id as text too";

  s.setProperty("selectionMode", QStringLiteral("Manual"));  // not a mode: ignored
  EXPECT_EQ(s.selectionMode(), RouteSelectionMode::automatic);
  s.setProperty("selectionMode", QStringLiteral("manual"));
  s.setProperty("selectedRouteGroupKey", QStringLiteral("free:x"));
  s.setProperty("selectedRouteGroupKey", QString());
  EXPECT_FALSE(s.selectedRouteGroupKey()) << "empty text is no group key";
  s.setSelectedRouteID(largeID);  // unchanged: no announcement

  // The four changes are the id once, the mode once and the group key twice, set to free:x and
  // then cleared. The rejected mode text and the repeated id must not add to them.
  EXPECT_EQ(idChanged.count(), 1);
  EXPECT_EQ(modeChanged.count(), 1);
  EXPECT_EQ(anyChange.count(), 4);
  // The preferences have to keep all 64 bits as well; a detour through a double would show here as
  // a different number.
  s.persistSelection();
  EXPECT_EQ(preferences->int64Value(kSelectedRouteID), largeID);
}

// Each row plants stored values and launches once. Whatever is missing or unusable has to fall
// back by itself: an unusable snapshot to the built-in route, an unknown id to the first route, an
// unknown mode text to automatic.
TEST_F(RouteStoreTest, StateReadAtLaunch) {
  struct Row {
    const char* name;
    // Runs after the row's own preferences object is in place, so it must reach that object
    // through the fixture it is given.
    std::function<void(RouteStoreTest&)> stored;
    QList<qint64> routes;
    qint64 selectedID;
    RouteSelectionMode mode;
    bool didRun;
  };
  const auto auto_ = RouteSelectionMode::automatic;
  const Row rows[] = {
      {"snapshot without connectable routes",
       [](RouteStoreTest& t) {
         // The three routes fail in different ways: 4 has no node at all, 2 only lacks its host
         // and 3 only its port. All are dropped, and with nothing left the built-in route 1 takes
         // their place.
         VPNRoute noHost = makeRoute({.id = 2});
         noHost.host.clear();
         VPNRoute noPort = makeRoute({.id = 3});
         noPort.port = 0;
         t.storeSnapshot({makeRoute({.id = 4, .node = false}), noHost, noPort});
       },
       {1},
       1,
       auto_,
       false},
      {"undecodable snapshot",
       [](RouteStoreTest& t) { t.preferences->setBytes(kSnapshot, "[{\"id\":1}]"); },
       {1},
       1,
       auto_,
       false},
      {"only connectable routes are kept",
       [](RouteStoreTest& t) {
         t.storeSnapshot(
             {makeRoute({.id = 4, .node = false}), makeRoute({.id = 5}), makeRoute({.id = 6})});
         // Route 6 is the second one kept, so this row can tell a restored selection from the
         // fallback to the first route.
         t.preferences->setInt64(kSelectedRouteID, 6);
       },
       {5, 6},
       6,
       auto_,
       false},
      {"vanished selected id falls back to the first route",
       [](RouteStoreTest& t) {
         t.storeSnapshot(makeRoutes({{.id = 5}, {.id = 6}}));
         t.preferences->setInt64(kSelectedRouteID, 99);
       },
       {5, 6},
       5,
       auto_,
       false},
      {"mode text is exact",
       [](RouteStoreTest& t) { t.preferences->setString(kMode, QStringLiteral("Manual")); },
       {1},
       1,
       auto_,
       false},
      {"manual",
       [](RouteStoreTest& t) { t.preferences->setString(kMode, QStringLiteral("manual")); },
       {1},
       1,
       RouteSelectionMode::manual,
       false},
      {"didRunSpeedTest needs a measured route",
       [](RouteStoreTest& t) {
         // The route counts as tested but has no latency value. The flag and the completion time
         // are both stored, so only the missing value can turn didRunSpeedTest off.
         t.storeSnapshot(makeRoutes({{.id = 5, .tested = true}}));
         t.preferences->setBool(kDidRun, true);
         t.preferences->setDouble(kCompletedAt, t.secondsAgo(60));
       },
       {5},
       5,
       auto_,
       false},
      {"didRunSpeedTest needs a completion time",
       [](RouteStoreTest& t) {
         // Now the value and the flag are there and only kCompletedAt is absent.
         t.storeSnapshot(makeRoutes({{.id = 5, .latency = 30}}));
         t.preferences->setBool(kDidRun, true);
       },
       {5},
       5,
       auto_,
       false},
      {"didRunSpeedTest restored",
       [](RouteStoreTest& t) {
         // All three parts together: a measured route, the flag and the completion time.
         t.storeSnapshot(makeRoutes({{.id = 5, .latency = 30}}));
         t.preferences->setBool(kDidRun, true);
         t.preferences->setDouble(kCompletedAt, t.secondsAgo(60));
       },
       {5},
       5,
       auto_,
       true},
  };
  for (const Row& row : rows) {
    // The row name doubles as a file name, so each row starts from empty preferences. Names must
    // therefore stay distinct within a table.
    preferences = std::make_unique<Preferences>(dir.filePath(QLatin1String(row.name)));
    row.stored(*this);
    RouteStore& s = launch();
    EXPECT_EQ(idsOf(s.routes()), row.routes) << row.name;
    EXPECT_EQ(s.selectedRouteID(), row.selectedID) << row.name;
    EXPECT_EQ(s.selectionMode(), row.mode) << row.name;
    EXPECT_EQ(s.didRunSpeedTest(), row.didRun) << row.name;
  }
}

// The cooldown lasts 20 seconds from the stored completion time and is shown in whole seconds,
// rounded up: 4.5 s ago leaves 15.5 s, shown as 16. A completion time in the future would leave
// 3620 s, which is capped to 20.
TEST_F(RouteStoreTest, CooldownRestoredAtLaunchAndCountedDown) {
  struct Row {
    const char* name;
    double completedSecondsAgo;
    qint64 remaining;
  };
  const Row rows[] = {
      {"5 s ago", 5, 15},
      {"4.5 s ago rounds up", 4.5, 16},
      {"60 s ago", 60, 0},
      {"an hour ahead (clock set back)", -3600, 20},
  };
  for (const Row& row : rows) {
    preferences->setDouble(kCompletedAt, secondsAgo(row.completedSecondsAgo));
    RouteStore& s = launch();
    EXPECT_EQ(s.speedTestCooldownRemaining(), row.remaining) << row.name;
    // Advancing by the rounded value reaches or passes the end: in the 4.5 s row 16 s go by where
    // 15.5 s were left. For the future completion time it shows that 20 s are enough, not an hour.
    clock.advance(std::chrono::milliseconds(row.remaining * 1000));
    // Moving the clock doesn't update the count by itself; that happens on the ticker's next real
    // timeout, so the test has to run the event loop for it.
    EXPECT_TRUE(test::waitUntil([&s] { return s.speedTestCooldownRemaining() == 0; }, 2s))
        << row.name;
    // Puts the clock back to the time a new ManualClock starts with, so the rows don't build on
    // each other's advances.
    clock.setNow(ManualClock().now());
  }
}

TEST_F(RouteStoreTest, TickerCountsDownSecondBySecond) {
  preferences->setDouble(kCompletedAt, secondsAgo(5));
  RouteStore& s = launch();
  // The ticker is found by its object name, so that name has to stay the same in the store. The
  // assertion below stops the test before a null pointer is used.
  auto* ticker = s.findChild<QTimer*>(QStringLiteral("speedTestCooldownTicker"));
  ASSERT_NE(ticker, nullptr);
  // The test waits for the timer's own timeout and not for the change signal, because the second
  // tick leaves the value at 12 and a wait for a change would run out.
  QSignalSpy ticks(ticker, &QTimer::timeout);
  QSignalSpy spy(&s, &RouteStore::speedTestCooldownRemainingChanged);
  EXPECT_EQ(s.speedTestCooldownRemaining(), 15);
  clock.advance(3s);
  ASSERT_TRUE(ticks.wait());
  EXPECT_EQ(s.speedTestCooldownRemaining(), 12);
  // From 12 s left to 11.5 s left: rounding up still gives 12, so this tick must not emit the
  // change signal and the count stays at 1.
  clock.advance(500ms);
  ASSERT_TRUE(ticks.wait());
  EXPECT_EQ(s.speedTestCooldownRemaining(), 12) << "11.5 s left";
  EXPECT_EQ(spy.count(), 1);
  // Goes half a second past the end, and the value must stop at 0 instead of turning negative. The
  // second and last change signal belongs to the step from 12 to 0.
  clock.advance(12s);
  ASSERT_TRUE(ticks.wait());
  EXPECT_EQ(s.speedTestCooldownRemaining(), 0);
  EXPECT_EQ(spy.count(), 2);
  EXPECT_FALSE(ticker->isActive()) << "the ticker stops at 0";
}

TEST_F(RouteStoreTest, SelectionModeAndSnapshotSurviveARestart) {
  RouteStore& s = launch();
  s.applyRefreshedRoutes(makeRoutes(
      {{.id = 10, .latency = 50, .group = "free:fra"}, {.id = 11, .group = "free:par"}}));
  // selectRoute() looks a route up by its node id, not by its route id. It also saves the
  // refreshed list and the selection, so no persistSelection() is needed before the restart, and
  // it takes the group key free:par from the chosen route.
  ASSERT_TRUE(s.selectRoute(QStringLiteral("node-11"), RouteSelectionMode::manual));

  // restart() destroys the store behind s, so only the new reference may be used from here on. The
  // same holds for after once third exists.
  RouteStore& after = restart();
  EXPECT_EQ(idsOf(after.routes()), (QList<qint64>{10, 11}));
  EXPECT_EQ(after.routes()[0].latencyMs, 50);
  EXPECT_EQ(after.selectedRouteID(), 11);
  EXPECT_EQ(after.selectionMode(), RouteSelectionMode::manual);
  EXPECT_EQ(after.selectedRouteGroupKey(), QStringLiteral("free:par"));
  EXPECT_EQ(after.selectedRoute().id, 11);

  after.setSelectionMode(RouteSelectionMode::automatic);
  // Clearing the key has to remove the stored entry and not write an empty text; the contains()
  // check at the end tells the two apart.
  after.setSelectedRouteGroupKey(std::nullopt);
  after.persistSelection();
  RouteStore& third = restart();
  EXPECT_EQ(third.selectionMode(), RouteSelectionMode::automatic);
  EXPECT_FALSE(third.selectedRouteGroupKey());
  EXPECT_FALSE(preferences->contains(kGroupKey));
}

// The number in a row name is the rule that decides, in falling priority. Automatic mode takes the
// definite route from the profile, then the fastest measured eligible route, then the first
// eligible one. Manual mode takes the best of the chosen group, then the selected id. Both end at
// the first route of the list.
TEST_F(RouteStoreTest, SelectedRouteRules) {
  // Route 4 is the fastest at 40 ms but pro, so without access automatic mode has to settle for
  // route 3 at 90 ms. A manual group is not filtered that way: pro:a gives route 4 even in a row
  // without access.
  const QList<VPNRoute> routes = makeRoutes({
      {.id = 1, .node = false, .group = "free:x"},  // placeholder
      {.id = 2, .tier = "pro", .group = "pro:a"},   // pro, untested
      {.id = 3, .latency = 90, .group = "free:b"},  // free, measured
      {.id = 4, .latency = 40, .tier = "pro", .group = "pro:a"},
      {.id = 5, .group = "free:b"},
  });
  struct Row {
    const char* name;
    RouteSelectionMode mode;
    // When set, automatic mode takes the selected id as it is: route 5 wins although it is
    // unmeasured and route 3 has a value.
    bool resolvedFromProfile;
    bool pro;
    std::optional<QString> groupKey;
    qint64 selectedID;
    QList<VPNRoute> routes;
    // The id of the route that selectedRoute() works out, which can differ from the stored
    // selection: with 5 selected and pro access, automatic mode gives 4.
    qint64 expected;
  };
  const auto autoMode = RouteSelectionMode::automatic;
  const auto manual = RouteSelectionMode::manual;
  // The placeholder comes first, so the first eligible route, 7, differs from the first route of
  // the list, 1.
  const QList<VPNRoute> unmeasured = makeRoutes({{.id = 1, .node = false}, {.id = 7}, {.id = 8}});
  const Row rows[] = {
      {"1: auto, definite route from the profile", autoMode, true, false, std::nullopt, 5, routes,
       5},
      {"2: auto, best measured (pro counted with access)", autoMode, false, true, std::nullopt, 5,
       routes, 4},
      {"2: auto, best measured (free only)", autoMode, false, false, std::nullopt, 5, routes, 3},
      {"3: auto, nothing measured: first eligible", autoMode, false, false, std::nullopt, 1,
       unmeasured, 7},
      {"1 then 2: definite id that vanished", autoMode, true, false, std::nullopt, 99, routes, 3},
      {"4: manual group, best in the group", manual, false, false, QStringLiteral("pro:a"), 2,
       routes, 4},
      {"5: manual, unknown group: the selected id", manual, false, false, QStringLiteral("gone"), 5,
       routes, 5},
      {"5: manual without group", manual, false, false, std::nullopt, 2, routes, 2},
      {"6: manual, nothing matches: first route", manual, false, false, std::nullopt, 99, routes,
       1},
      {"6: auto without eligible routes: first route", autoMode, false, false, std::nullopt, 99,
       makeRoutes({{.id = 1, .node = false}, {.id = 2, .tier = "pro"}}), 1},
  };
  for (const Row& row : rows) {
    preferences = std::make_unique<Preferences>(dir.filePath(QLatin1String(row.name)));
    storeSnapshot(row.routes);
    RouteStore& s = launch();
    s.applyRefreshedRoutes(row.routes);  // placeholders are kept from a refresh
    // Access is set before the selection, because a change of access can itself move the selected
    // id and the mode.
    s.updateProAccess(row.pro);
    s.setSelectionMode(row.mode);
    s.setSelectedRouteGroupKey(row.groupKey);
    s.setSelectedRouteID(row.selectedID);
    s.setDidResolveAutoRouteFromProfile(row.resolvedFromProfile);
    EXPECT_EQ(s.selectedRoute().id, row.expected) << row.name;
  }
}

// In automatic mode the selection is settled once the profile has resolved it or a route has a
// measured value. Until then the latency text is Ready and not the text of some route.
TEST_F(RouteStoreTest, StatusTexts) {
  RouteStore& s = launch();
  s.applyRefreshedRoutes(makeRoutes({{.id = 3}, {.id = 4}}));
  EXPECT_EQ(s.selectedLatencyText(), QStringLiteral("Ready"));
  EXPECT_FALSE(s.isAutoSelectionSettled());
  s.setDidResolveAutoRouteFromProfile(true);
  EXPECT_TRUE(s.isAutoSelectionSettled());
  EXPECT_EQ(s.selectedLatencyText(), QStringLiteral("Not tested"));
  s.setSelectionMode(RouteSelectionMode::manual);
  EXPECT_EQ(s.selectionText(), QStringLiteral("Manual"));
  s.applyLatency(61, makeRoute({.id = 3}));
  // The profile's answer is withdrawn again, so only the 61 ms just applied to route 3 can keep
  // the selection settled.
  s.setDidResolveAutoRouteFromProfile(false);
  s.setSelectionMode(RouteSelectionMode::automatic);
  EXPECT_TRUE(s.isAutoSelectionSettled());
  EXPECT_EQ(s.selectedLatencyText(), QStringLiteral("61 ms"));
}

TEST_F(RouteStoreTest, BestRouteAndCandidates) {
  storeSnapshot({});
  RouteStore& s = launch();
  s.applyRefreshedRoutes(makeRoutes({
      {.id = 9, .latency = 40},
      {.id = 3},
      {.id = 8, .latency = 40},
      {.id = 2, .latency = 10, .tier = "pro"},
      {.id = 1, .latency = 1, .node = false},
      {.id = 5, .tested = true},
      {.id = 7, .latency = 40, .node_id = "node-9"},
  }));
  EXPECT_EQ(s.bestRoute(false)->id, 9) << "the earlier of equal latencies";
  EXPECT_EQ(s.bestRoute(true)->id, 2);
  // Measured routes come first by latency, with ties in list order: 9, 8 and 7. The unmeasured 3
  // and 5 follow in list order. Route 7 shares its node with route 9, so node-9 appears twice, as
  // duplicates are not removed. The pro route 2 and the placeholder 1 are left out despite their
  // lower latencies.
  EXPECT_EQ(s.autoCandidateNodeIDs(false),
            (QStringList{"node-9", "node-8", "node-9", "node-3", "node-5"}));
  EXPECT_EQ(s.autoCandidateNodeIDs(true).first(), QStringLiteral("node-2"));
  // The eligible routes keep the order of the list; only the candidates above are sorted by
  // latency.
  EXPECT_EQ(idsOf(s.eligibleRoutes(false)), (QList<qint64>{9, 3, 8, 5, 7}));
}

// A refresh decides which routes exist, while the snapshot decides the order and latency of those
// already known. Route 30 therefore stays first with its stored 70 ms, not the 33 ms of the
// refresh nor the 5 ms of the duplicate. The stored bytes still hold all four entries afterwards,
// duplicate included.
TEST_F(RouteStoreTest, RefreshMergesWithTheSnapshot) {
  storeSnapshot(makeRoutes({
      {.id = 30, .latency = 70},
      {.id = 10},                  // stored without a value
      {.id = 20, .tested = true},  // tested without a value
      {.id = 30, .latency = 5},    // a later duplicate does not count
  }));
  RouteStore& s = launch();
  QSignalSpy written(&s, &RouteStore::routesChanged);
  s.applyRefreshedRoutes(makeRoutes({
      {.id = 40, .latency = 11},  // new: keeps the backend's value, goes after the stored ones
      {.id = 10, .latency = 99},  // known without value: loses the backend's value
      {.id = 20, .latency = 15},
      {.id = 30, .latency = 33},
      {.id = 50},
  }));
  EXPECT_EQ(idsOf(s.routes()), (QList<qint64>{30, 10, 20, 40, 50}));
  EXPECT_EQ(s.routes()[0].latencyMs, 70);
  EXPECT_TRUE(s.routes()[0].didTestLatency);
  EXPECT_EQ(s.routes()[1].latencyMs, std::nullopt);
  EXPECT_FALSE(s.routes()[1].didTestLatency);
  EXPECT_EQ(s.routes()[1].latencyText(), QStringLiteral("Not tested"));
  EXPECT_FALSE(s.routes()[2].didTestLatency) << "a stored test without value is not kept";
  EXPECT_EQ(s.routes()[3].latencyMs, 11);
  // Five routes are merged but the list is announced once, after the merge, and not per route.
  EXPECT_EQ(written.count(), 1);
  EXPECT_EQ(s.selectedRouteID(), 30) << "the selection read at launch stays";
  // A refresh does not save the snapshot.
  EXPECT_EQ(decodeRoutes(*preferences->bytesValue(kSnapshot)).size(), 4);
}

// An empty list from the backend is not taken as the loss of all routes: the built-in route stays,
// no signal is sent and no selection is stored.
TEST_F(RouteStoreTest, EmptyRefreshChangesNothingAndWritesNothing) {
  RouteStore& s = launch();
  QSignalSpy spy(&s, &RouteStore::changed);
  s.applyRefreshedRoutes({});
  EXPECT_EQ(spy.count(), 0);
  preferences->sync();
  EXPECT_TRUE(preferences->contains(kSelectedRouteID) == false);
  EXPECT_EQ(s.routes(), QList<VPNRoute>{VPNRoute::builtInDefault()});
}

TEST_F(RouteStoreTest, RefreshKeepsOrMovesTheManualSelection) {
  RouteStore& s = launch();
  s.applyRefreshedRoutes(
      makeRoutes({{.id = 1, .latency = 80, .group = "g"}, {.id = 2, .group = "h"}}));
  s.setSelectionMode(RouteSelectionMode::manual);
  s.setSelectedRouteID(1);
  s.persistSelection();

  // Without a group key: the key is filled in from the selected route, then the group's best.
  s.applyRefreshedRoutes(makeRoutes({{.id = 1, .latency = 80, .group = "g"},
                                     {.id = 3, .latency = 20, .group = "g"},
                                     {.id = 2, .group = "h"}}));
  // Route 1 is selected and belongs to g, so g becomes the key. Within g, route 3 at 20 ms beats
  // route 1 at 80 ms, so the selection moves to 3. The refresh stores both values itself, without
  // a persistSelection() call.
  EXPECT_EQ(s.selectedRouteGroupKey(), QStringLiteral("g"));
  EXPECT_EQ(s.selectedRouteID(), 3);
  EXPECT_EQ(preferences->int64Value(kSelectedRouteID), 3);
  EXPECT_EQ(preferences->stringValue(kGroupKey), QStringLiteral("g"));

  // Group and route both gone: automatic mode, no key, first route.
  s.applyRefreshedRoutes(makeRoutes({{.id = 7, .group = "x"}, {.id = 8, .group = "y"}}));
  EXPECT_EQ(s.selectionMode(), RouteSelectionMode::automatic);
  EXPECT_FALSE(s.selectedRouteGroupKey());
  EXPECT_EQ(s.selectedRouteID(), 7);
  // The fallback is stored as well; otherwise the next launch would bring back manual mode with a
  // group that no longer exists.
  EXPECT_EQ(preferences->stringValue(kMode), QStringLiteral("auto"));
  EXPECT_FALSE(preferences->contains(kGroupKey));
}

// Losing access while a pro route is selected ends manual mode and clears the group key, and the
// id moves to the first free eligible route if there is one. With a free route selected, id, mode
// and key all stay.
TEST_F(RouteStoreTest, LosingProAccess) {
  struct Row {
    const char* name;
    QList<VPNRoute> routes;
    qint64 selected;
    RouteSelectionMode mode;
    qint64 expectedID;
    RouteSelectionMode expectedMode;
  };
  const auto manual = RouteSelectionMode::manual;
  const auto autoMode = RouteSelectionMode::automatic;
  const Row rows[] = {
      {"pro route selected: first free eligible",
       makeRoutes({{.id = 1, .tier = "pro", .group = "p"}, {.id = 2, .node = false}, {.id = 3}}), 1,
       manual, 3, autoMode},
      {"no free eligible route: id stays",
       makeRoutes({{.id = 1, .tier = "pro", .group = "p"}, {.id = 2, .node = false}}), 1, manual, 1,
       autoMode},
      {"free route selected: nothing changes",
       makeRoutes({{.id = 1, .tier = "pro", .group = "p"}, {.id = 3, .group = "f"}}), 3, manual, 3,
       manual},
  };
  for (const Row& row : rows) {
    preferences = std::make_unique<Preferences>(dir.filePath(QLatin1String(row.name)));
    RouteStore& s = launch();
    s.applyRefreshedRoutes(row.routes);
    // Access is granted first, so that the later call with false is a real loss and not a repeat
    // of the same value.
    s.updateProAccess(true);
    s.setSelectionMode(row.mode);
    s.setSelectedRouteID(row.selected);
    // No key is set yet, so selectedRoute() goes by the selected id in manual mode, and this
    // stores the group of that very route.
    s.setSelectedRouteGroupKey(s.selectedRoute().effectiveGroupKey());
    s.updateProAccess(false);
    EXPECT_FALSE(s.hasProAccess()) << row.name;
    EXPECT_EQ(s.selectedRouteID(), row.expectedID) << row.name;
    EXPECT_EQ(s.selectionMode(), row.expectedMode) << row.name;
    EXPECT_EQ(s.selectedRouteGroupKey().has_value(), row.expectedMode == manual) << row.name;
  }
}

// A selection restored from the profile is stored at once. A manual one also takes its group key
// from the route; an automatic one instead marks the route as definitely resolved.
TEST_F(RouteStoreTest, RestoringTheProfileSelection) {
  RouteStore& s = launch();
  s.applyRefreshedRoutes(makeRoutes({{.id = 1, .group = "a"}, {.id = 2, .group = "b"}}));

  s.restoreSavedProfileSelection(2, RouteSelectionMode::manual);
  EXPECT_EQ(s.selectedRouteID(), 2);
  EXPECT_EQ(s.selectedRouteGroupKey(), QStringLiteral("b"));
  EXPECT_FALSE(s.didResolveAutoRouteFromProfile());
  EXPECT_EQ(preferences->stringValue(kMode), QStringLiteral("manual"));

  s.restoreSavedProfileSelection(1, RouteSelectionMode::automatic);
  EXPECT_TRUE(s.didResolveAutoRouteFromProfile());
  EXPECT_EQ(s.selectedRoute().id, 1);
  EXPECT_EQ(preferences->int64Value(kSelectedRouteID), 1);

  // Without a known route and without a mode, both the current selection and the current mode have
  // to survive.
  s.restoreSavedProfileSelection(99, std::nullopt);  // unknown route: only persisted
  EXPECT_EQ(s.selectedRouteID(), 1);
  EXPECT_EQ(s.selectionMode(), RouteSelectionMode::automatic);
}

TEST_F(RouteStoreTest, SelectingTheBackendsRoute) {
  RouteStore& s = launch();
  s.applyRefreshedRoutes(makeRoutes({{.id = 1, .group = "a"}, {.id = 2, .group = "b"}}));
  QSignalSpy spy(&s, &RouteStore::changed);
  // An unknown node id gives no route, and the store must not have changed anything before finding
  // that out.
  EXPECT_FALSE(s.selectRoute(QStringLiteral("unknown"), RouteSelectionMode::manual));
  EXPECT_EQ(spy.count(), 0);

  const auto chosen = s.selectRoute(QStringLiteral("node-2"), RouteSelectionMode::automatic);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->id, 2);
  EXPECT_TRUE(s.didResolveAutoRouteFromProfile());
  // Nothing is measured, so the automatic rules alone would give route 1, the first eligible.
  // Getting 2 shows that the backend's choice counts as definite.
  EXPECT_EQ(s.selectedRoute().id, 2);
  EXPECT_EQ(idsOf(decodeRoutes(*preferences->bytesValue(kSnapshot))), (QList<qint64>{1, 2}));

  // The key a belongs to route 1 while route 2 gets selected, so an overwritten key would show as
  // b.
  s.setSelectedRouteGroupKey(QStringLiteral("a"));
  s.selectRoute(QStringLiteral("node-2"), RouteSelectionMode::manual);
  EXPECT_EQ(s.selectedRouteGroupKey(), QStringLiteral("a")) << "a present key stays";
  EXPECT_FALSE(s.didResolveAutoRouteFromProfile());
  EXPECT_EQ(preferences->stringValue(kMode), QStringLiteral("manual"));
}

// In manual mode the connection uses the selected route as it is, even if another is faster. Only
// a pro route without access is replaced, by the first eligible free one: 3, since 2 is a
// placeholder, and not the faster 4. Without such a route the pro route is still returned.
TEST_F(RouteStoreTest, ManualRouteForConnection) {
  struct Row {
    const char* name;
    QList<VPNRoute> routes;
    qint64 selected;
    bool pro;
    qint64 expected;
  };
  const QList<VPNRoute> mixed = makeRoutes({{.id = 1, .tier = "pro", .group = "p"},
                                            {.id = 2, .node = false, .group = "x"},
                                            {.id = 3, .latency = 90, .group = "f"},
                                            {.id = 4, .latency = 10, .group = "g"}});
  const Row rows[] = {
      {"free route even when a faster one exists", mixed, 3, false, 3},
      {"pro route with access", mixed, 1, true, 1},
      {"pro route without access: first eligible free", mixed, 1, false, 3},
      {"pro route without access, no free route: the pro route",
       makeRoutes({{.id = 1, .tier = "pro", .group = "p"}, {.id = 2, .node = false}}), 1, false, 1},
  };
  for (const Row& row : rows) {
    preferences = std::make_unique<Preferences>(dir.filePath(QLatin1String(row.name)));
    RouteStore& s = launch();
    s.applyRefreshedRoutes(row.routes);
    s.updateProAccess(true);  // the store's own view; the argument decides here
    s.setSelectionMode(RouteSelectionMode::manual);
    s.setSelectedRouteID(row.selected);
    s.setSelectedRouteGroupKey(s.selectedRoute().effectiveGroupKey());
    // Removed after the setters have run, so that if routeForConnection() stored a selection, the
    // key would be back and the check below would see it.
    preferences->remove(kSelectedRouteID);
    QSignalSpy spy(&s, &RouteStore::changed);
    EXPECT_EQ(test::runSync(s.routeForConnection(row.pro)).id, row.expected) << row.name;
    EXPECT_EQ(spy.count(), 0) << row.name;
    EXPECT_FALSE(preferences->contains(kSelectedRouteID)) << row.name << ": nothing stored";
    // A manual choice needs no measuring. The measurer is shared by the rows, so a call in an
    // earlier row would still be counted here.
    EXPECT_EQ(measurer.choosePathCalls, 0) << row.name;
  }
}

}  // namespace
}  // namespace corvane
