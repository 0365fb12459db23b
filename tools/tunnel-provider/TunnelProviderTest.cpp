#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>
#include <optional>

#include "TunnelProvider.h"
#include "platform/JsonTunnelProfileStore.h"
#include "platform/ProviderFrame.h"
#include "platform/ProviderFrameReader.h"
#include "routes/NodeLatencyMessages.h"
#include "routes/TunnelLatencyClient.h"
#include "support/FileSizeLimit.h"
#include "support/RunSync.h"
#include "support/TunnelProviderProcess.h"

namespace corvane::provider {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

constexpr const char* kServer = "203.0.113.7";

QJsonObject validStart(const QString& session) {
  const QJsonObject document{
      {"log", QJsonObject{}},
      {"experimental", QJsonObject{}},
      {"dns", QJsonObject{}},
      {"inbounds", QJsonArray{}},
      {"outbounds",
       QJsonArray{QJsonObject{{"type", "vless"}, {"tag", "remote-node"}, {"server", kServer}}}},
      {"route", QJsonObject{}},
  };
  const QJsonObject options{{"configContent", QString::fromUtf8(QJsonDocument(document).toJson())},
                            {"selectedRouteTag", "remote-node"},
                            {"selectedRouteName", "Tokyo 1"},
                            {"deviceID", "device-1"},
                            {"sessionID", "4f1c2d7e-0000-4000-8000-000000000001"},
                            {"nodeID", "17"},
                            {"protectedServerIP", kServer}};
  return QJsonObject{{"type", "start"},
                     {"session", session},
                     {"profile", QJsonObject{{"identifier", "profile-1"}}},
                     {"options", options}};
}

// A "message" frame carrying a latency request for `targets` (host, port) numbered from 0.
QJsonObject latencyMessage(qint64 id, const QList<std::pair<QString, quint16>>& targets) {
  QJsonArray list;
  for (qsizetype i = 0; i < targets.size(); ++i) {
    list.append(QJsonObject{
        {"index", i}, {"host", targets[i].first}, {"port", targets[i].second}, {"quic", false}});
  }
  const QJsonObject request{{"operation", "physical-latency-v1"}, {"targets", list}};
  return QJsonObject{{"type", "message"},
                     {"id", id},
                     {"payload", ProviderFrame::encodePayload(
                                     QJsonDocument(request).toJson(QJsonDocument::Compact))}};
}

sockaddr_un unixAddress(const QString& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray encoded = QFile::encodeName(path);
  std::memcpy(address.sun_path, encoded.constData(),
              std::min<size_t>(size_t(encoded.size()), sizeof(address.sun_path) - 1));
  return address;
}

// One client of the provider over its socket, reading frames as they come.
class Client {
 public:
  explicit Client(const QString& socketPath) {
    socket_.connectToServer(socketPath);
    socket_.waitForConnected(5000);
    QObject::connect(&socket_, &QLocalSocket::readyRead, [this] {
      try {
        reader_.append(socket_.readAll());
        while (auto frame = reader_.next()) received.append(*frame);
      } catch (const ProviderFrameError&) {
        broken = true;
      }
    });
  }

  void send(const QJsonObject& frame) { sendBytes(ProviderFrame::encode(frame)); }
  void sendBytes(const QByteArray& bytes) {
    socket_.write(bytes);
    socket_.flush();
  }
  bool isConnected() const { return socket_.state() == QLocalSocket::ConnectedState; }

  // The answer to a query: the state of the provider's tunnel; none when none came.
  std::optional<QJsonObject> state() {
    const qsizetype before = received.size();
    send(QJsonObject{{"type", "query"}});
    std::optional<QJsonObject> answer;
    waitUntil(
        [&] {
          for (qsizetype i = before; i < received.size() && !answer; ++i) {
            if (received[i].value("type").toString() == QLatin1String("state"))
              answer = received[i];
          }
          return answer.has_value() || !isConnected();
        },
        5s);
    return answer;
  }

  // True once the provider has read every byte sent so far.
  bool providerReadEverything() {
    int unread = 0;
    return ::ioctl(static_cast<int>(socket_.socketDescriptor()), SIOCOUTQ, &unread) == 0 &&
           unread == 0 && socket_.bytesToWrite() == 0;
  }

  bool hasReceived(const char* type) const {
    for (const QJsonObject& frame : received) {
      if (frame.value("type").toString() == QLatin1String(type)) return true;
    }
    return false;
  }

  QList<QJsonObject> received;
  bool broken = false;

