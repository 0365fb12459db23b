/*
 * Checks how text is translated and how numbers are put into it. The English text is itself the
 * key: it is looked up exactly as written in the current language and comes back unchanged when
 * there is no entry. Format keys are translated first and filled afterwards, so a translation may
 * move the number. The current language is shared by the whole process, which is why the fixture
 * resets it on both sides of a test.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <optional>

#include "app/AppLanguage.h"
#include "app/AppTranslations.h"
#include "app/Localization.h"
#include "support/Preferences.h"

namespace corvane {
namespace {

class LocalizationTest : public ::testing::Test {
 protected:
  void SetUp() override { resetCurrentAppLanguageForTesting(); }
  void TearDown() override { resetCurrentAppLanguageForTesting(); }
};

TEST_F(LocalizationTest, LooksUpExactKeysInTheCurrentLanguage) {
  struct Case {
    const char* name;
    AppLanguage language;
    QString text;
    QString expected;
  };
  // Text that differs from a key by case or by one trailing space is not found and comes back
  // untouched, space included.
  const Case cases[] = {
      {"referral row in Traditional Chinese", AppLanguage::traditionalChinese,
       QStringLiteral("No rewards yet"), QStringLiteral("尚無獎勵紀錄")},
      {"referral row in Japanese stays English", AppLanguage::japanese,
       QStringLiteral("No rewards yet"), QStringLiteral("No rewards yet")},
      {"English is the key itself", AppLanguage::english, QStringLiteral("Settings"),
       QStringLiteral("Settings")},
      {"Korean", AppLanguage::korean, QStringLiteral("Settings"), QStringLiteral("설정")},
      {"a translation may equal its key", AppLanguage::german, QStringLiteral("OK"),
       QStringLiteral("OK")},
      {"not a key", AppLanguage::german,
       QStringLiteral("Your session expired. Please log in again."),
       QStringLiteral("Your session expired. Please log in again.")},
      {"empty text", AppLanguage::japanese, QString(), QString()},
      {"no case folding", AppLanguage::german, QStringLiteral("settings"),
       QStringLiteral("settings")},
      {"no trimming", AppLanguage::german, QStringLiteral("Settings "),
       QStringLiteral("Settings ")},
  };
  for (const Case& c : cases) {
    setCurrentAppLanguage(c.language);
    EXPECT_EQ(localized(c.text), c.expected) << c.name;
  }
}

TEST_F(LocalizationTest, FormatKeysAreTranslatedThenFilled) {
  setCurrentAppLanguage(AppLanguage::german);
  // The German text puts the number first, which shows that the translation is what gets filled;
  // %% ends up as a single percent sign.
  EXPECT_EQ(localizedFormat("Save %d%%", 20), QStringLiteral("20% sparen"));
  EXPECT_EQ(localizedFormat("%d days %d hour", 3, 1), QStringLiteral("3 Tage 1 Stunde"));
  setCurrentAppLanguage(AppLanguage::japanese);
  EXPECT_EQ(localizedFormat("Save %d%%", 15), QStringLiteral("15% お得"));
  setCurrentAppLanguage(AppLanguage::english);
  EXPECT_EQ(localizedFormat("%d days", 30), QStringLiteral("30 days"));
}

TEST_F(LocalizationTest, FillingNeverReadsPastTheNumbersGiven) {
  struct Case {
    QString format;
    // The list does not own its numbers. Initialising the table in place keeps their arrays alive
    // as long as cases; a list assigned later from braces would dangle.
    std::initializer_list<qint64> numbers;
    QString expected;
  };
  // With one number for two places, the second %d stays as text. %s and a lone % are not places
  // for a number, so the 7 goes unused. The last row is above 4294967295 and would be cut by a
  // 32-bit conversion.
  const Case cases[] = {
      {QStringLiteral("%d%%"), {-5}, QStringLiteral("-5%")},
      {QStringLiteral("%d and %d"), {1}, QStringLiteral("1 and %d")},
      {QStringLiteral("10% of %s"), {7}, QStringLiteral("10% of %s")},
      {QStringLiteral("trailing %"), {}, QStringLiteral("trailing %")},
      {QStringLiteral("%d"), {9'000'000'000}, QStringLiteral("9000000000")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fillNumbers(c.format, c.numbers), c.expected) << c.format.toStdString();
  }
}

}  // namespace
}  // namespace corvane
