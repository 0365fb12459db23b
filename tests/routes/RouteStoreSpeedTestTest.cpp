/*
 * Runs RouteStore's speed test from start to finish against a fake measurer, a manual clock and
 * preferences kept in a temporary directory. A test is started with startSpeedTest(), which gives
 * a future or refuses during the cooldown; the measurer then answers directly, through tunnel
 * batches or not at all, and the store applies the values, reorders its routes and may change the
 * selection. Direct probes can be held hanging, so a case can look at the store mid-test before
 * letting them go. The last cases enter through routeForConnection(), which may start or join such
 * a test itself.
 */
#include <gtest/gtest.h>

#include <QCoroFuture>
#include <QSignalSpy>
#include <QTemporaryDir>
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

// Spelled out here so that tests can seed and read the stored values without going through the
// store.
const QString kCompletedAt = QStringLiteral("Corvane.speedTestCompletedAt");
const QString kSnapshot = QStringLiteral("Corvane.routesSnapshot");
const QString kSelectedRouteID = QStringLiteral("Corvane.selectedRouteID");
const QString kDidRun = QStringLiteral("Corvane.didRunSpeedTest");

// Ids ascend from firstID, so with the default id - 100 is the position in the list. Positions 0,
// 3, 6 and so on use Hysteria2, which gives both QUIC and non-QUIC targets.
QList<VPNRoute> numberedRoutes(int count, qint64 firstID = 100) {
  QList<VPNRoute> routes;
  for (int i = 0; i < count; ++i) {
    VPNRoute route = makeRoute({.id = firstID + i});
    if (i % 3 == 0) route.protocolName = QStringLiteral("Hysteria2");
    routes.append(route);
  }
  return routes;
}

// Wraps the future in a task that runSync can drive. It is taken by value so that the coroutine
// frame holds its own copy while suspended.
QCoro::Task<std::optional<VPNRoute>> awaitTest(RouteStore::SpeedTestFuture future) {
  co_return co_await future;
}

class RouteStoreSpeedTestTest : public ::testing::Test {
 protected:
  // Anything a case writes to the preferences beforehand is there when the store is constructed.
  // The returned reference dies with the next launch() or a reset of the store.
  RouteStore& launch(const QList<VPNRoute>& routes) {
    store = std::make_unique<RouteStore>(preferences, clock, measurer);
    store->applyRefreshedRoutes(routes);
    return *store;
  }

  // Lets pending work run until the future ends; the limit of 10 seconds keeps a stuck test from
  // blocking the whole run.
  std::optional<VPNRoute> runToEnd(RouteStore::SpeedTestFuture future) {
    return test::runSync(awaitTest(std::move(future)), 10s);
  }

  // Releases the hanging probes round by round until the test ends; gives the number of rounds.
  // A round ends only when every released probe has been applied and its successor started.
  int releaseRounds(const RouteStore::SpeedTestFuture& future) {
    int rounds = 0;
    while (!future.isFinished() && rounds < 100) {
      // Settled means that every probe in flight is hanging. Releasing earlier would split one
      // round into several and spoil the count. The result -1 stands for a wait that ran out, and
      // the cap of 100 prevents an endless loop.
      const bool settled = test::waitUntil([&] {
        return future.isFinished() || (measurer.hangingProbes() > 0 &&
                                       measurer.hangingProbes() == measurer.directInFlight);
      });
      if (!settled) return -1;
      if (future.isFinished()) break;
      measurer.releaseHangingProbes();
      ++rounds;
    }
    test::waitUntil([&] { return future.isFinished(); });
    return rounds;
  }

  // Order matters: members are destroyed in reverse, so the store goes before the preferences,
  // clock and measurer it was built with, and the directory goes last.
  QTemporaryDir dir;
  Preferences preferences{dir.filePath(QStringLiteral("Corvane.conf"))};
  ManualClock clock;
  test::FakeLatencyMeasurer measurer;
  std::unique_ptr<RouteStore> store;
};

