#include "support/Preferences.h"

#include <gtest/gtest.h>

#include <QFile>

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

// The file holds the device identifier, the user name and the user ID: the user's alone, whether
// it is new or was left readable by others, and after every write.
TEST_F(PreferencesTest, TheFileIsReadableByTheUserOnly) {
  const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  const auto ownerBits = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                         QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                         QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                         QFileDevice::ReadOther | QFileDevice::WriteOther |
                         QFileDevice::ExeOther;
  const QString nested = dir_.filePath(QStringLiteral("config/Corvane/Corvane.conf"));
  {
    QFile open(path());
    ASSERT_TRUE(open.open(QIODevice::WriteOnly));
    open.write("[General]\nkey=1\n");
    open.close();
    QFile::setPermissions(path(), ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther);
  }
  for (const QString& file : {nested, path()}) {
    Preferences prefs(file);
    EXPECT_EQ(QFile::permissions(file) & ownerBits, ownerOnly) << qPrintable(file);
    prefs.setString(QStringLiteral("Corvane.deviceID"), QStringLiteral("device-1"));
    prefs.sync();
    EXPECT_EQ(QFile::permissions(file) & ownerBits, ownerOnly) << qPrintable(file) << " after a write";
  }
  EXPECT_EQ(Preferences(path()).int64Value(QStringLiteral("key")), 1) << "existing values stay";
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
