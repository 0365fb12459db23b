/*
 * Runs the preference-backed caches against a real settings file in a temporary directory. Decoded
 * answers are saved through a cache, then read back through it and also as raw bytes, so both the
 * round trip and the stored form are checked. The fixture gives each test its own directory and
 * Preferences object.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "session/NodesConfigCache.h"
#include "session/PlansConfigCache.h"
#include "session/PreferenceCache.h"

namespace corvane {
namespace {

// Carries a member the config type does not know (promo) and a null (traffic_limit_mb), so the
// restart test can see that neither reaches the stored bytes.
const QByteArray kPlansAnswer = R"({
  "ok": true, "version": "7", "free": {"quota_mb": 1024},
  "plans": [
    {"code": "free", "name": "Free", "tier": "free", "price_cents": 0, "currency": "USD",
     "device_limit": 1, "concurrent_limit": 1},
    {"code": "pro_month", "name": "Pro", "tier": "pro", "price_cents": 999, "currency": "USD",
     "duration_days": 30, "traffic_limit_mb": null, "device_limit": 5, "concurrent_limit": 2,
     "promo": "ignored"}
  ],
  "features": {"auth_enabled": true, "iap_enabled": false}
})";

const QByteArray kNodesAnswer = R"({
  "ok": true,
  "nodes": [
    {"id": "8067443144401436654", "name": "Tokyo 1", "protocol": "vless", "host": "jp1.example",
     "port": 443, "tier": "free", "remaining_gb": 12.5, "country_code": "JP", "latency_ms": null}
  ]
})";

class PreferenceCacheTest : public ::testing::Test {
 protected:
  QString path() const { return dir_.filePath(QStringLiteral("Corvane.conf")); }
  QTemporaryDir dir_;
  Preferences preferences_{path()};
};

TEST_F(PreferenceCacheTest, ConfigurationsSurviveARestartUnderTheirKeys) {
  const auto plans = PlansConfigResponse::fromJson(kPlansAnswer);
  const auto nodes = NodesConfigResponse::fromJson(kNodesAnswer);
  PlansConfigCache(preferences_).save(plans);
  NodesConfigCache(preferences_).save(nodes);
  preferences_.sync();

  // A second Preferences object on the same path plays the next run of the application. It has
  // only the file to read from, hence the sync() before it.
  Preferences restarted(path());
  EXPECT_EQ(PlansConfigCache(restarted).load(), plans);
  EXPECT_EQ(NodesConfigCache(restarted).load(), nodes);

  // Re-encoded from the decoded value: unknown members and nulls of the raw answer are gone.
  const auto storedPlans = restarted.bytesValue(QStringLiteral("corvane.plans.config.cache"));
  const auto storedNodes = restarted.bytesValue(QStringLiteral("corvane.nodes.config.cache"));
  ASSERT_TRUE(storedPlans && storedNodes);
  EXPECT_EQ(*storedPlans, plans.toJson());
  EXPECT_EQ(*storedNodes, nodes.toJson());
  EXPECT_FALSE(storedPlans->contains("promo"));
  EXPECT_FALSE(storedPlans->contains("null"));
  EXPECT_FALSE(storedNodes->contains("latency_ms"));
}

TEST_F(PreferenceCacheTest, EntriesThatDoNotDecodeReadAsAbsentAndStay) {
  struct Row {
    const char* name;
    QByteArray stored;
  };
  // The second row is valid JSON, but its id is the number 1 where a string is expected, so
  // parsing succeeds and decoding must fail.
  const Row rows[] = {
      {"not JSON", "{"},
      {"wire format changed", R"({"ok":true,"nodes":[{"id":1}]})"},
      {"zero bytes", QByteArray()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PreferenceCache<NodesConfigResponse> cache(preferences_, QStringLiteral("k"));
    preferences_.setBytes(cache.key(), row.stored);
    EXPECT_EQ(cache.load(), std::nullopt);
    // load() must not erase or rewrite an entry it cannot decode.
    EXPECT_EQ(preferences_.bytesValue(cache.key()), row.stored);
  }
  // A value of another type under the key is no entry either.
  preferences_.setString(QStringLiteral("corvane.plans.config.cache"),
                         QString::fromUtf8(kPlansAnswer));
  EXPECT_EQ(PlansConfigCache(preferences_).load(), std::nullopt);
}

TEST_F(PreferenceCacheTest, SaveOverwritesAndRemoveForgets) {
  PreferenceCache<NodesConfigResponse> cache(preferences_, QStringLiteral("k"));
  EXPECT_EQ(cache.load(), std::nullopt);
  auto nodes = NodesConfigResponse::fromJson(kNodesAnswer);
  cache.save(nodes);
  // Emptying the list makes the second value differ from the first, so the comparison below proves
  // that the later save won.
  nodes.nodes.clear();
  cache.save(nodes);
  EXPECT_EQ(cache.load(), nodes);
  cache.remove();
  EXPECT_FALSE(preferences_.contains(QStringLiteral("k")));
}

}  // namespace
}  // namespace corvane
