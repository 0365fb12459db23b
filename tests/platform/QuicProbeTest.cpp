#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "platform/LinuxLatencyProbe.h"
#include "platform/QuicProbe.h"
#include "support/RunSync.h"

using namespace corvane;

namespace {

const NetworkInterface kLoopback{QStringLiteral("lo"), InterfaceType::loopback};
const QString kServer = QStringLiteral("/usr/sbin/gtlsserver");

// A free UDP port on 127.0.0.1 (free at the moment of asking).
quint16 freeUdpPort() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

bool runOpenssl(const QStringList& arguments, const QString& directory) {
  QProcess openssl;
  openssl.setWorkingDirectory(directory);
  openssl.start(QStringLiteral("openssl"), arguments);
  return openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit &&
         openssl.exitCode() == 0;
}

// A throw-away CA and a server certificate it signed, made fresh for each test run.
class TestCertificates {
 public:
  // `subjectAltName` as openssl writes it, e.g. "DNS:localhost,IP:127.0.0.1".
  explicit TestCertificates(const QString& subjectAltName) {
    const QString dir = directory_.path();
    QFile extensions(dir + QStringLiteral("/server.ext"));
    extensions.open(QIODevice::WriteOnly);
    extensions.write("basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=" +
                     subjectAltName.toUtf8() + "\n");
    extensions.close();
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"),
                         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                         QStringLiteral("-nodes")};
    ok_ = runOpenssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                         QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"),
                                     QStringLiteral("-out"), QStringLiteral("ca.pem"),
                                     QStringLiteral("-days"), QStringLiteral("2"),
                                     QStringLiteral("-subj"), QStringLiteral("/CN=Probe Test CA")},
                     dir) &&
          runOpenssl(QStringList{QStringLiteral("req")} + ec +
                         QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"),
                                     QStringLiteral("-out"), QStringLiteral("server.csr"),
                                     QStringLiteral("-subj"), QStringLiteral("/CN=probe-server")},
                     dir) &&
          runOpenssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                      QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                      QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                      QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
                      QStringLiteral("server.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                      QStringLiteral("-extfile"), QStringLiteral("server.ext")},
                     dir);
  }
  bool ok() const { return ok_; }
  QString path(const char* name) const { return directory_.filePath(QLatin1String(name)); }

 private:
  QTemporaryDir directory_;
  bool ok_ = false;
};

// Debian's ngtcp2 example server on 127.0.0.1, its debug output kept for inspection.
class QuicServer {
 public:
  QuicServer(const TestCertificates& certificates) : port_(freeUdpPort()) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(kServer, {QStringLiteral("--timeout=5s"), QStringLiteral("127.0.0.1"),
                             QString::number(port_), certificates.path("server.key"),
                             certificates.path("server.pem")});
    started_ = process_.waitForStarted(5000);
    // It prints its document root once it is set up and listening.
    if (started_) {
      started_ = test::waitUntil([this] {
        process_.waitForReadyRead(10);
        log_ += process_.readAll();
        return log_.contains("document root");
      });
    }
  }
  ~QuicServer() {
    process_.kill();
    process_.waitForFinished(5000);
  }
  bool started() const { return started_; }
  quint16 port() const { return port_; }
  QByteArray log() {
    process_.waitForReadyRead(200);
    log_ += process_.readAll();
    return log_;
  }

 private:
  quint16 port_;
  QProcess process_;
  QByteArray log_;
  bool started_ = false;
};

}  // namespace

class QuicProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!QFile::exists(kServer)) GTEST_SKIP() << "gtlsserver (ngtcp2-server) is not installed";
  }
};

