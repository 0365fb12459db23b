/*
 * Checks how a version and a build number are joined for display, first with values passed in and
 * then with the constants compiled into the build.
 */
#include <gtest/gtest.h>

#include "session/AppVersion.h"
#include "support/BuildConfig.h"

namespace corvane {
namespace {

TEST(AppVersionTest, VersionThenBuildInParentheses) {
  struct Row {
    std::optional<QString> version;
    std::optional<QString> build;
    QString expected;
  };
  // An empty build and an absent one both drop the parentheses, while an absent version falls back
  // to 1.0, so nullopt with 41 gives "1.0 (41)".
  const Row rows[] = {
      {QStringLiteral("2.3"), QStringLiteral("41"), QStringLiteral("2.3 (41)")},
      {QStringLiteral("2.3"), QString(), QStringLiteral("2.3")},
      {QStringLiteral("2.3"), std::nullopt, QStringLiteral("2.3")},
      {std::nullopt, QStringLiteral("41"), QStringLiteral("1.0 (41)")},
      {std::nullopt, std::nullopt, QStringLiteral("1.0")},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(appVersionDisplayString(row.version, row.build), row.expected)
        << row.expected.toStdString();
  }
}

TEST(AppVersionTest, RunningVersionIsTheWholeProjectVersion) {
  // Compares the characters, since EXPECT_EQ on C strings would compare addresses.
  EXPECT_STREQ(build::kAppVersion, CORVANE_TEST_PROJECT_VERSION);
}

TEST(AppVersionTest, BuiltInVersionAndBuildNumber) {
  EXPECT_EQ(appVersionDisplayString(),
            QStringLiteral("%1 (%2)").arg(QString::fromUtf8(build::kAppVersion),
                                          QString::fromUtf8(build::kBuildNumber)));
}

}  // namespace
}  // namespace corvane
