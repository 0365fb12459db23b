/*
 * Drives the demo's update feed, web pages and node listener over sockets, with the app's update
 * manager or a plain Qt client at the other end. `Served` joins a DevBackend to an HTTP server; a
 * test registers its routes on that backend first and then sends requests, which pass through the
 * server's handler to the matching route. Replies and signals arrive through the event loop, so
 * the tests wait with a time limit instead of blocking.
 */
#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "DevBackend.h"
#include "DevNodeListener.h"
#include "DevUpdateFeed.h"
#include "DevWebPages.h"
#include "app/MacAppUpdateManager.h"
#include "support/Clock.h"
#include "support/FakeBackend.h"
#include "support/Preferences.h"
#include "support/RunSync.h"

namespace corvane::dev {
namespace {

using namespace std::chrono_literals;

// Members are destroyed in reverse order: the server, whose handler calls the backend, goes first,
// and the clock given to the backend goes last.
struct Served {
  ManualClock clock;
  DevBackend backend{clock, DevBackend::Options{}};
  test::FakeBackend server;

  Served() {
    // The handler captures `this`, so a Served must stay where it was built. It asks the backend
    // on each request, so routes registered after construction are served too.
    server.setHandler([this](const RecordedRequest& request) { return backend.handle(request); });
    server.listen();
  }
};

// The demo's app reads the feed over HTTP: its own version offers nothing, a newer release is
// offered only when the backend was asked to.
TEST(DevUpdateFeedTest, OffersANewerReleaseOnlyWhenAsked) {
  struct Row {
    const char* name;
    const char* appVersion;
    bool offerUpdate;
    // Empty when the manager must offer nothing.
    std::optional<QString> offered;
  };
  const Row rows[] = {
      {"not asked", "1.0", false, std::nullopt},
      {"not asked, three-part version", "1.0.0", false, std::nullopt},
      {"asked", "1.0", true, QStringLiteral("1.1")},
      {"asked, three-part version", "1.0.0", true, QStringLiteral("1.1")},
  };
  for (const Row& row : rows) {
    // A fresh server for each row keeps the request count below to that row's own check.
    Served served;
    DevUpdateFeed::registerOn(served.backend, QString::fromLatin1(row.appVersion),
                              row.offerUpdate);
    QTemporaryDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("Corvane.conf")));
    QNetworkAccessManager network;
    MacAppUpdateManager manager(network, preferences, served.clock, served.server.baseUrl(),
                                QString::fromLatin1(row.appVersion));
    test::runSync(manager.checkForUpdates());

    // Without this count, the rows that expect no offer would also pass if the manager had not
    // asked the feed at all.
    ASSERT_EQ(served.server.requestsTo(QString::fromLatin1(DevUpdateFeed::kPath)).size(), 1)
        << row.name;
    EXPECT_EQ(manager.hasAvailableRelease(), row.offered.has_value()) << row.name;
    if (row.offered) {
      EXPECT_EQ(manager.availableVersionName(), *row.offered) << row.name;
      EXPECT_TRUE(manager.availableRelease()->downloadURL().has_value()) << row.name;
    }
  }
}

// The links the app opens on the web host (privacy policy, download) lead to small pages.
TEST(DevUpdateFeedTest, TheWebHostServesThePagesTheAppLinksTo) {
  Served served;
  DevWebPages::registerOn(served.backend);
  QNetworkAccessManager network;
  for (const char* path : {"/privacy.html", "/macos-download"}) {
    QUrl url = served.server.baseUrl();
    url.setPath(QString::fromLatin1(path));
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
    ASSERT_TRUE(test::waitUntil([&] { return reply->isFinished(); }, 10s)) << path;
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200) << path;
    EXPECT_TRUE(reply->header(QNetworkRequest::ContentTypeHeader).toString().startsWith("text/html"))
        << path;
    EXPECT_TRUE(reply->readAll().contains("<h1>")) << path;
  }
}

// The nodes answer on a loopback listener, so a TCP probe completes.
TEST(DevUpdateFeedTest, TheNodeListenerTakesConnections) {
  DevNodeListener nodes;
  ASSERT_TRUE(nodes.listen(QHostAddress::LocalHost));
  for (int attempt = 0; attempt < 3; ++attempt) {
    QTcpSocket socket;
    // The flag remembers the signal: the listener closes the connection so soon that polling the
    // socket's state could miss it.
    bool connected = false;
    QObject::connect(&socket, &QTcpSocket::connected, [&] { connected = true; });
    socket.connectToHost(QHostAddress::LocalHost, nodes.port());
    ASSERT_TRUE(test::waitUntil([&] { return connected; }, 5s)) << "attempt " << attempt;
    EXPECT_TRUE(test::waitUntil(
        [&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 5s))
        << "the listener closes each connection";
  }
}

}  // namespace
}  // namespace corvane::dev