// The bytes of the server's hex dumps ("00000000  01 00 01 67 ...  |...|"), in order.
QByteArray dumpedBytes(const QByteArray& log) {
  QByteArray bytes;
  for (const QByteArray& line : log.split('\n')) {
    if (line.size() < 10 || line.mid(8, 2) != "  ") continue;
    bool isOffset = false;
    line.left(8).toUInt(&isOffset, 16);
    if (!isOffset) continue;
    const qsizetype bar = line.indexOf('|');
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
  QuicServer server(certificates);
  ASSERT_TRUE(server.started());
  LinuxLatencyProbe probe(certificates.path("ca.pem"));

  const auto milliseconds =
      test::runSync(probe.quicHandshakeTime(QStringLiteral("127.0.0.1"), server.port(), kLoopback));

  ASSERT_TRUE(milliseconds.has_value());
  EXPECT_GE(*milliseconds, 0);
  const QByteArray log = server.log();
  EXPECT_TRUE(log.contains("remote transport_parameters max_datagram_frame_size=1200"))
      << log.data();
  // The ClientHello's ALPN extension (type 0x0010) lists exactly one protocol, "h3".
  const QByteArray alpnExtension("\x00\x10\x00\x05\x00\x03\x02h3", 9);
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
  const Case cases[] = {
      {"certificate from an unknown CA", "DNS:localhost,IP:127.0.0.1", false, "127.0.0.1"},
      {"certificate for another name", "DNS:other.example", true, "127.0.0.1"},
      {"certificate for another address", "IP:127.0.0.2", true, "127.0.0.1"},
  };
  for (const Case& c : cases) {
    TestCertificates certificates(QString::fromLatin1(c.subjectAltName));
    ASSERT_TRUE(certificates.ok()) << c.name;
    QuicServer server(certificates);
    ASSERT_TRUE(server.started()) << c.name;
    LinuxLatencyProbe probe(c.trustTestCa ? certificates.path("ca.pem") : QString());

    const auto milliseconds = test::runSync(
        probe.quicHandshakeTime(QString::fromLatin1(c.host), server.port(), kLoopback));

    EXPECT_FALSE(milliseconds.has_value()) << c.name;
  }
}

TEST_F(QuicProbeTest, NobodyListeningGivesNone) {
  LinuxLatencyProbe probe;
  QElapsedTimer timer;
  timer.start();
  const auto milliseconds =
      test::runSync(probe.quicHandshakeTime(QStringLiteral("127.0.0.1"), freeUdpPort(), kLoopback));
  EXPECT_FALSE(milliseconds.has_value());
  EXPECT_LT(timer.elapsed(), 5000);
}

TEST_F(QuicProbeTest, ServerThatNeverAnswersGivesNoneAfterTheTimeOut) {
  // A bound UDP socket that reads nothing: no reply and no "port unreachable".
  const int silent = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
  LinuxLatencyProbe probe;
  QElapsedTimer timer;
  timer.start();
  const auto milliseconds = test::runSync(
      probe.quicHandshakeTime(QStringLiteral("127.0.0.1"), ntohs(address.sin_port), kLoopback));
  EXPECT_FALSE(milliseconds.has_value());
  EXPECT_GE(timer.elapsed(), 490);
  EXPECT_LT(timer.elapsed(), 5000);
  ::close(silent);
}

TEST_F(QuicProbeTest, QuicProbeReportsOnceAndOnlyFromTheEventLoop) {
  // An address nobody serves: the probe reports a failure, exactly once, never inside start().
  auto credentials = QuicProbe::makeCredentials({});
  QuicProbe quic(QStringLiteral("127.0.0.1"), QHostAddress(QStringLiteral("127.0.0.1")),
                 freeUdpPort(), QStringLiteral("lo"), credentials);
  int reports = 0;
  bool completed = true;
  QObject::connect(&quic, &QuicProbe::finished, [&](bool result) {
    ++reports;
    completed = result;
  });
  quic.start();
  EXPECT_EQ(reports, 0);
  ASSERT_TRUE(test::waitUntil([&] { return reports > 0; }));
  QTest::qWait(100);
  EXPECT_EQ(reports, 1);
  EXPECT_FALSE(completed);
}
