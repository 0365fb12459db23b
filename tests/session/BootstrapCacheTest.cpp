/*
 * Checks that a saved bootstrap answer can be read back after a restart and that neither the
 * tokens nor the password end up in the preferences file. The fixture places a preferences object
 * over a file in a temporary directory and the cache on top of it, so a test can look through the
 * cache, through the preferences or at the raw bytes on disk. Expected values come from dropping
 * the auth part of the same answer that was saved. Writes are synced before a second preferences
 * object or a plain file read looks at the file.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "session/AccountPasswordStore.h"
#include "session/AppVersion.h"
#include "session/AuthTokenStore.h"
#include "session/BootstrapCache.h"
#include "session/NodesConfigCache.h"
#include "session/PlansConfigCache.h"
#include "support/FakeSecretStore.h"
#include "support/Preferences.h"

namespace corvane {
namespace {

const QString kDeviceID = QStringLiteral("4a669f84-55de-5989-a4e4-40d8e9e7ff9e");
const QString kOtherDeviceID = QStringLiteral("2c66accd-5a2c-5d12-8015-6c153be434d0");
const QString kAccessToken = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.access-token-7f3c");
const QString kRefreshToken = QStringLiteral("refresh-token-91d2b0");
const QString kPassword = QStringLiteral("correct horse battery 42");

// A sign-in answer: it carries tokens.
DeviceBootstrapResponse signInAnswer() {
  // The three-argument arg() fills %1, %2 and %3 in one pass, in the order access token, refresh
  // token, device identifier. The extra member at the end lets a test tell re-encoding from a copy
  // of the received bytes.
  return DeviceBootstrapResponse::fromJson(QStringLiteral(R"({
    "ok": true,
    "auth": {"access_token": "%1", "refresh_token": "%2", "expires_in": 3600,
             "token_type": "bearer"},
    "device": {"device_id": "%3", "status": "active", "free_limit_mb": 1000,
               "free_used_mb": 10, "free_remaining_mb": 990, "suspicious": false},
    "account": {"user_id": "u-1", "username": "alice", "status": "active"},
    "plan": {"code": "free", "name": "Free", "tier": "free", "device_limit": 1,
             "concurrent_limit": 1},
    "unknown_member": "dropped"
  })")
                                               .arg(kAccessToken, kRefreshToken, kDeviceID)
                                               .toUtf8());
}

DeviceBootstrapResponse withoutAuth(DeviceBootstrapResponse response) {
  response.auth.reset();
  return response;
}

class BootstrapCacheTest : public ::testing::Test {
 protected:
  QString path() const { return dir_.filePath(QStringLiteral("Corvane.conf")); }
  // Syncs first, so that pending writes are on disk. If the file does not open, the failure is
  // recorded and the result is empty.
  QByteArray fileBytes() {
    preferences_.sync();
    QFile file(path());
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
  }

  // The order of these members matters: the path comes from the directory and the cache uses the
  // preferences. Destruction runs in reverse, so the directory goes last.
  QTemporaryDir dir_;
  Preferences preferences_{path()};
  BootstrapCache cache_{preferences_};
};

TEST_F(BootstrapCacheTest, AnswerComesBackWithoutAuthAfterARestart) {
  cache_.save(signInAnswer(), kDeviceID);
  preferences_.sync();

  Preferences restarted(path());
  EXPECT_EQ(BootstrapCache(restarted).load(kDeviceID), withoutAuth(signInAnswer()));

  // The key is spelled out instead of taken from key(), so a changed prefix, which would orphan
  // stored entries, fails here.
  const auto stored = restarted.bytesValue(QStringLiteral("corvane.bootstrap.cache.") + kDeviceID);
  ASSERT_TRUE(stored.has_value());
  EXPECT_FALSE(stored->contains("\"auth\"")) << stored->toStdString();
  EXPECT_FALSE(stored->contains("unknown_member")) << "re-encoded from the decoded value";
  EXPECT_EQ(*stored, withoutAuth(signInAnswer()).toJson());
}

TEST_F(BootstrapCacheTest, EntriesBelongToOneDevice) {
  cache_.save(signInAnswer(), kDeviceID);
  EXPECT_EQ(cache_.load(kOtherDeviceID), std::nullopt);
  // Identifiers are matched by case: the upper-case form counts as another device.
  EXPECT_EQ(cache_.load(kDeviceID.toUpper()), std::nullopt);

  cache_.remove(kOtherDeviceID);
  EXPECT_TRUE(cache_.load(kDeviceID).has_value());
  cache_.remove(kDeviceID);
  EXPECT_EQ(cache_.load(kDeviceID), std::nullopt);
  EXPECT_FALSE(preferences_.contains(BootstrapCache::key(kDeviceID)));
}

TEST_F(BootstrapCacheTest, EmptyDeviceIdentifierReadsAndRemovesNothing) {
  // An entry under the bare prefix (written by an older build, say) is never read.
  preferences_.setBytes(QStringLiteral("corvane.bootstrap.cache."), signInAnswer().toJson());
  EXPECT_EQ(cache_.load(QString()), std::nullopt);
  cache_.remove(QString());
  EXPECT_TRUE(preferences_.contains(QStringLiteral("corvane.bootstrap.cache.")));
}

TEST_F(BootstrapCacheTest, EntryThatNoLongerDecodesIsIgnoredUntilOverwritten) {
  const QString key = BootstrapCache::key(kDeviceID);
  // Well-formed JSON whose device has nothing but an identifier, so it parses but does not decode.
  const QByteArray stale = R"({"ok":true,"device":{"device_id":"x"}})";
  preferences_.setBytes(key, stale);
  EXPECT_EQ(cache_.load(kDeviceID), std::nullopt);
  EXPECT_EQ(preferences_.bytesValue(key), stale) << "an undecodable entry is left in place";

  cache_.save(signInAnswer(), kDeviceID);
  EXPECT_EQ(cache_.load(kDeviceID), withoutAuth(signInAnswer()));
}

TEST_F(BootstrapCacheTest, NoSecretReachesThePreferencesFile) {
  test::FakeSecretStore secrets;
  AuthTokenStore(secrets).save(StoredAuthSession{
      .accessToken = kAccessToken,
      .refreshToken = kRefreshToken,
      .expiresAt = QDateTime::currentDateTimeUtc().addSecs(3600),
  });
  AccountPasswordStore(secrets, QString::fromLatin1(kAppBundleIdentifier))
      .save(QStringLiteral("alice"), kPassword);
  cache_.save(signInAnswer(), kDeviceID);
  PlansConfigCache(preferences_).save(PlansConfigResponse::fromJson(R"({
    "ok": true, "version": "7", "free": {"quota_mb": 1024}, "plans": [],
    "features": {"auth_enabled": true, "iap_enabled": false}})"));
  NodesConfigCache(preferences_).save(NodesConfigResponse::fromJson(R"({"ok":true,"nodes":[]})"));

  const QByteArray file = fileBytes();
  // Without these two checks the loop below would also pass on a file that holds no cache at all.
  ASSERT_TRUE(file.contains(BootstrapCache::key(kDeviceID).toUtf8())) << "the caches were written";
  ASSERT_TRUE(file.contains("corvane.plans.config.cache"));
  // Each secret is searched for as plain text, as Base64 and percent-encoded, where the password
  // reads correct%20horse%20battery%2042.
  for (const QString& secret : {kAccessToken, kRefreshToken, kPassword}) {
    EXPECT_FALSE(file.contains(secret.toUtf8())) << secret.toStdString();
    EXPECT_FALSE(file.contains(secret.toUtf8().toBase64())) << secret.toStdString();
    EXPECT_FALSE(file.contains(secret.toUtf8().toPercentEncoding())) << secret.toStdString();
  }
  EXPECT_EQ(secrets.items().size(), 2) << "the secrets went to the secret store";
}

}  // namespace
}  // namespace corvane