// At most 20 probes are in flight, and a finished one makes room for the next only after its
// result is in the route list. With 45 routes the hanging probes end in rounds of 20, 20 and 5.
TEST_F(RouteStoreSpeedTestTest, DirectProbesRunTwentyAtATimeAndEachWaitsForTheLastResult) {
  RouteStore& s = launch(numberedRoutes(45));
  measurer.path = LatencyMeasurer::Path::direct;
  int finishedBeforeStart = 0;
  bool startedBeforeApplied = false;
  measurer.onDirectStart = [&](const VPNRoute&) {
    const int started = static_cast<int>(measurer.directProbes.size());
    // The first 19 starts only fill the window, so no probe has had to make room yet.
    if (started < 20) return;
    // The probe that makes room for this one has been applied to the route list.
    const int finished = started - measurer.directInFlight;
    // Tested routes are counted as applied results. Fewer of them than finished probes means that
    // a successor started too early.
    int applied = 0;
    for (const VPNRoute& route : s.routes()) applied += route.didTestLatency ? 1 : 0;
    if (applied < finished) startedBeforeApplied = true;
    finishedBeforeStart = finished;
  };

  // The result is optional: empty would mean that the start was refused. The argument leaves pro
  // routes out.
  const auto future = s.startSpeedTest(false);
  ASSERT_TRUE(future);
  EXPECT_TRUE(s.isTestingLatency());
  EXPECT_EQ(s.selectionText(), QStringLiteral("Auto testing"));

  EXPECT_EQ(releaseRounds(*future), 3) << "hanging probes end in ceil(45 / 20) rounds";
  EXPECT_EQ(measurer.maxDirectInFlight, 20);
  EXPECT_EQ(measurer.directProbes.size(), 45);
  EXPECT_FALSE(startedBeforeApplied);
  // When the last of the 45 probes starts, 20 are in flight, so 25 must have finished.
  EXPECT_EQ(finishedBeforeStart, 25);
  EXPECT_EQ(measurer.directProbes[0].id, 100);
  EXPECT_EQ(measurer.directProbes[20].id, 120) << "the next position in ascending order";

  // Released without an answer, no probe has a value: there is no best route, yet every route
  // counts as tested.
  EXPECT_EQ(future->result(), std::nullopt);
  for (const VPNRoute& route : s.routes()) {
    EXPECT_FALSE(route.latencyMs) << route.id;
    EXPECT_TRUE(route.didTestLatency) << route.id;
  }
  EXPECT_FALSE(s.isTestingLatency());
  EXPECT_TRUE(s.didRunSpeedTest()) << "set after every test that probed routes";
  EXPECT_EQ(s.speedTestCooldownRemaining(), 20);
  // Exact comparison works because the manual clock stands still until a case advances it.
  EXPECT_EQ(preferences.doubleValue(kCompletedAt), clock.nowSeconds());
}

// Route 2 has no node and route 3 is pro, so neither is probed. Route 4 at 30 ms beats route 1 at
// 80 ms and becomes the selection, and the stored snapshot must have the same order as the list in
// memory.
TEST_F(RouteStoreSpeedTestTest, DirectValuesSelectTheBestRouteAndOrderTheListBySection) {
  QList<VPNRoute> routes = makeRoutes({
      {.id = 1, .country = "FR"},
      {.id = 2, .node = false, .group = "free:x", .country = "AT"},
      {.id = 3, .tier = "pro", .country = "CH"},
      {.id = 4, .country = "DE"},
      {.id = 5, .country = "FR"},
  });
  RouteStore& s = launch(routes);
  measurer.holdDirectProbes = false;
  measurer.directAnswer = [](const VPNRoute& route) -> std::optional<qint64> {
    if (route.id == 1) return 80;
    if (route.id == 4) return 30;
    return std::nullopt;
  };
  const auto best = runToEnd(*s.startSpeedTest(false));
  ASSERT_TRUE(best);
  EXPECT_EQ(best->id, 4);
  EXPECT_EQ(s.selectedRouteID(), 4);
  EXPECT_EQ(idsOf(measurer.directProbes), (QList<qint64>{1, 4, 5})) << "pro routes left out";
  // DE (30), FR (80; the tested-without-value route 5 after route 1), then AT and CH unmeasured.
  EXPECT_EQ(idsOf(s.routes()), (QList<qint64>{4, 1, 5, 2, 3}));
  EXPECT_EQ(idsOf(decodeRoutes(*preferences.bytesValue(kSnapshot))), idsOf(s.routes()));
  EXPECT_EQ(preferences.int64Value(kSelectedRouteID), 4);
  EXPECT_EQ(preferences.boolValue(kDidRun), true);
}

