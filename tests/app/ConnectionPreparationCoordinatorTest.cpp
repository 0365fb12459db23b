/*
 * Checks that one launch sends a single node request, however many callers ask for the routes, and
 * that the automatic choice is prepared once. Requests go to the harness's backend, which can hold
 * its answers, so a test can look at the coordinator while a refresh is still open. Measuring is
 * observed through the harness's list of direct probes. Routes reach the store either through the
 * coordinator or, where a test needs them beforehand, straight from RouteList.
 */
#include <gtest/gtest.h>

#include "app/ConnectionPreparationCoordinator.h"
#include "app/MacAppState.h"
#include "l10n/AppLanguage.h"
#include "routes/RouteList.h"
#include "routes/RouteStore.h"
#include "session/AppSession.h"
#include "support/AppStateHarness.h"
#include "support/RunSync.h"

namespace corvane {
namespace {

const QString kNodes = QStringLiteral("/v1/nodes");

// The coordinator of a fresh root state, with the state's route store and session.
class ConnectionPreparationCoordinatorTest : public ::testing::Test {
 protected:
  // The current language belongs to the process, not to a state, so it is fixed here before the
  // state is built.
  void SetUp() override {
    setCurrentAppLanguage(AppLanguage::english);
    state_ = harness_.makeState();
  }
  ConnectionPreparationCoordinator& coordinator() { return state_->connectionPreparation(); }
  RouteStore& routes() { return state_->routeStore(); }
  AppSession& session() { return state_->appSession(); }