 private:
  QLocalSocket socket_;
  ProviderFrameReader reader_;
};

// A client that speaks through a raw socket and reads nothing.
class SilentClient {
 public:
  explicit SilentClient(const QString& socketPath) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const sockaddr_un address = unixAddress(socketPath);
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  }
  ~SilentClient() { ::close(fd_); }

  // Writes `bytes` while the provider runs on this thread; false once the provider has closed the
  // connection (or after 20 s).
  bool write(const QByteArray& bytes) {
    qsizetype done = 0;
    QDeadlineTimer deadline(20s);
    while (connected_ && done < bytes.size() && !deadline.hasExpired()) {
      const ssize_t n = ::send(fd_, bytes.constData() + done, size_t(bytes.size() - done),
                               MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        done += n;
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        connected_ = false;
      } else {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      }
    }
    return connected_ && done == bytes.size();
  }

  // Whether the provider has closed the connection, without reading what it sent.
  bool closedByPeer() {
    pollfd entry{fd_, POLLRDHUP, 0};
    return ::poll(&entry, 1, 0) == 1 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR));
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// A client on a raw socket that is made before it connects, so that connecting takes no new file.
class RawClient {
 public:
  RawClient() : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
  ~RawClient() { ::close(fd_); }

  bool connectTo(const QString& socketPath) {
    const sockaddr_un address = unixAddress(socketPath);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
      return false;
    }
    return ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK) == 0;
  }

  bool send(const QJsonObject& frame) {
    const QByteArray bytes = ProviderFrame::encode(frame);
    return ::send(fd_, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
  }

  // The next frame of `type`, read while the provider runs on this thread; none when the
  // connection ended or none came.
  std::optional<QJsonObject> waitForFrame(const char* type) {
    std::optional<QJsonObject> found;
    bool ended = false;
    waitUntil([&] {
      char buffer[4096];
      ssize_t n;
      while ((n = ::recv(fd_, buffer, sizeof(buffer), 0)) > 0)
        reader_.append(QByteArray(buffer, n));
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) ended = true;
      while (auto frame = reader_.next()) {
        if (frame->value("type").toString() == QLatin1String(type)) found = *frame;
      }
      return found.has_value() || ended;
    });
    return found;
  }

 private:
  int fd_;
  ProviderFrameReader reader_;
};

// Takes every file descriptor this process may still open, until it is destroyed.
class NoFreeFiles {
 public:
  NoFreeFiles() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    // A low soft limit leaves few descriptors to fill.
    int highest = 0;
    for (const QString& name :
         QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::NoDotAndDotDot)) {
      highest = std::max(highest, name.toInt());
    }
    rlimit low = saved_;
    low.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, rlim_t(highest) + 64);
    ::setrlimit(RLIMIT_NOFILE, &low);
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held_.push_back(fd);
  }
  ~NoFreeFiles() {
    for (const int fd : held_) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved_);
  }
  NoFreeFiles(const NoFreeFiles&) = delete;
  NoFreeFiles& operator=(const NoFreeFiles&) = delete;

 private:
  rlimit saved_{};
  std::vector<int> held_;
};

// A TCP listener on 127.0.0.1 whose only backlog place is taken: a connect to it neither completes
// nor fails, so each probe of it holds its socket until the probe's time is up.
class BlackHole {
 public:
  BlackHole() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length);
    ::listen(listener_, 0);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::connect(filler_, reinterpret_cast<sockaddr*>(&address), length);
  }
  ~BlackHole() {
    ::close(filler_);
    ::close(listener_);
  }
  BlackHole(const BlackHole&) = delete;
  BlackHole& operator=(const BlackHole&) = delete;

  quint16 port() const { return port_; }

 private:
  int listener_ = -1;
  int filler_ = -1;
  quint16 port_ = 0;
};

class TunnelProviderTest : public ::testing::Test {
 protected:
  // A provider in this process, with limits small enough to reach in a test.
  void startProvider(bool serveControl = false) {
    TunnelProvider::Settings settings;
    settings.runtimeDirectory = root.filePath("runtime");
    settings.appGroupDirectory = root.filePath("group");
    settings.behaviour.connectDelay = 10ms;
    settings.serveControl = serveControl;
    settings.maxClients = 3;
    settings.partialFrameTimeout = 1s;
    settings.maxUnsentBytes = 64 * 1024;
    settings.measurements = {.perClient = 2, .probesInFlight = 40};
    provider = std::make_unique<TunnelProvider>(settings);
    ASSERT_TRUE(provider->listen());
  }
  QString socketPath() const {
    return root.filePath("runtime/") + QLatin1String(ProviderFrame::kSocketName);
  }
  // Waits until the provider's tunnel shows `status`.
  static bool waitForStatus(Client& client, const char* status) {
    return waitUntil([&] {
      const auto state = client.state();
      return state && state->value("status").toString() == QLatin1String(status);
    });
  }