// Each probe completes inside its own start, so the next begins with none in flight and the peak
// is 1 in spite of the limit of 20. Latency equals id, which makes route 100 the fastest.
TEST_F(RouteStoreSpeedTestTest, ProbesThatAnswerWithoutSuspendingStillRunInOrder) {
  RouteStore& s = launch(numberedRoutes(45));
  measurer.holdDirectProbes = false;
  measurer.answerDirectProbesSynchronously = true;
  measurer.directAnswer = [](const VPNRoute& route) { return route.id; };
  EXPECT_EQ(runToEnd(*s.startSpeedTest(false))->id, 100);
  EXPECT_EQ(measurer.directProbes.size(), 45);
  EXPECT_EQ(idsOf(measurer.directProbes), idsOf(numberedRoutes(45)));
  EXPECT_EQ(measurer.maxDirectInFlight, 1);
  for (const VPNRoute& route : s.routes()) EXPECT_EQ(route.latencyMs, route.id);
}

// The test still reports route 2 at 10 ms as the best, but in manual mode that result must not
// replace the chosen route 1.
TEST_F(RouteStoreSpeedTestTest, ManualSelectionIsNotChangedByATest) {
  RouteStore& s = launch(makeRoutes({{.id = 1, .group = "a"}, {.id = 2, .group = "b"}}));
  s.setSelectionMode(RouteSelectionMode::manual);
  s.setSelectedRouteID(1);
  s.setSelectedRouteGroupKey(QStringLiteral("a"));
  measurer.holdDirectProbes = false;
  measurer.directAnswer = [](const VPNRoute& route) { return route.id == 2 ? 10 : 90; };
  EXPECT_EQ(runToEnd(*s.startSpeedTest(false))->id, 2);
  EXPECT_EQ(s.selectedRouteID(), 1);
  EXPECT_EQ(s.selectionMode(), RouteSelectionMode::manual);
}

// Tunnel targets go out in batches of 20. The first is answered, the second is not, and that ends
// the measuring: the remaining 25 routes finish as tested without a value, including the 5 that
// were never sent.
TEST_F(RouteStoreSpeedTestTest, TunnelBatchWithoutAnswerEndsTheTest) {
  QList<VPNRoute> routes = numberedRoutes(45);
  routes[44].latencyMs = 33;  // an old value that the failed batch clears
  routes[44].didTestLatency = true;
  preferences.setBytes(kSnapshot, encodeRoutes(routes));
  RouteStore& s = launch(routes);
  // Makes sure the old value really reached the store; otherwise finding it cleared later would
  // mean nothing.
  ASSERT_EQ(s.routes()[44].latencyMs, 33);
  measurer.path = LatencyMeasurer::Path::tunnel;
  measurer.tunnelAnswer = [this](const QList<LatencyTarget>& targets) {
    // The batch being answered is already recorded, so the size is 1 during the first call and 2
    // during the second, which gets no answer.
    if (measurer.tunnelBatches.size() > 1) return std::optional<QList<LatencyResult>>();
    QList<LatencyResult> results;
    // Higher positions are faster: 0 gets 200 ms and 19 gets 181 ms, so the best route is the last
    // one of the answered batch.
    for (const LatencyTarget& target : targets) results.append({target.index, 200 - target.index});
    results.removeAt(3);  // a target without a result counts as no value
    return std::optional<QList<LatencyResult>>(results);
  };

  const auto best = runToEnd(*s.startSpeedTest(false));

  ASSERT_EQ(measurer.tunnelBatches.size(), 2) << "the third batch is never sent";
  EXPECT_EQ(measurer.tunnelBatches[0].size(), 20);
  EXPECT_EQ(measurer.tunnelBatches[1].size(), 20);
  // Indexes run on across batches instead of restarting at 0. Position 20 is not a multiple of 3,
  // so its target is not QUIC.
  EXPECT_EQ(measurer.tunnelBatches[1][0],
            (LatencyTarget{20, routes[20].host, routes[20].port, false}));
  EXPECT_TRUE(measurer.tunnelBatches[0][0].quic);
  EXPECT_EQ(measurer.directProbes.size(), 0) << "no fallback to direct probes";
  ASSERT_TRUE(best);
  EXPECT_EQ(best->id, 119) << "position 19 measured 181 ms";
  for (const VPNRoute& route : s.routes()) {
    const qint64 position = route.id - 100;
    EXPECT_TRUE(route.didTestLatency) << route.id;
    if (position < 20 && position != 3) {
      EXPECT_EQ(route.latencyMs, 200 - position) << route.id;
    } else {
      EXPECT_FALSE(route.latencyMs) << route.id;
    }
  }
  EXPECT_EQ(s.selectedRouteID(), 119);
}

