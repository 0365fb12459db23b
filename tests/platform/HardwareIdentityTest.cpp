/*
 * Checks how a hardware serial is obtained from machine id files. machineIDFromText turns the text
 * of one file into an id or refuses it, and hardwareSerial takes the first usable id from an
 * ordered list of files. The tests cover the parsing alone, then the order of the search, then
 * this machine's own files. An unusable id is expected as nullopt, not as an empty string.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/LinuxHardwareIdentity.h"

namespace corvane {
namespace {

constexpr char kMachineID[] = "3d1219c7c4c5404aaa1f6d2a48adfda4";
// Must hold the same digits as kMachineID, since rows that feed in the lower-case id compare the
// result with this one.
constexpr char kMachineIDUpper[] = "3D1219C7C4C5404AAA1F6D2A48ADFDA4";
constexpr char kOtherMachineID[] = "0123456789abcdef0123456789abcdef";

TEST(LinuxHardwareIdentityTest, MachineIDTextIsTrimmedUpperCasedOrRefused) {
  struct Row {
    const char* name;
    QByteArray text;
    std::optional<QString> expected;
  };
  // Blanks and line breaks are dropped at the ends only, so a break between two ids spoils the
  // whole text. What remains has to be 32 hexadecimal digits: 31 digits are refused, and so are 31
  // digits followed by a "z".
  const Row rows[] = {
      {"plain", "3d1219c7c4c5404aaa1f6d2a48adfda4\n", QString::fromLatin1(kMachineIDUpper)},
      {"blanks and line breaks", "  \t3d1219c7c4c5404aaa1f6d2a48adfda4 \r\n\n",
       QString::fromLatin1(kMachineIDUpper)},
      {"already upper case", "3D1219C7C4C5404AAA1F6D2A48ADFDA4",
       QString::fromLatin1(kMachineIDUpper)},
      {"empty", "", std::nullopt},
      {"blanks only", " \n\t ", std::nullopt},
      {"unknown", "unknown\n", std::nullopt},
      {"UNKNOWN", "UNKNOWN", std::nullopt},
      {"systemd first boot", "uninitialized\n", std::nullopt},
      {"too short", "3d1219c7c4c5404aaa1f6d2a48adfda\n", std::nullopt},
      {"not hexadecimal", "3d1219c7c4c5404aaa1f6d2a48adfdaz\n", std::nullopt},
      {"two lines", "3d1219c7c4c5404aaa1f6d2a48adfda4\n3d1219c7c4c5404aaa1f6d2a48adfda4\n",
       std::nullopt},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(LinuxHardwareIdentity::machineIDFromText(row.text), row.expected) << row.name;
  }
}

class LinuxHardwareIdentityFilesTest : public ::testing::Test {
 protected:
  QString write(const QString& name, const QByteArray& content) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    // A fatal ASSERT_TRUE cannot be used here, because it returns without a value. The file is
    // flushed and closed when it goes out of scope, before the caller reads the path.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
  }
  QString missing() const { return dir_.filePath(QStringLiteral("missing")); }

  QTemporaryDir dir_;
};

TEST_F(LinuxHardwareIdentityFilesTest, FirstUsableFileWins) {
  const QString etc = write(QStringLiteral("etc"), QByteArray(kMachineID) + '\n');
  // The two ids differ, so the result tells which file was used.
  const QString dbus = write(QStringLiteral("dbus"), QByteArray(kOtherMachineID) + '\n');
  const QString placeholder = write(QStringLiteral("placeholder"), "uninitialized\n");
  const QString empty = write(QStringLiteral("empty"), "");
  const QString otherUpper = QString::fromLatin1(kOtherMachineID).toUpper();

  struct Row {
    const char* name;
    QStringList files;
    std::optional<QString> expected;
  };
  // A file that is missing, empty or holds a placeholder is passed over; nullopt comes only when
  // the list runs out.
  const Row rows[] = {
      {"first file", {etc, dbus}, QString::fromLatin1(kMachineIDUpper)},
      {"first missing", {missing(), dbus}, otherUpper},
      {"first a placeholder", {placeholder, dbus}, otherUpper},
      {"first empty", {empty, dbus}, otherUpper},
      {"none usable", {missing(), empty, placeholder}, std::nullopt},
      {"no files", {}, std::nullopt},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(LinuxHardwareIdentity(row.files).hardwareSerial(), row.expected) << row.name;
  }
}

TEST(LinuxHardwareIdentityTest, ThisMachineHasAStableIdentity) {
  const LinuxHardwareIdentity identity;
  const auto first = identity.hardwareSerial();
  // An environment without a machine id, such as a minimal container, is no failure of the code.
  if (!first) GTEST_SKIP() << "this machine has no usable machine id";
  EXPECT_EQ(first->size(), 32);
  EXPECT_EQ(*first, first->toUpper());
  EXPECT_EQ(identity.hardwareSerial(), first);
}

}  // namespace
}  // namespace corvane
