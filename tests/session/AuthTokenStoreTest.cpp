/*
 * Runs AuthTokenStore against an in-memory secret store whose read, replace and remove operations
 * can be made unavailable one at a time. The tests look at both sides: what the store reports, and
 * which item is left in the fake afterwards. Together they pin down that unusable data reads as no
 * session, and that a refused operation leaves the earlier item in place.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "session/AppSessionError.h"
#include "session/AuthTokenStore.h"
#include "support/FakeSecretStore.h"
#include "support/RunSync.h"

namespace corvane {
namespace {

using test::FakeSecretStore;
using Operation = FakeSecretStore::Operation;

// The tests plant and inspect items under this service and account directly, so the pair must
// match the one AuthTokenStore uses.
const QString kService = QStringLiteral("com.velmora.corvane.macos.auth");
const QString kAccount = QStringLiteral("supabase_session");

// The suffix goes into both tokens, so "old" and "new" differ in each, while the expiry is the
// same and ends in 123 ms, not on a whole second.
StoredAuthSession session(const QString& suffix) {
  return StoredAuthSession{
      .accessToken = QStringLiteral("access-") + suffix,
      .refreshToken = QStringLiteral("refresh-") + suffix,
      .expiresAt = QDateTime::fromMSecsSinceEpoch(1'767'225'600'123, Qt::UTC),
  };
}

TEST(AuthTokenStoreTest, SavedSessionLoadsBackFromItsItem) {
  FakeSecretStore secrets;
  AuthTokenStore store(secrets);
  test::runSync(store.save(session(QStringLiteral("1"))));

  const auto stored = secrets.value(kService, kAccount);
  ASSERT_TRUE(stored.has_value());
  const QJsonObject json = QJsonDocument::fromJson(*stored).object();
  EXPECT_EQ(json.value(QStringLiteral("accessToken")).toString(), QStringLiteral("access-1"));
  EXPECT_EQ(json.value(QStringLiteral("refreshToken")).toString(), QStringLiteral("refresh-1"));
  EXPECT_TRUE(json.value(QStringLiteral("expiresAt")).isDouble());

  // A second store object does the loading, so the session has to come from the secret store and
  // not from memory held by the first.
  const auto loaded = test::runSync(AuthTokenStore(secrets).load());
  EXPECT_EQ(loaded.session, session(QStringLiteral("1")));
  EXPECT_FALSE(loaded.unavailable);
}

TEST(AuthTokenStoreTest, UnusableItemsReadAsAbsentAndAreNeverDeleted) {
  struct Row {
    const char* name;
    std::optional<QByteArray> item;
    bool unavailable;
  };
  // The last row holds a complete session, so only the refused read can explain its missing
  // result, and the unavailable flag tells that apart from having no session.
  const Row rows[] = {
      {"no item", std::nullopt, false},
      {"zero bytes", QByteArray(), false},
      {"not JSON", QByteArray("not json"), false},
      {"missing refresh token", QByteArray(R"({"accessToken":"a","expiresAt":1})"), false},
      {"expiry as text", QByteArray(R"({"accessToken":"a","refreshToken":"r","expiresAt":"1"})"),
       false},
      {"store unavailable", session(QStringLiteral("kept")).toJson(), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeSecretStore secrets;
    // A QByteArray() row still plants an item of zero bytes; only nullopt plants nothing.
    if (row.item) secrets.put(kService, kAccount, *row.item);
    secrets.setUnavailable(Operation::read, row.unavailable);

    const auto loaded = test::runSync(AuthTokenStore(secrets).load());
    EXPECT_EQ(loaded.session, std::nullopt);
    EXPECT_EQ(loaded.unavailable, row.unavailable);
    EXPECT_EQ(secrets.callCount(Operation::remove), 0);
    EXPECT_EQ(secrets.callCount(Operation::replace), 0);
    EXPECT_EQ(secrets.value(kService, kAccount), row.item);
  }
}

TEST(AuthTokenStoreTest, FailedSaveKeepsTheEarlierTokens) {
  FakeSecretStore secrets;
  AuthTokenStore store(secrets);
  test::runSync(store.save(session(QStringLiteral("old"))));
  secrets.setUnavailable(Operation::replace);
  try {
    test::runSync(store.save(session(QStringLiteral("new"))));
    // Reached only if save returns normally; an exception of another type skips the handler below
    // and fails the test too.
    FAIL() << "a refused save must throw";
  } catch (const AppSessionError& error) {
    EXPECT_EQ(error.kind(), AppSessionError::Kind::keychainWriteFailed);
    EXPECT_EQ(error.description(), QStringLiteral("Could not save device identity."));
  }
  EXPECT_EQ(secrets.callCount(Operation::remove), 0) << "never deleted before storing";
  secrets.setUnavailable(Operation::replace, false);
  EXPECT_EQ(test::runSync(store.load()).session, session(QStringLiteral("old")));

  test::runSync(store.save(session(QStringLiteral("new"))));
  EXPECT_EQ(test::runSync(store.load()).session, session(QStringLiteral("new")));
  // Saving again replaces the item under the same key, so two successful saves leave one item.
  EXPECT_EQ(secrets.items().size(), 1);
}

TEST(AuthTokenStoreTest, RemoveTellsWhetherTheStoreWasReachable) {
  FakeSecretStore secrets;
  AuthTokenStore store(secrets);
  test::runSync(store.save(session(QStringLiteral("1"))));

  secrets.setUnavailable(Operation::remove);
  EXPECT_FALSE(test::runSync(store.remove()));
  EXPECT_TRUE(secrets.value(kService, kAccount).has_value());

  secrets.setUnavailable(Operation::remove, false);
  EXPECT_TRUE(test::runSync(store.remove()));
  EXPECT_FALSE(secrets.value(kService, kAccount).has_value());
  EXPECT_TRUE(test::runSync(store.remove())) << "removing nothing is not a failure";
}

}  // namespace
}  // namespace corvane