  QTemporaryDir root;
  std::unique_ptr<TunnelProvider> provider;
};

TEST_F(TunnelProviderTest, ClientsBeyondTheLimitAreClosedAtOnce) {
  startProvider();
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 3; ++i) {
    clients.push_back(std::make_unique<Client>(socketPath()));
    ASSERT_TRUE(clients.back()->state()) << "client " << i;
  }
  Client extra(socketPath());
  EXPECT_TRUE(waitUntil([&] { return !extra.isConnected(); }));

  // A place that frees up is taken again.
  clients.pop_back();
  ASSERT_TRUE(waitUntil([&] {
    Client again(socketPath());
    return again.state().has_value();
  }));
}

TEST_F(TunnelProviderTest, AFrameThatDoesNotCompleteInTimeClosesItsClient) {
  startProvider();
  const QByteArray query = ProviderFrame::encode(QJsonObject{{"type", "query"}});

  Client slow(socketPath());
  QByteArray header(4, '\0');
  qToBigEndian<quint32>(1000, header.data());
  slow.sendBytes(header + QByteArray(10, ' '));

  // A frame sent in pieces that completes in time is answered; so is a whole one after it.
  Client patient(socketPath());
  patient.sendBytes(query.left(3));
  ASSERT_TRUE(waitUntil([&] { return patient.providerReadEverything(); }));
  patient.sendBytes(query.mid(3));
  EXPECT_TRUE(waitUntil([&] { return patient.hasReceived("state"); }));

  EXPECT_TRUE(waitUntil([&] { return !slow.isConnected(); }, 5s));
  EXPECT_TRUE(patient.isConnected());
  EXPECT_TRUE(patient.state().has_value());
}

TEST_F(TunnelProviderTest, AClientThatLeavesItsAnswersUnreadIsClosed) {
  startProvider();
  Client reader(socketPath());
  ASSERT_TRUE(reader.state());

  SilentClient silent(socketPath());
  const QByteArray query = ProviderFrame::encode(QJsonObject{{"type", "query"}});
  QByteArray queries;
  for (int i = 0; i < 1000; ++i) queries += query;
  // About 100 bytes of answer per query: 100,000 queries would leave some 10 MB unread.
  bool open = true;
  for (int round = 0; round < 100 && open; ++round) open = silent.write(queries);
  EXPECT_FALSE(open && !silent.closedByPeer()) << "still served after 100,000 unread answers";

  // Everyone else is served as before.
  EXPECT_TRUE(reader.state().has_value());
}

// A client that connects while the provider has no file left for it waits until one is free and
// is then served; the provider's socket stays where clients find it.
TEST_F(TunnelProviderTest, AClientThatComesWhileNoFileIsFreeIsServedOnceOneIs) {
  startProvider();
  RawClient early;
  bool connected = false;
  bool socketStayed = false;
  {
    // Failures are reported after this scope: reporting needs files too.
    NoFreeFiles exhausted;
    connected = early.connectTo(socketPath());
    // Nothing to wait for: the provider tries to take the client and cannot. The time gives it
    // many tries, and every chance to give up its socket.
    QTest::qWait(300);
    socketStayed = QFile::exists(socketPath());
  }
  ASSERT_TRUE(connected);
  EXPECT_TRUE(socketStayed) << "the socket is gone while files are short";
  ASSERT_TRUE(early.send(QJsonObject{{"type", "query"}}));
  EXPECT_TRUE(early.waitForFrame("state")) << "the waiting client is not served";

  Client later(socketPath());
  EXPECT_TRUE(later.state()) << "a new client is not served";
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(socketPath()).constData(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0077, 0u) << "the socket is open to others";
}

// The reply to the "message" frame `id`, decoded as the app decodes it; none before it came.
std::optional<NodeLatencyResponse> latencyReply(const Client& client, qint64 id) {
  for (const QJsonObject& frame : client.received) {
    if (frame.value("type").toString() != QLatin1String("reply") ||
        frame.value("id").toInteger() != id) {
      continue;
    }
    const auto payload = ProviderFrame::decodePayload(frame.value("payload").toString());
    if (!payload) throw std::runtime_error("a reply without a payload");
    return NodeLatencyResponse::fromJson(*payload);
  }
  return std::nullopt;
}