// With no path available the old 50 ms is cleared as well, and the test still counts as having
// run.
TEST_F(RouteStoreSpeedTestTest, WithoutAnyWayToMeasureEveryRouteEndsWithoutValue) {
  RouteStore& s = launch(makeRoutes({{.id = 1, .latency = 50}, {.id = 2}}));
  measurer.path = LatencyMeasurer::Path::unavailable;
  EXPECT_FALSE(runToEnd(*s.startSpeedTest(false)));
  for (const VPNRoute& route : s.routes()) {
    EXPECT_FALSE(route.latencyMs);
    EXPECT_TRUE(route.didTestLatency);
  }
  EXPECT_TRUE(s.didRunSpeedTest());
}

TEST_F(RouteStoreSpeedTestTest, RouteTwiceInTheListGetsBothValuesOnItsFirstCopy) {
  QList<VPNRoute> routes = makeRoutes({{.id = 1}, {.id = 2, .latency = 7}});
  // Equal node and host make the two entries the same route to the store, while the differing ids
  // let the measurer answer 40 and 60 and let the checks tell the copies apart.
  routes[1].nodeID = routes[0].nodeID;
  routes[1].host = routes[0].host;
  RouteStore& s = launch(routes);
  measurer.holdDirectProbes = false;
  measurer.directAnswer = [](const VPNRoute& route) { return route.id == 1 ? 40 : 60; };
  runToEnd(*s.startSpeedTest(false));
  // Looked up by id, since the test may have reordered the list.
  const auto first = std::find_if(s.routes().begin(), s.routes().end(),
                                  [](const VPNRoute& r) { return r.id == 1; });
  const auto second = std::find_if(s.routes().begin(), s.routes().end(),
                                   [](const VPNRoute& r) { return r.id == 2; });
  EXPECT_EQ(first->latencyMs, 60) << "the value applied last wins";
  EXPECT_EQ(second->latencyMs, 7) << "the second copy keeps its old value";
}

// A start during a running test gets that test's result instead of a new one. Its own arguments
// have no effect: pro route 2 is not probed and the refresh callback is never called.
TEST_F(RouteStoreSpeedTestTest, SecondStartJoinsTheRunningTest) {
  RouteStore& s = launch(makeRoutes({{.id = 1}, {.id = 2, .tier = "pro"}}));
  int refreshCalls = 0;
  RouteStore::RefreshRoutes refresh = [&refreshCalls]() -> QCoro::Task<QList<VPNRoute>> {
    ++refreshCalls;
    co_return QList<VPNRoute>{};
  };
  const auto first = s.startSpeedTest(false);
  ASSERT_TRUE(first);
  // Created after the first start, so only signals caused by joining are counted.
  QSignalSpy published(&s, &RouteStore::changed);
  const auto second = s.startSpeedTest(true, refresh);
  ASSERT_TRUE(second);
  EXPECT_EQ(published.count(), 0) << "joining publishes nothing";
  ASSERT_TRUE(test::waitUntil([&] { return measurer.hangingProbes() == 1; }));
  // Set while the probe is already hanging; it is given its answer on release.
  measurer.directAnswer = [](const VPNRoute&) { return 25; };
  measurer.releaseHangingProbes();
  EXPECT_EQ(runToEnd(*second)->id, 1);
  EXPECT_EQ(runToEnd(*first)->id, 1);
  EXPECT_EQ(measurer.choosePathCalls, 1);
  EXPECT_EQ(idsOf(measurer.directProbes), QList<qint64>{1}) << "the joiner's includePro is dropped";
  EXPECT_EQ(refreshCalls, 0);
}

