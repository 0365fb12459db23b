/*
 * Checks how DirectLatencyNetwork picks the interface for direct latency probes and passes the
 * probes on. A fake physical network supplies paths by hand, a recording probe answers with fixed
 * times, and a log capture shows which choice was reported. Watching begins with the first
 * physicalInterface call, so a test queues its first path on a timer and lets runSync turn the
 * event loop. Later paths can be driven directly and are seen by the next call.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include "routes/DirectLatencyNetwork.h"
#include "support/FakePhysicalNetwork.h"
#include "support/RunSync.h"
#include "support/SystemLogCapture.h"

using namespace corvane;
using namespace std::chrono_literals;

namespace {

const QString kLogCategory = QStringLiteral("com.velmora.corvane.SpeedTest");

// Records which probe ran, for which target and interface.
class RecordingProbe final : public LatencyProbe {
 public:
  QCoro::Task<std::optional<qint64>> tcpConnectTime(QString host, qint64 port,
                                                    NetworkInterface via) override {
    calls.append(QStringLiteral("tcp %1:%2 via %3").arg(host).arg(port).arg(via.name));
    // Differs from the 22 of the QUIC probe, so a result shows which of the two probes produced
    // it.
    co_return 11;
  }
  QCoro::Task<std::optional<qint64>> quicHandshakeTime(QString host, qint64 port,
                                                       NetworkInterface via) override {
    calls.append(QStringLiteral("quic %1:%2 via %3").arg(host).arg(port).arg(via.name));
    co_return 22;
  }
  QStringList calls;
};

NetworkInterface wired(const char* name) { return {QLatin1StringView(name), InterfaceType::wired}; }
NetworkInterface wifi(const char* name) { return {QLatin1StringView(name), InterfaceType::wifi}; }

// Members are built in declaration order, so the network and probe exist before the object that is
// given them, and they go after it.
class DirectLatencyNetworkTest : public ::testing::Test {
 protected:
  test::FakePhysicalNetwork network;
  RecordingProbe probe;
  DirectLatencyNetwork direct{network, probe};
  test::SystemLogCapture log{kLogCategory};
};

}  // namespace

TEST_F(DirectLatencyNetworkTest, ChoosesTheFirstPhysicalInterfaceOfTheLatestPath) {
  struct Case {
    const char* name;
    NetworkPath path;
    std::optional<QString> chosen;
  };
  // Within a satisfied path the list order decides, not the type: eth0 wins over wlan0 only when
  // listed first. Names such as utun3, ppp0 and ipsec1 are passed over even when typed wired or
  // Wi-Fi, and so are the loopback and other types. With nothing left, or an unsatisfied path, the
  // answer is empty.
  const Case cases[] = {
      {"another VPN's tunnel listed first",
       {true, {wired("utun3"), wifi("wlan0")}},
       QStringLiteral("wlan0")},
      {"wired listed before Wi-Fi", {true, {wired("eth0"), wifi("wlan0")}}, QStringLiteral("eth0")},
      {"Wi-Fi listed before wired",
       {true, {wifi("wlan0"), wired("eth0")}},
       QStringLiteral("wlan0")},
      {"PPP and IPsec names skipped whatever their type",
       {true, {wifi("ppp0"), wired("ipsec1"), wired("enp3s0")}},
       QStringLiteral("enp3s0")},
      {"cellular",
       {true, {{QStringLiteral("wwan0"), InterfaceType::cellular}}},
       QStringLiteral("wwan0")},
      {"loopback and other types skipped",
       {true,
        {{QStringLiteral("lo"), InterfaceType::loopback},
         {QStringLiteral("wg0"), InterfaceType::other},
         wired("eth1")}},
       QStringLiteral("eth1")},
      {"only tunnels", {true, {wired("utun0"), wired("ppp0"), wired("ipsec0")}}, std::nullopt},
      {"no default route (path not satisfied)", {false, {wired("eth0")}}, std::nullopt},
      {"no interface at all", {true, {}}, std::nullopt},
  };
  // Watching starts with the first call; from then on every driven path is taken at once.
  QTimer::singleShot(0, &network, [this] { network.drivePath({}); });
  test::runSync(direct.physicalInterface());
  for (const Case& c : cases) {
    // Drops the line logged by the previous call, so the comparison below sees exactly one line
    // for this case.
    log.clear();
    network.drivePath(c.path);
    const auto chosen = test::runSync(direct.physicalInterface());
    EXPECT_EQ(chosen ? std::optional<QString>(chosen->name) : std::nullopt, c.chosen) << c.name;
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("info: speed test physical interface: ") +
                                       c.chosen.value_or(QStringLiteral("unavailable"))})
        << c.name;
  }
  // The warm-up call and the nine cases share one start of the watch.
  EXPECT_EQ(network.startCount(), 1);
}

TEST_F(DirectLatencyNetworkTest, WithoutAnyPathItGivesUpAfterThirtyChecksSilently) {
  QElapsedTimer timer;
  timer.start();
  EXPECT_FALSE(test::runSync(direct.physicalInterface()).has_value());
  EXPECT_GE(timer.elapsed(),
            30 * 20 * 9 / 10);  // 30 checks 20 ms apart; short timers may fire a little early
  EXPECT_LT(timer.elapsed(), 5000);
  // Silence tells never having had a path from having an unusable one, which logs "unavailable".
  EXPECT_TRUE(log.lines().isEmpty());
  EXPECT_EQ(network.startCount(), 1);
}

TEST_F(DirectLatencyNetworkTest, FirstPathEndsTheWaitAndLaterCallsAnswerAtOnce) {
  QTimer::singleShot(100ms, &network, [this] { network.drivePath({true, {wired("eth0")}}); });
  QElapsedTimer timer;
  timer.start();
  const auto first = test::runSync(direct.physicalInterface());
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->name, QStringLiteral("eth0"));
  // 30 checks of 20 ms make 600 ms; a result before 590 ms means that the path at 100 ms ended the
  // wait.
  EXPECT_LT(timer.elapsed(), 590);  // before the checks ran out

  // The watch is already running, so this unsatisfied path replaces eth0 at once and the next call
  // returns nothing instead of the old choice.
  network.drivePath({false, {}});
  EXPECT_FALSE(test::runSync(direct.physicalInterface()).has_value());
  EXPECT_EQ(log.lines(),
            (QStringList{QStringLiteral("info: speed test physical interface: eth0"),
                         QStringLiteral("info: speed test physical interface: unavailable")}));
  EXPECT_EQ(network.startCount(), 1);
}

TEST_F(DirectLatencyNetworkTest, ProbesRunOverTheGivenInterface) {
  EXPECT_EQ(test::runSync(
                direct.testTCPConnectionLatency(QStringLiteral("a.example"), 443, wired("eth0"))),
            11);
  EXPECT_EQ(test::runSync(
                direct.testQUICConnectionLatency(QStringLiteral("b.example"), 8443, wifi("wlan0"))),
            22);
  EXPECT_EQ(probe.calls, (QStringList{QStringLiteral("tcp a.example:443 via eth0"),
                                      QStringLiteral("quic b.example:8443 via wlan0")}));
}
