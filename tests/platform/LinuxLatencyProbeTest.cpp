/*
 * Measures TCP connects, and one QUIC handshake that cannot work, against real sockets on the
 * loopback interface, and checks the returned value as well as the time that passed. A socket that
 * listens, is merely bound, or has a full accept queue gives the three outcomes of a connect:
 * success, refusal and silence. The tests don't call accept, because the kernel completes
 * handshakes for a listening socket by itself. Most TCP tests go through measureTcp, which puts an
 * outside stopwatch around the probe, so that a quick failure can be told from one that waited for
 * the time-out.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <vector>

#include "platform/LinuxLatencyProbe.h"
#include "support/RunSync.h"
#include "support/SystemLogCapture.h"

using namespace corvane;
using namespace std::chrono_literals;

namespace {

const NetworkInterface kLoopback{QStringLiteral("lo"), InterfaceType::loopback};

// A TCP socket on 127.0.0.1 with a kernel-chosen port; closed on destruction.
class LoopbackSocket {
 public:
  // The port in the zeroed address is 0, which makes bind pick a free one; getsockname then reads
  // the choice back into the same structure. Until listen is called, the port is taken but refuses
  // connections.
  LoopbackSocket() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~LoopbackSocket() { close(); }
  // A copy would close the same descriptor a second time.
  LoopbackSocket(const LoopbackSocket&) = delete;
  LoopbackSocket& operator=(const LoopbackSocket&) = delete;

  void listen(int backlog) { ASSERT_EQ(::listen(fd_, backlog), 0); }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    // Forgetting the number makes a second close harmless, such as the destructor's after an
    // explicit call; the kernel may have given the number to another file by then.
    fd_ = -1;
  }
  quint16 port() const { return port_; }
  // Of a listening socket: the connections whose handshake completed and that wait in the accept
  // queue.
  int acceptQueueLength() const {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return -1;
    // For a listening socket Linux reports the current accept queue length in this field, not
    // unacknowledged segments.
    return static_cast<int>(info.tcpi_unacked);
  }

 private:
  int fd_ = -1;
  quint16 port_ = 0;
};

// Connects without waiting and keeps the connection open, so that it occupies the listener's
// accept queue.
int parkConnection(quint16 port) {
  // Non-blocking, so connect returns while the handshake is still under way; its result is ignored
  // for that reason. The caller owns the descriptor and has to close it.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  return fd;
}

// The probe's own answer beside the time seen from outside, which also covers name lookup and
// failures that yield no value.
struct Timed {
  std::optional<qint64> milliseconds;
  qint64 elapsedMs;
};

Timed measureTcp(LinuxLatencyProbe& probe, const QString& host, qint64 port,
                 const NetworkInterface& via = kLoopback) {
  QElapsedTimer timer;
  timer.start();
  const auto result = test::runSync(probe.tcpConnectTime(host, port, via));
  return {result, timer.elapsed()};
}

}  // namespace

TEST(LinuxLatencyProbe, ListeningPortGivesItsConnectTime) {
  LinuxLatencyProbe probe;
  LoopbackSocket listener;
  listener.listen(16);

  const Timed timed = measureTcp(probe, QStringLiteral("127.0.0.1"), listener.port());

  ASSERT_TRUE(timed.milliseconds.has_value());
  EXPECT_GE(*timed.milliseconds, 0);
  // The probe's interval lies inside the outer one, and both are cut to whole milliseconds, so the
  // inner value cannot be larger.
  EXPECT_LE(*timed.milliseconds, timed.elapsedMs);
}

TEST(LinuxLatencyProbe, ConnectTimeIsTruncatedToWholeMilliseconds) {
  // Steady time as the probe reads it: the start, then 123.9 ms later at the connection.
  class SteppingClock final : public Clock {
   public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    std::chrono::steady_clock::time_point steadyNow() const override {
      // The first reading gives 0 and the second 123.9 ms, so the difference is 123.9 ms:
      // truncation yields 123, rounding would yield 124. A further reading between the two would
      // shift the result to 247.
      return std::chrono::steady_clock::time_point{} + 123'900us * readings_++;
    }

   private:
    mutable int readings_ = 0;
  };
  const SteppingClock clock;
  LinuxLatencyProbe probe({}, clock);
  LoopbackSocket listener;
  listener.listen(16);

  EXPECT_EQ(
      test::runSync(probe.tcpConnectTime(QStringLiteral("127.0.0.1"), listener.port(), kLoopback)),
      123);
}

TEST(LinuxLatencyProbe, HostNameIsResolvedAndEveryAddressTried) {
  // "localhost" often resolves to ::1 first; nothing listens there, so the probe has to move on
  // to 127.0.0.1.
  LinuxLatencyProbe probe;
  LoopbackSocket listener;
  listener.listen(16);

  const Timed timed = measureTcp(probe, QStringLiteral("localhost"), listener.port());

  EXPECT_TRUE(timed.milliseconds.has_value());
}

TEST(LinuxLatencyProbe, ClosedPortGivesNoneWithoutWaitingForTheTimeOut) {
  LinuxLatencyProbe probe;
  LoopbackSocket closed;  // bound, never listening: the kernel refuses connections
  // The socket stays bound during the measurement, so no other process can start listening on that
  // port and turn the refusal into a success.
  const Timed timed = measureTcp(probe, QStringLiteral("127.0.0.1"), closed.port());

  EXPECT_FALSE(timed.milliseconds.has_value());
  // Well below the 0.5 s time-out: the refusal itself ended the probe.
  EXPECT_LT(timed.elapsedMs, 480);
}

TEST(LinuxLatencyProbe, ListenerThatNeverAcceptsGivesNoneAfterTheTimeOut) {
  LinuxLatencyProbe probe;
  LoopbackSocket listener;
  // Linux lets one completed connection wait even with a backlog of 0, so a queue length of 1
  // already means full.
  listener.listen(0);
  // Fill the accept queue; further handshakes are dropped by the kernel and retried only
  // after a second.
  std::vector<int> parked{parkConnection(listener.port()), parkConnection(listener.port())};
  ASSERT_TRUE(test::waitUntil([&] { return listener.acceptQueueLength() >= 1; }));

  const Timed timed = measureTcp(probe, QStringLiteral("127.0.0.1"), listener.port());

  EXPECT_FALSE(timed.milliseconds.has_value());
  // The lower bound sits 10 ms under the 0.5 s time-out to allow for timer granularity; the upper
  // one is loose for slow machines.
  EXPECT_GE(timed.elapsedMs, 490);
  EXPECT_LT(timed.elapsedMs, 5000);
  for (const int fd : parked) ::close(fd);
}

TEST(LinuxLatencyProbe, FailuresBeforeAnyConnectionGiveNone) {
  LinuxLatencyProbe probe;
  LoopbackSocket listener;
  listener.listen(16);
  struct Case {
    const char* name;
    QString host;
    qint64 port;
    NetworkInterface via;
  };
  // The listener is reachable, so each case fails for its own bad input alone. With listener port
  // 40000 the third case passes 105536, which would wrap to 40000 and connect if it were narrowed
  // to 16 bits unchecked. The last name exceeds the 15 characters Linux allows.
  const Case cases[] = {
      {"port 0", QStringLiteral("127.0.0.1"), 0, kLoopback},
      {"negative port", QStringLiteral("127.0.0.1"), -1, kLoopback},
      {"port above 65535", QStringLiteral("127.0.0.1"), 65536 + listener.port(), kLoopback},
      {"empty host", QString(), listener.port(), kLoopback},
      {"unresolvable host", QStringLiteral("no-such-host.invalid"), listener.port(), kLoopback},
      {"interface that does not exist",
       QStringLiteral("127.0.0.1"),
       listener.port(),
       {QStringLiteral("nosuchif0"), InterfaceType::wired}},
      {"interface name too long for the kernel",
       QStringLiteral("127.0.0.1"),
       listener.port(),
       {QStringLiteral("an-interface-name-of-30-chars"), InterfaceType::wired}},
  };
  for (const Case& c : cases) {
    const Timed timed = measureTcp(probe, c.host, c.port, c.via);
    EXPECT_FALSE(timed.milliseconds.has_value()) << c.name;
    EXPECT_LT(timed.elapsedMs, 5000) << c.name;
  }
}

TEST(LinuxLatencyProbe, ManyProbesSideBySideEachGetTheirOwnResult) {
  LinuxLatencyProbe probe;
  LoopbackSocket open;
  // Ten connections may wait here unaccepted; 64 leaves room for them.
  open.listen(64);
  LoopbackSocket closed;
  std::vector<QCoro::Task<std::optional<qint64>>> tasks;
  for (int i = 0; i < 20; ++i) {
    // QCoro tasks start running when called, so the twenty probes overlap before the first result
    // is awaited. Alternating ports make a swapped result visible as the wrong parity.
    tasks.push_back(probe.tcpConnectTime(QStringLiteral("127.0.0.1"),
                                         i % 2 == 0 ? open.port() : closed.port(), kLoopback));
  }
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(test::runSync(std::move(tasks[i])).has_value(), i % 2 == 0) << "probe " << i;
  }
}

TEST(LinuxLatencyProbe, IPv6LiteralIsReached) {
  const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  // Where IPv6 is disabled, either the socket or the bind fails, and the test is skipped rather
  // than failed.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) ::close(fd);
    GTEST_SKIP() << "no IPv6 loopback here";
  }
  ::listen(fd, 16);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  LinuxLatencyProbe probe;

  const Timed timed = measureTcp(probe, QStringLiteral("::1"), ntohs(address.sin6_port));

  EXPECT_TRUE(timed.milliseconds.has_value());
  ::close(fd);
}

TEST(LinuxLatencyProbe, QuicWithoutItsModuleGivesNoneAndSaysSoOnce) {
  const QString missing = QStringLiteral("/nonexistent/lib/corvane-vpn/libcorvane-quic-probe.so");
  LinuxLatencyProbe probe({}, SystemClock::shared(), missing);
  LoopbackSocket listener;
  listener.listen(16);
  test::SystemLogCapture log(QStringLiteral("com.velmora.corvane.SpeedTest"));

  // The second round shows that the message is not repeated.
  for (int i = 0; i < 2; ++i) {
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(test::runSync(
                  probe.quicHandshakeTime(QStringLiteral("127.0.0.1"), listener.port(), kLoopback)),
              std::nullopt)
        << "probe " << i;
    // Like a handshake that fails: at once, not after the time-out.
    EXPECT_LT(timer.elapsed(), 480) << "probe " << i;
  }
  // The TCP probe does without the module.
  EXPECT_TRUE(measureTcp(probe, QStringLiteral("127.0.0.1"), listener.port()).milliseconds);

  const QStringList lines = log.lines();
  ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
  EXPECT_TRUE(lines.first().contains(missing)) << lines.first().toStdString();
}
