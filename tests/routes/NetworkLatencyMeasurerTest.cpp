/*
 * Checks how NetworkLatencyMeasurer chooses between measuring through a connected tunnel and
 * probing over the physical interface. Three tests run a full speed test: the store asks the
 * measurer, which sends a request to the fake tunnel session or hands probes to
 * DirectLatencyNetwork, and the best route comes back. The physical path and the tunnel state have
 * to be set up before the speed test starts. The last test drops the measurer in the middle of its
 * wait and checks that the wait still ends.
 */
#include <gtest/gtest.h>

#include <QCoroFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "platform/TunnelIdentifiers.h"
#include "routes/DirectLatencyNetwork.h"
#include "routes/NetworkLatencyMeasurer.h"
#include "routes/RouteStore.h"
#include "routes/RouteTestRoutes.h"
#include "support/Clock.h"
#include "support/FakePhysicalNetwork.h"
#include "support/FakeTunnelProfileStore.h"
#include "support/FakeTunnelSession.h"
#include "support/Preferences.h"
#include "support/RunSync.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::FakeTunnelSession;
using test::makeRoutes;

class RecordingProbe final : public LatencyProbe {
 public:
  QCoro::Task<std::optional<qint64>> tcpConnectTime(QString host, qint64 port,
                                                    NetworkInterface via) override {
    calls.append(QStringLiteral("tcp %1:%2 via %3").arg(host).arg(port).arg(via.name));
    co_return 11;
  }
  QCoro::Task<std::optional<qint64>> quicHandshakeTime(QString host, qint64 port,
                                                       NetworkInterface via) override {
    calls.append(QStringLiteral("quic %1:%2 via %3").arg(host).arg(port).arg(via.name));
    co_return 22;
  }
  QStringList calls;
};

// Wraps the store's future in a task for runSync; taking it by value keeps it in the coroutine
// frame while suspended.
QCoro::Task<std::optional<VPNRoute>> awaitTest(RouteStore::SpeedTestFuture future) {
  co_return co_await future;
}

class NetworkLatencyMeasurerTest : public ::testing::Test {
 protected:
  // Route 2 is the TUIC one and so is measured over QUIC, route 1 over TCP, and route 3 has no
  // node and is left out of the measuring.
  NetworkLatencyMeasurerTest() {
    QList<VPNRoute> routes = makeRoutes({{.id = 1}, {.id = 2}, {.id = 3, .node = false}});
    routes[1].protocolName = QStringLiteral("TUIC");
    store.applyRefreshedRoutes(routes);
  }

  // The physical network reports `path`; the direct network keeps it as the latest.
  void physicalPath(NetworkPath path) {
    // Queued before the call so that it fires while physicalInterface waits and watching has
    // started.
    QTimer::singleShot(0, &network, [this, path] { network.drivePath(path); });
    test::runSync(direct.physicalInterface());
  }

  FakeTunnelSession* connectedTunnel() {
    TunnelProfile profile;
    profile.localizedDescription = QStringLiteral("Corvane VPN");
    profile.protocolConfiguration = TunnelProviderProtocol{
        QLatin1StringView(kSystemExtensionBundleIdentifier), QStringLiteral("Corvane"), {}};
    const TunnelProfile stored = profiles.seed(profile);
    FakeTunnelSession* session = profiles.fakeSession(stored.identifier);
    session->setStatusSilently(TunnelSessionStatus::connected);
    return session;
  }

  std::optional<VPNRoute> runSpeedTest() {
    return test::runSync(awaitTest(*store.startSpeedTest(false)), 10s);
  }

  // Later objects are built from earlier ones, so the order matters: on destruction the store goes
  // first, then the measurer, then what the measurer uses.
  QTemporaryDir dir;
  Preferences preferences{dir.filePath(QStringLiteral("Corvane.conf"))};
  ManualClock clock;
  test::FakeTunnelProfileStore profiles;
  TunnelLatencyClient::Locator locator{profiles};
  test::FakePhysicalNetwork network;
  RecordingProbe probe;
  DirectLatencyNetwork direct{network, probe};
  NetworkLatencyMeasurer measurer{locator, direct};
  RouteStore store{preferences, clock, measurer};
};

