#include "support/Preferences.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace corvane {
namespace {

class PreferencesTest : public ::testing::Test {
 protected:
  QTemporaryDir dir_;
  QString path() const { return dir_.filePath(QStringLiteral("Corvane.conf")); }
};

TEST_F(PreferencesTest, ValuesSurviveAReloadExactly) {
  {
    Preferences prefs(path());
    prefs.setInt64(QStringLiteral("Corvane.selectedRouteID"), 8067443144401436654);
    prefs.setInt64(QStringLiteral("negative"), -9223372036854775807LL);
    prefs.setDouble(QStringLiteral("Corvane.speedTestCompletedAt"), 1767225600.123456);
    prefs.setBool(QStringLiteral("Corvane.vpnDataConsentAccepted.v1"), false);
    prefs.setString(QStringLiteral("Corvane.appLanguage"), QStringLiteral("zh-Hant"));
    prefs.setString(QStringLiteral("looksLikeAType"), QStringLiteral("@ByteArray(x)"));
    prefs.setBytes(QStringLiteral("corvane.plans.config.cache"), QByteArray("{\"ok\":true}\0x", 13));
    prefs.sync();
  }
  Preferences prefs(path());
  EXPECT_EQ(prefs.int64Value(QStringLiteral("Corvane.selectedRouteID")), 8067443144401436654);
  EXPECT_EQ(prefs.int64Value(QStringLiteral("negative")), -9223372036854775807LL);
  EXPECT_EQ(prefs.doubleValue(QStringLiteral("Corvane.speedTestCompletedAt")), 1767225600.123456);
  EXPECT_EQ(prefs.boolValue(QStringLiteral("Corvane.vpnDataConsentAccepted.v1")), false);
  EXPECT_EQ(prefs.stringValue(QStringLiteral("Corvane.appLanguage")), QStringLiteral("zh-Hant"));
  EXPECT_EQ(prefs.stringValue(QStringLiteral("looksLikeAType")), QStringLiteral("@ByteArray(x)"));
  EXPECT_EQ(prefs.bytesValue(QStringLiteral("corvane.plans.config.cache")),
            QByteArray("{\"ok\":true}\0x", 13));
}

TEST_F(PreferencesTest, MissingAndMistypedValuesReadAsAbsent) {
  Preferences prefs(path());
  prefs.setString(QStringLiteral("text"), QStringLiteral("abc"));
  prefs.sync();
  Preferences reloaded(path());
  EXPECT_FALSE(reloaded.boolValue(QStringLiteral("missing")).has_value());
  EXPECT_FALSE(reloaded.contains(QStringLiteral("missing")));
  EXPECT_FALSE(reloaded.int64Value(QStringLiteral("text")).has_value());
  EXPECT_FALSE(reloaded.boolValue(QStringLiteral("text")).has_value());
  EXPECT_FALSE(reloaded.doubleValue(QStringLiteral("text")).has_value());
}

TEST_F(PreferencesTest, RemoveForgetsTheKey) {
  Preferences prefs(path());
  prefs.setBool(QStringLiteral("flag"), true);
  prefs.remove(QStringLiteral("flag"));
  prefs.sync();
  EXPECT_FALSE(Preferences(path()).contains(QStringLiteral("flag")));
}

}  // namespace
}  // namespace corvane
