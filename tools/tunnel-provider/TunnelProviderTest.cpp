#include "TunnelProvider.h"

#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/ProviderFrame.h"
#include "platform/ProviderFrameReader.h"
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
      {"outbounds", QJsonArray{QJsonObject{{"type", "vless"}, {"tag", "remote-node"}, {"server", kServer}}}},
      {"route", QJsonObject{}},
  };
  const QJsonObject options{
      {"configContent", QString::fromUtf8(QJsonDocument(document).toJson())},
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
            if (received[i].value("type").toString() == QLatin1String("state")) answer = received[i];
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
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath);
    std::memcpy(address.sun_path, path.constData(), path.size());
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

}  // namespace
}  // namespace corvane::provider