TEST_F(NetworkLatencyMeasurerTest, ConnectedTunnelMeasuresThroughTheProvider) {
  physicalPath({true, {{QStringLiteral("eth0"), InterfaceType::wired}}});
  FakeTunnelSession* session = connectedTunnel();
  // Results come in reverse, so they must be matched by index: 35 ms belongs to index 1, route 2,
  // and 48 ms to index 0, route 1. Matching by position would make route 1 the best.
  session->queueReply(QByteArray(R"({"operation":"physical-latency-v1","interfaceName":"en0",
      "results":[{"index":1,"milliseconds":35},{"index":0,"milliseconds":48}]})"));

  const auto best = runSpeedTest();

  ASSERT_EQ(session->messages().size(), 1);
  const QJsonObject request = QJsonDocument::fromJson(session->messages()[0]).object();
  const QJsonArray targets = request.value(QStringLiteral("targets")).toArray();
  // Route 3 has no node and gets no target.
  ASSERT_EQ(targets.size(), 2);
  EXPECT_EQ(targets[0].toObject().value(QStringLiteral("index")).toInteger(), 0);
  EXPECT_FALSE(targets[0].toObject().value(QStringLiteral("quic")).toBool());
  EXPECT_TRUE(targets[1].toObject().value(QStringLiteral("quic")).toBool());
  EXPECT_EQ(targets[1].toObject().value(QStringLiteral("host")).toString(),
            QStringLiteral("h2.example.net"));
  EXPECT_TRUE(probe.calls.isEmpty()) << "no direct probe while the tunnel is up";
  ASSERT_TRUE(best);
  EXPECT_EQ(best->id, 2);
}

TEST_F(NetworkLatencyMeasurerTest, WithoutTunnelProbesRunOverThePhysicalInterface) {
  physicalPath({true,
                {{QStringLiteral("utun2"), InterfaceType::wired},
                 {QStringLiteral("wlan0"), InterfaceType::wifi}}});

  const auto best = runSpeedTest();

  QStringList calls = probe.calls;
  // Sorted so that the test does not depend on which probe starts first.
  calls.sort();
  EXPECT_EQ(calls,
            (QStringList{"quic h2.example.net:443 via wlan0", "tcp h1.example.net:443 via wlan0"}));
  ASSERT_TRUE(best);
  // TCP answers 11 and QUIC 22, so route 1 wins.
  EXPECT_EQ(best->id, 1);
  EXPECT_EQ(best->latencyMs, 11);
}

TEST_F(NetworkLatencyMeasurerTest, NeitherTunnelNorInterfaceLeavesEveryRouteWithoutValue) {
  // eth0 would qualify by name and type; the unsatisfied path alone rules it out.
  physicalPath({false, {{QStringLiteral("eth0"), InterfaceType::wired}}});

  EXPECT_FALSE(runSpeedTest());

  EXPECT_TRUE(probe.calls.isEmpty());
  for (const VPNRoute& route : store.routes()) {
    EXPECT_FALSE(route.latencyMs) << route.id;
    // Routes 1 and 2 count as tested though they have no value; route 3, without a node, does not.
    EXPECT_EQ(route.didTestLatency, route.hasNode()) << route.id;
  }
}

// A speed test still waiting for the network path when the app quits: the wait ends after its
// owners are gone and must not write into them.
TEST(NetworkLatencyMeasurerLifetimeTest, AWaitThatOutlivesTheMeasurerTouchesNothingOfIt) {
  test::FakeTunnelProfileStore profiles;
  test::FakePhysicalNetwork network;
  RecordingProbe probe;
  auto locator = std::make_unique<TunnelLatencyClient::Locator>(profiles);
  auto direct = std::make_unique<DirectLatencyNetwork>(network, probe);
  auto measurer = std::make_unique<NetworkLatencyMeasurer>(*locator, *direct);

  bool finished = false;
  auto choose = [](LatencyMeasurer& m, bool& done) -> QCoro::Task<void> {
    co_await m.choosePath();
    done = true;
  };
  // A QCoro task starts running at once, so it is already suspended in the wait, with no path to
  // end it, when the owners are destroyed below.
  QCoro::Task<void> waiting = choose(*measurer, finished);
  measurer.reset();
  direct.reset();
  locator.reset();

  EXPECT_TRUE(test::waitUntil([&] { return finished; }))
      << "the wait runs out instead of staying suspended";
}

}  // namespace
}  // namespace corvane