  // Declared before state_, and so destroyed after it: the state talks to the harness's backend
  // and measurer.
  test::AppStateHarness harness_;
  std::unique_ptr<MacAppState> state_;
};

TEST_F(ConnectionPreparationCoordinatorTest, OneNodeRefreshPerLaunchSharedByEveryCaller) {
  // Held before the first call, so the request is still open when the second caller arrives.
  harness_.holdAnswers = true;
  std::optional<QList<VPNRoute>> first;
  std::optional<QList<VPNRoute>> second;
  // The pointers are parameters because a coroutine copies its parameters into its own frame;
  // captures would stay in the lambda object.
  auto load = [](ConnectionPreparationCoordinator* c, AppSession* s,
                 std::optional<QList<VPNRoute>>* out) -> QCoro::Task<void> {
    *out = co_await c->loadRefreshedRoutes(*s);
  };
  // A QCoro task starts running when it is called, so both callers are in before the event loop
  // delivers an answer.
  auto a = load(&coordinator(), &session(), &first);
  auto b = load(&coordinator(), &session(), &second);
  ASSERT_TRUE(test::waitUntil([&] { return harness_.backend.heldCount() == 1; }));
  // Turned off before the release, so that a request arriving afterwards is answered rather than
  // held as well.
  harness_.holdAnswers = false;
  harness_.backend.releaseHeld();
  ASSERT_TRUE(test::waitUntil([&] { return first && second; }));
  // Without this, two empty lists would pass the comparison below.
  EXPECT_FALSE(first->isEmpty());
  EXPECT_EQ(*first, *second);
  // Every later caller gets the kept list, not only the first.
  for (int call = 1; call <= 3; ++call) {
    EXPECT_EQ(test::runSync(coordinator().loadRefreshedRoutes(session())), *first) << call;
  }
  // Five calls in all, two concurrent and three later, for one request.
  EXPECT_EQ(harness_.requestCount(kNodes), 1);
}

TEST_F(ConnectionPreparationCoordinatorTest, FailedRefreshStillSettlesTheLaunchsList) {
  harness_.backend.queueReply(
      kNodes, test::ScriptedReply::json(500, QJsonObject{{"ok", false}, {"error", "down"}}));
  // A failed refresh still yields a list, and that list is final for the launch: neither the
  // second load nor prepare() sends another request.
  const QList<VPNRoute> kept = test::runSync(coordinator().loadRefreshedRoutes(session()));
  EXPECT_TRUE(session().appConfigError().has_value());
  EXPECT_EQ(test::runSync(coordinator().loadRefreshedRoutes(session())), kept);
  test::runSync(coordinator().prepare(routes(), session()));
  EXPECT_EQ(harness_.requestCount(kNodes), 1);
}

TEST_F(ConnectionPreparationCoordinatorTest, ManualModeRefreshesOnceAndNeverMeasures) {
  routes().setSelectionMode(RouteSelectionMode::manual);
  test::runSync(coordinator().prepare(routes(), session()));
  test::runSync(coordinator().loadRefreshedRoutes(session()));
  EXPECT_EQ(harness_.requestCount(kNodes), 1);
  // With eligible routes in the store, the empty probe list below means that measuring was
  // skipped, not that there was nothing to measure.
  EXPECT_FALSE(routes().eligibleRoutes(false).isEmpty());
  EXPECT_TRUE(harness_.measurer->directProbes.isEmpty());
  EXPECT_FALSE(coordinator().didPrepareAutoBest());
}

TEST_F(ConnectionPreparationCoordinatorTest, AutomaticWithoutRoutesWaitsForTheRefreshThenMeasures) {
  // The store starts without routes, so this call has to wait for the refresh before it has
  // anything to measure.
  test::runSync(coordinator().prepareAutoBest(routes(), session()));
  EXPECT_EQ(harness_.requestCount(kNodes), 1);
  EXPECT_FALSE(routes().eligibleRoutes(false).isEmpty());
  EXPECT_FALSE(harness_.measurer->directProbes.isEmpty());
  EXPECT_TRUE(coordinator().didPrepareAutoBest());
  EXPECT_TRUE(routes().didRunSpeedTest());
}

TEST_F(ConnectionPreparationCoordinatorTest, AutomaticWithRoutesRefreshesInTheBackground) {
  // Seeds the store without going through the coordinator, whose own refresh is therefore still to
  // come.
  routes().applyRefreshedRoutes(test::runSync(RouteList::refreshedRoutes(&session())));
  ASSERT_FALSE(routes().eligibleRoutes(false).isEmpty());
  harness_.backend.clearRequests();
  // If prepareAutoBest waited for the refresh, the runSync below could not finish, as nothing
  // releases the answer until later.
  harness_.holdAnswers = true;
  // Ends while the node refresh is still held.
  test::runSync(coordinator().prepareAutoBest(routes(), session()));
  // The background refresh reaches the backend on a later turn of the event loop.
  EXPECT_TRUE(test::waitUntil([&] { return harness_.backend.heldCount() == 1; }));
  EXPECT_FALSE(harness_.measurer->directProbes.isEmpty());
  EXPECT_TRUE(coordinator().didPrepareAutoBest());
  harness_.holdAnswers = false;
  harness_.backend.releaseHeld();
  ASSERT_TRUE(test::waitUntil([&] { return coordinator().hasRefreshedRoutes(); }));
}

TEST_F(ConnectionPreparationCoordinatorTest,
       ConcurrentCallersShareOneRunAndLaterCallsReturnAtOnce) {
  harness_.holdAnswers = true;
  int finished = 0;
  auto prepare = [](ConnectionPreparationCoordinator* c, RouteStore* r, AppSession* s,
                    int* done) -> QCoro::Task<void> {
    co_await c->prepareAutoBest(*r, *s);
    ++*done;
  };
  auto a = prepare(&coordinator(), &routes(), &session(), &finished);
  auto b = prepare(&coordinator(), &routes(), &session(), &finished);
  ASSERT_TRUE(test::waitUntil([&] { return harness_.backend.heldCount() == 1; }));
  // Neither caller may report the preparation as finished while the node answer it depends on is
  // held.
  EXPECT_EQ(finished, 0);
  harness_.holdAnswers = false;
  harness_.backend.releaseHeld();
  ASSERT_TRUE(test::waitUntil([&] { return finished == 2; }));
  // Taken after both callers ended, so any growth would come from the call below.
  const auto probes = harness_.measurer->directProbes.size();

  // Prepared: even inside the speed-test cooldown and with the mode changed, nothing runs again.
  test::runSync(coordinator().prepareAutoBest(routes(), session()));
  EXPECT_EQ(harness_.measurer->directProbes.size(), probes);
  EXPECT_EQ(harness_.requestCount(kNodes), 1);
}

TEST_F(ConnectionPreparationCoordinatorTest, RefusedSpeedTestStillCountsAsPrepared) {
  routes().applyRefreshedRoutes(test::runSync(RouteList::refreshedRoutes(&session())));
  // A variable named test does not disturb test::runSync: a name before :: is looked up among
  // namespaces and types only.
  auto test = routes().startSpeedTest(false);
  ASSERT_TRUE(test.has_value());
  // The future is passed by value, so the coroutine's frame owns a copy for as long as it waits.
  test::runSync([](RouteStore::SpeedTestFuture f) -> QCoro::Task<void> { co_await f; }(*test));
  const auto probes = harness_.measurer->directProbes.size();
  // The gate refuses inside its cooldown.
  test::runSync(coordinator().prepareAutoBest(routes(), session()));
  // The clock is not advanced after the first test, so the second is refused. An unchanged count
  // shows the refusal, and the flag below shows that preparation ends normally all the same.
  EXPECT_EQ(harness_.measurer->directProbes.size(), probes);
  EXPECT_TRUE(coordinator().didPrepareAutoBest());
  // The background refresh it started.
  ASSERT_TRUE(test::waitUntil([&] { return coordinator().hasRefreshedRoutes(); }));
}

}  // namespace
}  // namespace corvane
