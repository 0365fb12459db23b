#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include "DevBackend.h"
#include "DevUpdateFeed.h"
#include "app/MacAppUpdateManager.h"
#include "support/Clock.h"
#include "support/FakeBackend.h"
#include "support/Preferences.h"
#include "support/RunSync.h"

namespace corvane::dev {
namespace {

// The demo's app (version "1.0") reads the feed over HTTP and is offered its release.
TEST(DevUpdateFeedTest, AppOfVersionOneIsOfferedTheFeedRelease) {
  ManualClock clock;
  DevBackend backend(clock, DevBackend::Options{});
  DevUpdateFeed::registerOn(backend);
  test::FakeBackend server;
  server.setHandler([&backend](const RecordedRequest& request) { return backend.handle(request); });
  server.listen();

  QTemporaryDir dir;
  Preferences preferences(dir.filePath(QStringLiteral("Corvane.conf")));
  QNetworkAccessManager network;
  MacAppUpdateManager manager(network, preferences, clock, server.baseUrl(), QStringLiteral("1.0"));
  test::runSync(manager.checkForUpdates());

  ASSERT_TRUE(manager.hasAvailableRelease());
  EXPECT_EQ(manager.availableVersionName(),
            DevUpdateFeed::latestRelease()["versionName"].toString());
  EXPECT_TRUE(manager.availableRelease()->downloadURL().has_value());
  ASSERT_EQ(server.requestsTo(QString::fromLatin1(DevUpdateFeed::kPath)).size(), 1);
}

}  // namespace
}  // namespace corvane::dev
