// Figure: "bench speedtest_100_hanging_ratio", the wall time of a speed test over 100 routes
// whose probes all run into the 0.5 s time-out, divided by the bound that 20 probes in flight
// allow: ceil(100 / 20) × 0.5 s. Close to 1 means the probes really overlap.
#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

#include "routes/LatencyMeasurer.h"
#include "routes/RouteStore.h"
#include "routes/VPNRoute.h"
#include "support/Clock.h"
#include "support/Preferences.h"
#include "support/RunSync.h"

using namespace std::chrono_literals;

namespace corvane {
namespace {

constexpr int kRoutes = 100;
constexpr int kParallelBound = 20;
constexpr auto kProbeTimeout = 500ms;

// Every direct probe waits for its time-out and measures nothing.
class HangingMeasurer final : public LatencyMeasurer {
 public:
  // Choosing the direct path points the store at `measureDirect`, the probe that hangs; the tunnel
  // variant below returns an empty result at once.
  QCoro::Task<Path> choosePath() override { co_return Path::direct; }
  QCoro::Task<std::optional<qint64>> measureDirect(VPNRoute) override {
    // The wait suspends the coroutine and hands the thread back to the event loop, so many probes
    // can wait together. A blocking sleep would run them one after another, 100 × 0.5 = 50 s.
    co_await QCoro::sleepFor(kProbeTimeout);
    co_return std::nullopt;
  }
  QCoro::Task<std::optional<QList<LatencyResult>>> measureThroughTunnel(
      QList<LatencyTarget>) override {
    co_return std::nullopt;
  }
};

// The identifier, names, tag, host, node and group key all carry `i`, so no two routes can be
// taken for the same one.
QList<VPNRoute> hundredRoutes() {
  QList<VPNRoute> routes;
  for (int i = 1; i <= kRoutes; ++i) {
    VPNRoute route;
    route.id = i;
    route.displayName = QStringLiteral("Route %1").arg(i);
    route.city = QStringLiteral("City %1").arg(i);
    route.countryCode = QStringLiteral("DE");
    route.countryName = QStringLiteral("Germany");
    route.flag = flagEmoji(route.countryCode);
    route.protocolName = QStringLiteral("VLESS");
    route.selectorTag = QStringLiteral("remote-%1").arg(i);
    route.host = QStringLiteral("h%1.example.net").arg(i);
    route.port = 443;
    route.nodeID = QStringLiteral("node-%1").arg(i);
    route.tier = QStringLiteral("free");
    route.routeGroupKey = QStringLiteral("group-%1").arg(i);
    routes.append(route);
  }
  return routes;
}

// Taking the future by value keeps it in the coroutine's frame for as long as the task is
// suspended.
QCoro::Task<void> awaitTest(RouteStore::SpeedTestFuture future) { co_await future; }

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  using namespace corvane;
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  Preferences preferences(dir.filePath(QStringLiteral("bench.conf")));
  ManualClock clock;
  HangingMeasurer measurer;
  RouteStore store(preferences, clock, measurer);
  store.applyRefreshedRoutes(hundredRoutes());

  QElapsedTimer timer;
  // Started before `startSpeedTest`, so work done inside that call counts too.
  timer.start();
  const auto future = store.startSpeedTest(false);
  // With no test started there is nothing to time: exit code 1 and no figure.
  if (!future) return 1;
  test::runSync(awaitTest(*future), 60s);
  const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  // Integer division rounds up here: (100 + 19) / 20 = 5 batches, × 0.5 s = 2.5 s. Probes run
  // singly would take 50 s and give a ratio near 20.
  const double bound = ((kRoutes + kParallelBound - 1) / kParallelBound) *
                       std::chrono::duration<double>(kProbeTimeout).count();
  std::printf("bench speedtest_100_hanging_ratio: %.3f ratio\n", seconds / bound);
  return 0;
}