// Two clients hold the probe budget; one of them asks for more than its share. The request beyond
// its share is answered at once, every target "busy", in the form the app reads. The app's own
// request then waits only until probes free up, and goes before the other clients' waiting ones.
TEST_F(TunnelProviderTest, LatencyRequestsBeyondTheBudgetWaitTheirTurnOrAreAnsweredBusy) {
  startProvider(/*serveControl=*/true);
  BlackHole hole;
  QList<std::pair<QString, quint16>> unanswering;
  for (int i = 0; i < 20; ++i) unanswering.append({QStringLiteral("127.0.0.1"), hole.port()});
  QTcpServer reachable;
  ASSERT_TRUE(reachable.listen(QHostAddress::LocalHost));

  Client app(socketPath());
  app.send(validStart(QStringLiteral("s1")));
  ASSERT_TRUE(waitForStatus(app, "connected"));
  auto probeTimeout = [](Client& client, int milliseconds) {
    client.received.clear();
    client.send(QJsonObject{{"type", "control"},
                            {"settings", QJsonObject{{"probeTimeoutMs", milliseconds}}}});
    return waitUntil([&] { return client.hasReceived("controlled"); });
  };
  // Its first request ends first; the second long after the app's has been answered.
  Client greedy(socketPath());
  ASSERT_TRUE(probeTimeout(greedy, 1000));
  greedy.send(latencyMessage(1, unanswering));
  ASSERT_TRUE(probeTimeout(greedy, 10'000));
  greedy.send(latencyMessage(2, unanswering));
  greedy.send(latencyMessage(3, unanswering));
  Client other(socketPath());
  other.send(latencyMessage(4, unanswering));
  other.send(latencyMessage(5, unanswering));
  // Each query is answered after the frames before it: all are in when the app asks.
  ASSERT_TRUE(greedy.state());
  ASSERT_TRUE(other.state());
  app.send(latencyMessage(6, {{QStringLiteral("127.0.0.1"), reachable.serverPort()}}));

  ASSERT_TRUE(waitUntil([&] { return latencyReply(greedy, 3).has_value(); }));
  const NodeLatencyResponse busy = *latencyReply(greedy, 3);
  EXPECT_EQ(busy.operation, QStringLiteral("physical-latency-v1"));
  ASSERT_EQ(busy.results.size(), 20);
  for (qsizetype i = 0; i < busy.results.size(); ++i) {
    EXPECT_EQ(busy.results[i].index, i);
    EXPECT_EQ(busy.results[i].milliseconds, std::nullopt);
    EXPECT_EQ(busy.results[i].error, QStringLiteral("busy"));
  }

  ASSERT_TRUE(waitUntil([&] { return latencyReply(app, 6).has_value(); }));
  const NodeLatencyResponse measured = *latencyReply(app, 6);
  ASSERT_EQ(measured.results.size(), 1);
  EXPECT_TRUE(measured.results[0].milliseconds.has_value());
  EXPECT_FALSE(latencyReply(greedy, 2).has_value()) << "the app waited for the long request";
  EXPECT_FALSE(latencyReply(other, 4) || latencyReply(other, 5)) << "the app waited behind others";
}

TEST_F(TunnelProviderTest, AStopStopsOnlyWithoutASessionOrWithTheRunningOnesText) {
  struct Row {
    const char* name;
    std::optional<QJsonValue> session;  // none: the key is left out
    bool stops;
  };
  const Row rows[] = {
      {"no session: whatever runs", std::nullopt, true},
      {"the running session", QJsonValue("s1"), true},
      {"another session", QJsonValue("s0"), false},
      {"a number", QJsonValue(1), false},
      {"null", QJsonValue(QJsonValue::Null), false},
      {"an object", QJsonValue(QJsonObject{{"id", "s1"}}), false},
      {"an array", QJsonValue(QJsonArray{"s1"}), false},
  };
  startProvider();
  Client client(socketPath());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    client.send(validStart(QStringLiteral("s1")));
    ASSERT_TRUE(waitForStatus(client, "connected"));
    QJsonObject stop{{"type", "stop"}};
    if (row.session) stop.insert("session", *row.session);
    client.send(stop);
    const auto state = client.state();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->value("status").toString(),
              row.stops ? QStringLiteral("disconnected") : QStringLiteral("connected"));
  }
}

