/*
 * Measures QUIC handshakes against a local server process and against ports where no server
 * answers. A trusted server must give a time, and its log must show what the client offered; an
 * untrusted certificate, a closed port and a silent port must each give no value. Most tests go
 * through LinuxLatencyProbe with the build tree's module, while the last drives QuicProbe directly
 * to check when and how often it reports. The fixture skips its tests where the server program is
 * not installed.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTest>

#include "platform/InstallLocation.h"
#include "platform/LinuxLatencyProbe.h"
#include "platform/quic/QuicProbe.h"
#include "support/QuicTestServer.h"
#include "support/RunSync.h"
#include "support/TestCertificates.h"

using namespace corvane;
using test::QuicTestServer;
using test::TestCertificates;

namespace {

const NetworkInterface kLoopback{QStringLiteral("lo"), InterfaceType::loopback};
// The module the application loads, where the build tree holds it.
QString quicModule() {
  return InstallLocation(QStringLiteral(CORVANE_TEST_APPLICATION)).quicProbeModulePath();
}

}  // namespace

class QuicProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!QuicTestServer::isAvailable())
      GTEST_SKIP() << "gtlsserver (ngtcp2-server) is not installed";
  }
};

// The bytes of the server's hex dumps ("00000000  01 00 01 67 ...  |...|"), in order.
QByteArray dumpedBytes(const QByteArray& log) {
  QByteArray bytes;
  for (const QByteArray& line : log.split('\n')) {
    // A dump line has an 8-digit offset and two spaces before its bytes, 10 characters in all;
    // other log lines are passed over here or by the hexadecimal check below.
    if (line.size() < 10 || line.mid(8, 2) != "  ") continue;
    bool isOffset = false;
    line.left(8).toUInt(&isOffset, 16);
    if (!isOffset) continue;
    const qsizetype bar = line.indexOf('|');
    // The bytes end at the bar before the text column: with the bar at 60, 50 characters are taken
    // from position 10, and without one the rest of the line. simplified() turns wider gaps into
    // single spaces, so that split() gives no empty parts.
    for (const QByteArray& hex : line.mid(10, bar < 0 ? -1 : bar - 10).simplified().split(' ')) {
      bool ok = false;
      const uint value = hex.toUInt(&ok, 16);
      if (ok && hex.size() == 2) bytes.append(static_cast<char>(value));
    }
  }
  return bytes;
}

TEST_F(QuicProbeTest, HandshakeWithATrustedServerGivesItsTimeAndOffersH3WithDatagrams) {
  TestCertificates certificates(QStringLiteral("DNS:localhost,IP:127.0.0.1"));
  ASSERT_TRUE(certificates.ok());
  QuicTestServer server(certificates);
  ASSERT_TRUE(server.started());
  LinuxLatencyProbe probe(certificates.path("ca.pem"), SystemClock::shared(), quicModule());

  const auto milliseconds =
      test::runSync(probe.quicHandshakeTime(QStringLiteral("127.0.0.1"), server.port(), kLoopback));

  ASSERT_TRUE(milliseconds.has_value());
  EXPECT_GE(*milliseconds, 0);
  const QByteArray log = server.log();
  EXPECT_TRUE(log.contains("remote transport_parameters max_datagram_frame_size=1200"))
      << log.data();
  // The ClientHello's ALPN extension (type 0x0010) lists exactly one protocol, "h3".
  const QByteArray alpnExtension("\x00\x10\x00\x05\x00\x03\x02h3", 9);
  // The 9 bytes are type 0x0010, extension length 5, list length 3, name length 2 and "h3". A
  // further protocol would change both lengths and break the match. The dump is joined first
  // because the extension may run across two dump lines.
  EXPECT_TRUE(dumpedBytes(log).contains(alpnExtension)) << log.data();
  // The server only sets up HTTP/3 once it has chosen "h3".
  EXPECT_TRUE(log.contains("http: control stream")) << log.data();
}

TEST_F(QuicProbeTest, HandshakeThatCannotBeTrustedGivesNone) {
  struct Case {
    const char* name;
    const char* subjectAltName;
    bool trustTestCa;
    const char* host;
  };
  // Each row spoils one thing: the first leaves the CA untrusted while the names fit, the other
  // two trust the CA but have no name that covers 127.0.0.1.
  const Case cases[] = {
      {"certificate from an unknown CA", "DNS:localhost,IP:127.0.0.1", false, "127.0.0.1"},
      {"certificate for another name", "DNS:other.example", true, "127.0.0.1"},
      {"certificate for another address", "IP:127.0.0.2", true, "127.0.0.1"},
  };
  for (const Case& c : cases) {
    TestCertificates certificates(QString::fromLatin1(c.subjectAltName));
    ASSERT_TRUE(certificates.ok()) << c.name;
    QuicTestServer server(certificates);
    ASSERT_TRUE(server.started()) << c.name;
    LinuxLatencyProbe probe(c.trustTestCa ? certificates.path("ca.pem") : QString(),
                            SystemClock::shared(), quicModule());

    const auto milliseconds = test::runSync(
        probe.quicHandshakeTime(QString::fromLatin1(c.host), server.port(), kLoopback));

    EXPECT_FALSE(milliseconds.has_value()) << c.name;
  }
}

TEST_F(QuicProbeTest, NobodyListeningGivesNone) {
  LinuxLatencyProbe probe({}, SystemClock::shared(), quicModule());
  QElapsedTimer timer;
  timer.start();
  const auto milliseconds = test::runSync(probe.quicHandshakeTime(
      QStringLiteral("127.0.0.1"), QuicTestServer::freeUdpPort(), kLoopback));
  EXPECT_FALSE(milliseconds.has_value());
  // The limit is wide on purpose: it shows that the probe ends by itself without tying the test to
  // a machine's speed.
  EXPECT_LT(timer.elapsed(), 5000);
}

TEST_F(QuicProbeTest, ServerThatNeverAnswersGivesNoneAfterTheTimeOut) {
  // A bound UDP socket that reads nothing: no reply and no "port unreachable".
  quint16 port = 0;
  // `port` goes in as 0 and holds the bound port afterwards, so this must come before the
  // measurement.
  const int silent = QuicTestServer::bindLoopbackUdp(port);
  LinuxLatencyProbe probe({}, SystemClock::shared(), quicModule());
  QElapsedTimer timer;
  timer.start();
  const auto milliseconds = test::runSync(
      probe.quicHandshakeTime(QStringLiteral("127.0.0.1"), port, kLoopback));
  EXPECT_FALSE(milliseconds.has_value());
  // A failure before 490 ms would mean that the probe gave up for another reason than silence.
  EXPECT_GE(timer.elapsed(), 490);
  EXPECT_LT(timer.elapsed(), 5000);
  ::close(silent);
}

TEST_F(QuicProbeTest, QuicProbeReportsOnceAndOnlyFromTheEventLoop) {
  // An address nobody serves: the probe reports a failure, exactly once, never inside start().
  auto credentials = QuicProbe::makeCredentials({});
  QuicProbe quic(QStringLiteral("127.0.0.1"), QHostAddress(QStringLiteral("127.0.0.1")),
                 QuicTestServer::freeUdpPort(), QStringLiteral("lo"), credentials);
  int reports = 0;
  // Starts as true, so that the last check passes only if the signal really delivered false.
  bool completed = true;
  // Connected before start(), so that a report made inside start() would be counted and caught by
  // the next check.
  QObject::connect(&quic, &QuicProbe::finished, [&](bool result) {
    ++reports;
    completed = result;
  });
  quic.start();
  EXPECT_EQ(reports, 0);
  ASSERT_TRUE(test::waitUntil([&] { return reports > 0; }));
  // Asserts that nothing happens: a second report would come within this time.
  QTest::qWait(100);
  EXPECT_EQ(reports, 1);
  EXPECT_FALSE(completed);
}