TEST_F(RouteStoreSpeedTestTest, StartInsideTheCooldownIsRefused) {
  RouteStore& s = launch(makeRoutes({{.id = 1}}));
  measurer.holdDirectProbes = false;
  measurer.directAnswer = [](const VPNRoute&) { return 25; };
  runToEnd(*s.startSpeedTest(false));
  const QList<VPNRoute> after = s.routes();

  // 19.7 of the 20 seconds have passed. The remaining 0.3 is shown rounded up as 1, so the display
  // does not reach zero while a start is still refused.
  clock.advance(19'700ms);
  QSignalSpy published(&s, &RouteStore::changed);
  EXPECT_FALSE(s.startSpeedTest(false));
  EXPECT_EQ(s.speedTestCooldownRemaining(), 1);
  EXPECT_FALSE(s.isTestingLatency());
  EXPECT_EQ(s.routes(), after);
  EXPECT_LE(published.count(), 1) << "only the remaining seconds are published";
  EXPECT_EQ(measurer.choosePathCalls, 1);

  // Brings the elapsed time to exactly 20 seconds: the end of the cooldown is itself a permitted
  // moment.
  clock.advance(300ms);
  const auto again = s.startSpeedTest(false);
  ASSERT_TRUE(again) << "a test may begin the moment the cooldown ends";
  runToEnd(*again);
  EXPECT_EQ(measurer.choosePathCalls, 2);
}

// A placeholder and a pro route leave nothing to probe. The test ends without choosing a path and
// does not count as having run, but it still stores its completion time, so the cooldown applies.
TEST_F(RouteStoreSpeedTestTest, NoEligibleRouteEndsAtOnceAndStartsTheCooldown) {
  RouteStore& s = launch(makeRoutes({{.id = 1, .node = false}, {.id = 2, .tier = "pro"}}));
  const QList<VPNRoute> before = s.routes();
  const auto future = s.startSpeedTest(false);
  ASSERT_TRUE(future);
  EXPECT_FALSE(runToEnd(*future));
  EXPECT_FALSE(s.isTestingLatency());
  EXPECT_FALSE(s.didRunSpeedTest());
  EXPECT_EQ(s.routes(), before);
  EXPECT_EQ(s.speedTestCooldownRemaining(), 20);
  EXPECT_EQ(preferences.doubleValue(kCompletedAt), clock.nowSeconds());
  EXPECT_EQ(measurer.choosePathCalls, 0);
}

// The callback is a last resort for a list without eligible routes. Its routes 8 and 9 are then
// probed in the same test, and with latency equal to id route 8 wins.
TEST_F(RouteStoreSpeedTestTest, ReloadRunsOnlyWithoutEligibleRoutes) {
  RouteStore& s = launch(makeRoutes({{.id = 1, .node = false}}));
  int refreshCalls = 0;
  RouteStore::RefreshRoutes refresh = [&refreshCalls]() -> QCoro::Task<QList<VPNRoute>> {
    ++refreshCalls;
    co_return makeRoutes({{.id = 8}, {.id = 9}});
  };
  measurer.holdDirectProbes = false;
  measurer.directAnswer = [](const VPNRoute& route) { return route.id; };
  EXPECT_EQ(runToEnd(*s.startSpeedTest(false, refresh))->id, 8);
  EXPECT_EQ(refreshCalls, 1);
  EXPECT_EQ(idsOf(measurer.directProbes), (QList<qint64>{8, 9}));

  // Steps past the cooldown; without it the second start would be refused and the dereference
  // below would have no future.
  clock.advance(20s);
  runToEnd(*s.startSpeedTest(false, refresh));
  EXPECT_EQ(refreshCalls, 1) << "eligible routes exist: nothing is reloaded";
}

// The unreachable co_return makes this a coroutine, so the exception is kept in the task and
// surfaces when it is awaited instead of escaping from the call.
QCoro::Task<QList<VPNRoute>> failingRefresh() {
  throw std::runtime_error("refresh failed");
  co_return {};
}

// A body that throws still ends its test: nothing stays "testing", and the next start after the
// cooldown runs a test of its own instead of joining the dead one.
TEST_F(RouteStoreSpeedTestTest, ATestWhoseBodyThrowsStillFinishes) {
  RouteStore& s = launch(makeRoutes({{.id = 1, .node = false}}));
  const auto failed = s.startSpeedTest(false, &failingRefresh);
  ASSERT_TRUE(failed);
  // The caller sees a future that finishes without a route, not an exception.
  EXPECT_FALSE(runToEnd(*failed));
  EXPECT_FALSE(s.isTestingLatency());
  EXPECT_EQ(s.speedTestCooldownRemaining(), 20);

  clock.advance(20s);
  measurer.holdDirectProbes = false;
  measurer.directAnswer = [](const VPNRoute& route) { return route.id; };
  // A working callback this time: the list still holds only the placeholder, so the new test has
  // to reload before it can measure.
  RouteStore::RefreshRoutes refresh = []() -> QCoro::Task<QList<VPNRoute>> {
    co_return makeRoutes({{.id = 8}});
  };
  const auto next = s.startSpeedTest(false, refresh);
  ASSERT_TRUE(next);
  EXPECT_EQ(runToEnd(*next)->id, 8);
  EXPECT_FALSE(s.isTestingLatency());
}

// A future may outlive its store. It must still finish, and without a route, even though both
// probes answer with 10 ms afterwards.
TEST_F(RouteStoreSpeedTestTest, StoreGoneWhileProbesHang) {
  RouteStore& s = launch(makeRoutes({{.id = 1}, {.id = 2}}));
  const auto future = s.startSpeedTest(false);
  // Both probes must be suspended before the store goes, or the case would not cover results that
  // arrive after its destruction.
  ASSERT_TRUE(test::waitUntil([&] { return measurer.hangingProbes() == 2; }));
  // From here on the reference s dangles and must not be used.
  store.reset();
  measurer.directAnswer = [](const VPNRoute&) { return 10; };
  measurer.releaseHangingProbes();
  EXPECT_EQ(runToEnd(*future), std::nullopt);
}

TEST_F(RouteStoreSpeedTestTest, AutomaticRouteForConnection) {
  RouteStore& s = launch(makeRoutes({{.id = 1}, {.id = 2}, {.id = 3, .tier = "pro"}}));
  measurer.holdDirectProbes = false;
  // Higher ids are faster: 90, 80 and 70 ms for routes 1, 2 and 3. Pro route 3 is therefore best
  // with pro access and route 2 without it.
  measurer.directAnswer = [](const VPNRoute& route) { return 100 - route.id * 10; };

  // Nothing measured yet: a test runs and the call returns with its choice.
  s.updateProAccess(true);
  EXPECT_EQ(test::runSync(s.routeForConnection(true)).id, 3);
  EXPECT_EQ(measurer.choosePathCalls, 1);

  // Right after it: no new test; the best route for the caller's access is stored.
  s.updateProAccess(false);
  EXPECT_EQ(test::runSync(s.routeForConnection(false)).id, 2);
  EXPECT_EQ(s.selectedRouteID(), 2);
  EXPECT_EQ(preferences.int64Value(kSelectedRouteID), 2);
  EXPECT_EQ(measurer.choosePathCalls, 1);

  // After the cooldown: a new test, joined by a second caller.
  clock.advance(20s);
  ASSERT_TRUE(test::waitUntil([&] { return s.speedTestCooldownRemaining() == 0; }));
  measurer.holdDirectProbes = true;
  auto first = s.routeForConnection(false);
  // Both calls are made before any probe is released. Two hanging probes, one per free route, show
  // that the callers share a test; separate tests would have started four.
  auto second = s.routeForConnection(false);
  ASSERT_TRUE(test::waitUntil([&] { return measurer.hangingProbes() == 2; }));
  measurer.releaseHangingProbes();
  EXPECT_EQ(test::runSync(std::move(first)).id, 2);
  EXPECT_EQ(test::runSync(std::move(second)).id, 2);
  EXPECT_EQ(measurer.choosePathCalls, 2);
}

TEST_F(RouteStoreSpeedTestTest, AutomaticRouteForConnectionDuringCooldownWithoutResults) {
  // Written before launch so that the store starts 5 seconds into a cooldown, with 15 left,
  // although no test has run.
  preferences.setDouble(kCompletedAt, clock.nowSeconds() - 5);
  RouteStore& s = launch(makeRoutes({{.id = 1}, {.id = 2, .latency = 3}}));
  ASSERT_FALSE(s.didRunSpeedTest());
  ASSERT_EQ(s.speedTestCooldownRemaining(), 15);
  // Removed so that the last check can tell whether the call itself stores a selection.
  preferences.remove(kSelectedRouteID);
  // No test can start, so the choice rests on the latency already in the list: route 2 with its 3
  // ms.
  EXPECT_EQ(test::runSync(s.routeForConnection(false)).id, 2);
  EXPECT_EQ(measurer.choosePathCalls, 0) << "the gate refuses";
  EXPECT_FALSE(preferences.contains(kSelectedRouteID)) << "nothing stored";
}

// The call still has to return something: the test it starts ends at once with nothing to probe,
// and the placeholder is handed back. The cooldown shows that the test did take place.
TEST_F(RouteStoreSpeedTestTest, AutomaticRouteForConnectionWithoutEligibleRoute) {
  RouteStore& s = launch(makeRoutes({{.id = 5, .node = false}}));
  EXPECT_EQ(test::runSync(s.routeForConnection(false)).id, 5);
  EXPECT_EQ(s.speedTestCooldownRemaining(), 20);
}

}  // namespace
}  // namespace corvane