TEST_F(TunnelProviderTest, ControlFramesChangeTheBehaviourOnlyWhereServed) {
  for (const bool served : {false, true}) {
    SCOPED_TRACE(served ? "served" : "not served");
    provider.reset();
    startProvider(served);
    Client client(socketPath());
    client.send(QJsonObject{{"type", "control"}, {"settings", QJsonObject{{"refuseStart", true}}}});
    const auto state = client.state();
    ASSERT_TRUE(state) << "the connection stays open";
    EXPECT_EQ(client.hasReceived("controlled"), served);

    client.send(validStart(QStringLiteral("s1")));
    EXPECT_TRUE(waitForStatus(client, served ? "disconnected" : "connected"));
  }
}

// What is installed beside the app does not serve the tests' control frames.
TEST(TunnelProviderProgramTest, TheInstalledProviderIgnoresControlFrames) {
  test::TunnelProviderProcess installed(test::TunnelProviderProcess::installedExecutablePath());
  ASSERT_TRUE(installed.start()) << installed.errors().toStdString();
  EXPECT_FALSE(installed.control(QJsonObject{{"refuseStart", true}}));

  test::TunnelProviderProcess scripted;
  ASSERT_TRUE(scripted.start()) << scripted.errors().toStdString();
  EXPECT_TRUE(scripted.control(QJsonObject{{"refuseStart", true}}));
}

int openFiles(qint64 pid) {
  return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid))
                 .entryList(QDir::System | QDir::NoDotAndDotDot)
                 .size());
}

// Clients flood a running provider that may open few files with latency requests for targets
// that never answer. Its open files stay well below its limit, its socket stays, and the app's
// own measurements are answered in the time the app waits, during the flood and after it.
TEST(TunnelProviderProgramTest, AFloodOfLatencyRequestsLeavesFilesAndServiceToOthers) {
  constexpr int kOpenFileLimit = 256;
  constexpr int kFlooders = 3;
  // Per flooder, each request of 20 targets: a burst (500 sockets in all), then a few more now and
  // then, so that every flooder always asks for more than it is let run.
  constexpr int kBurst = 25;
  constexpr int kRequestsPerRound = 2;
  constexpr auto kFloodRound = 100ms;
  constexpr auto kFloodTime = 4s;

  test::TunnelProviderProcess provider;
  provider.setOpenFileLimit(kOpenFileLimit);
  ASSERT_TRUE(provider.start()) << provider.errors().toStdString();
  const qint64 pid = provider.processId();
  const QString socketPath =
      provider.runtimeDirectory() + QLatin1Char('/') + QLatin1String(ProviderFrame::kSocketName);

  // The app's side: its session starts the tunnel and measures through it.
  QTemporaryDir directory;
  JsonTunnelProfileStore store(directory.filePath("profiles.json"), provider.runtimeDirectory());
  TunnelProfile profile;
  profile.localizedDescription = "Corvane VPN";
  profile.enabled = true;
  profile.protocolConfiguration = TunnelProviderProtocol{"com.example.provider", "Corvane", {}};
  profile = test::runSync(store.save(profile));
  TunnelSession* session = store.session(profile.identifier);
  TunnelStartOptions options;
  const QJsonObject startOptions = validStart("s1").value("options").toObject();
  for (auto it = startOptions.begin(); it != startOptions.end(); ++it) {
    options.insert(it.key(), it.value().toString());
  }
  session->start(options);
  ASSERT_TRUE(waitUntil([&] { return session->status() == TunnelSessionStatus::connected; }));

  QTcpServer reachable;
  ASSERT_TRUE(reachable.listen(QHostAddress::LocalHost));
  // Taken and closed, so that the probes never fill its backlog.
  QObject::connect(&reachable, &QTcpServer::newConnection, [&reachable] {
    while (QTcpSocket* connection = reachable.nextPendingConnection()) connection->deleteLater();
  });
  const QList<NodeLatencyTarget> appTargets{{0, "127.0.0.1", reachable.serverPort(), false},
                                            {1, "127.0.0.1", reachable.serverPort(), false},
                                            {2, "127.0.0.1", reachable.serverPort(), false}};
  const TunnelLatencyClient app(*session);
  auto measuredByTheApp = [&]() -> ::testing::AssertionResult {
    const auto response = test::runSync(app.measure(appTargets));
    if (!response) return ::testing::AssertionFailure() << "no answer in the time the app waits";
    for (const NodeLatencyResult& result : response->results) {
      if (!result.milliseconds) {
        return ::testing::AssertionFailure()
               << "target " << result.index
               << " not measured: " << result.error.value_or("").toStdString();
      }
    }
    return ::testing::AssertionSuccess();
  };
  ASSERT_TRUE(measuredByTheApp()) << "before the flood";

  BlackHole hole;
  QList<std::pair<QString, quint16>> unanswering;
  for (int i = 0; i < 20; ++i) unanswering.append({QStringLiteral("127.0.0.1"), hole.port()});
  std::vector<std::unique_ptr<Client>> flooders;
  for (int i = 0; i < kFlooders; ++i) flooders.push_back(std::make_unique<Client>(socketPath));
  qint64 nextId = 1000;
  auto floodWith = [&](int requests) {
    for (auto& flooder : flooders) {
      for (int i = 0; i < requests; ++i) flooder->send(latencyMessage(nextId++, unanswering));
      flooder->received.clear();
    }
  };
  floodWith(kBurst);
  QTimer flood;
  QObject::connect(&flood, &QTimer::timeout, [&] { floodWith(kRequestsPerRound); });
  int peakFiles = 0;
  QTimer sampler;
  QObject::connect(&sampler, &QTimer::timeout,
                   [&] { peakFiles = std::max(peakFiles, openFiles(pid)); });
  sampler.start(5ms);
  flood.start(kFloodRound);

  QElapsedTimer elapsed;
  elapsed.start();
  int rounds = 0;
  while (std::chrono::milliseconds(elapsed.elapsed()) < kFloodTime) {
    ++rounds;
    EXPECT_TRUE(measuredByTheApp()) << "during the flood, round " << rounds;
  }
  flood.stop();
  flooders.clear();

  EXPECT_TRUE(provider.isRunning());
  EXPECT_TRUE(QFile::exists(socketPath));
  EXPECT_TRUE(measuredByTheApp()) << "after the flood";
  Client later(socketPath);
  EXPECT_TRUE(later.state()) << "a new client is not served";
  sampler.stop();
  EXPECT_LT(peakFiles, kOpenFileLimit / 2) << "open files reached " << peakFiles;
}

// "provider.pid" names the provider that serves the socket, readable by the user only; when it
// cannot be written whole (a full disk), no file is left rather than a cut number or one naming an
// earlier provider. The shared container the provider makes, and the folders above it, are the
// user's alone.
TEST(TunnelProviderProgramTest, ThePidFileIsWholeOrAbsent) {
  const auto modeOf = [](const QString& path) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
  };
  struct Row {
    const char* name;
    std::optional<rlim_t> roomBytes;  // none: no limit
  };
  const Row rows[] = {
      {"room for the file", std::nullopt},
      {"no room for the file", 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test::TunnelProviderProcess provider;
    QTemporaryDir data;
    const QString group = data.filePath(QStringLiteral("share/Corvane/group"));
    ASSERT_TRUE(QDir().mkpath(provider.runtimeDirectory()));
    ASSERT_EQ(::chmod(QFile::encodeName(provider.runtimeDirectory()).constData(), 0700), 0);
    const QString pidFile = provider.runtimeDirectory() + QStringLiteral("/provider.pid");
    {
      QFile earlier(pidFile);
      ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
      earlier.write("4194303\n");
    }
    {
      // The provider inherits the limit.
      std::optional<test::FileSizeLimit> fullDisk;
      if (row.roomBytes) fullDisk.emplace(*row.roomBytes);
      ASSERT_TRUE(provider.start({"--app-group-dir", group})) << provider.errors().toStdString();
    }
    if (row.roomBytes) {
      EXPECT_FALSE(QFile::exists(pidFile));
      EXPECT_TRUE(provider.errors().contains("provider.pid")) << provider.errors().toStdString();
      continue;
    }
    QFile written(pidFile);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray content = written.readAll();
    ASSERT_TRUE(content.endsWith('\n'));
    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(content.trimmed().toLongLong()));
    ASSERT_TRUE(commandLine.open(QIODevice::ReadOnly));
    EXPECT_TRUE(commandLine.readAll().contains(QFile::encodeName(provider.runtimeDirectory())));
    EXPECT_EQ(modeOf(pidFile), 0600u);
    for (const QString& directory : {group, data.filePath(QStringLiteral("share/Corvane")),
                                     data.filePath(QStringLiteral("share"))}) {
      EXPECT_EQ(modeOf(directory), 0700u) << directory.toStdString();
    }
  }
}

}  // namespace
}  // namespace corvane::provider
