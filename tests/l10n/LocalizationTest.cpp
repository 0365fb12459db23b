/*
 * Checks how screen texts are looked up in each language, how a stored code picks the language at
 * launch and how numbers are put into translated formats. The current language is one process-wide
 * value, so the fixture resets it around each test. A stored code goes through
 * initializeCurrentAppLanguage, localized then reads the resulting language, and fillNumbers runs
 * last, on the translated format. A text or code that has no exact match is expected to fall back
 * to the text as given, without an error.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <optional>
#include <thread>
#include <vector>

#include "l10n/AppLanguage.h"
#include "l10n/AppTranslations.h"
#include "l10n/Localization.h"
#include "support/Preferences.h"

namespace corvane {
namespace {

using namespace Qt::StringLiterals;

class LocalizationTest : public ::testing::Test {
 protected:
  // The language outlives a test, and one left set by an earlier test would turn a later
  // initializeCurrentAppLanguage into a no-op.
  void SetUp() override { resetCurrentAppLanguageForTesting(); }
  void TearDown() override { resetCurrentAppLanguageForTesting(); }

  // Starts the process-wide language from a stored code, as a fresh launch would.
  void launchWithStoredCode(const std::optional<QString>& code) {
    // Without this reset only the first row of a table would take effect, since initialising keeps
    // a language that is already set.
    resetCurrentAppLanguageForTesting();
    Preferences preferences(dir_.filePath(QStringLiteral("Corvane.conf")));
    // The rows of one test share this file, so the code of the previous row has to go first;
    // otherwise the row with nothing stored would read it.
    preferences.remove(QString::fromLatin1(kAppLanguagePreferenceKey));
    // An empty QString still counts as a stored code; only nullopt leaves the key absent.
    if (code) {
      preferences.setString(QString::fromLatin1(kAppLanguagePreferenceKey), *code);
    }
    initializeCurrentAppLanguage(preferences);
  }

  // GoogleTest builds a new fixture object for each test, so the preferences file does not carry
  // over from one test to the next.
  QTemporaryDir dir_;
};

TEST_F(LocalizationTest, EdgeCases) {
  struct Case {
    const char* name;
    std::optional<QString> storedCode;
    QString text;
    std::vector<qint64> numbers;  // non-empty: `text` is a format key filled with these
    QString expected;
  };
  const QString settings = QStringLiteral("Settings");
  const QString noRewards = QStringLiteral("No rewards yet");
  // Matching is exact in case, blanks and punctuation: "Free Trial" and "Free trial" are two keys
  // with two German texts, and "auto best" finds nothing in Japanese although "Auto best" does.
  // Codes are matched just as strictly, so "zh-hant" or " de" ends in English, the same as nothing
  // stored.
  const Case cases[] = {
      {"referral row in Traditional Chinese", u"zh-Hant"_s, noRewards, {}, u"尚無獎勵紀錄"_s},
      {"referral row in Japanese stays English", u"ja"_s, noRewards, {}, noRewards},
      {"a full row in Japanese", u"ja"_s, settings, {}, u"設定"_s},
      {"Korean", u"ko"_s, u"Disconnected"_s, {}, u"연결 안 됨"_s},
      {"Spanish", u"es"_s, u"Upgrade your plan"_s, {}, u"Mejora tu plan"_s},
      {"Portuguese", u"pt"_s, u"Tap to Link World"_s, {}, u"Toque para conectar o mundo"_s},
      {"a translation may equal its key", u"de"_s, u"OK"_s, {}, u"OK"_s},
      {"not a key",
       u"de"_s,
       u"Your session expired. Please log in again."_s,
       {},
       u"Your session expired. Please log in again."_s},
      {"Dismiss has no row", u"ja"_s, u"Dismiss"_s, {}, u"Dismiss"_s},
      {"Eligible has no row", u"zh-Hant"_s, u"Eligible"_s, {}, u"Eligible"_s},
      {"empty text", u"ja"_s, QString(), {}, QString()},
      {"no trimming", u"de"_s, u"Settings "_s, {}, u"Settings "_s},
      {"Auto Best", u"de"_s, u"Auto Best"_s, {}, u"Automatisch"_s},
      {"Auto best", u"ja"_s, u"Auto best"_s, {}, u"自動選択"_s},
      {"auto best folded", u"ja"_s, u"auto best"_s, {}, u"auto best"_s},
      {"Report bug", u"zh-Hant"_s, u"Report bug"_s, {}, u"回報錯誤"_s},
      {"Report Bug", u"zh-Hant"_s, u"Report Bug"_s, {}, u"回報錯誤"_s},
      {"Free Trial", u"de"_s, u"Free Trial"_s, {}, u"Kostenlos testen"_s},
      {"Free trial", u"de"_s, u"Free trial"_s, {}, u"Testphase"_s},
      {"CURRENT", u"es"_s, u"CURRENT"_s, {}, u"ACTUAL"_s},
      {"Current", u"es"_s, u"Current"_s, {}, u"Actual"_s},
      {"Current Password", u"ko"_s, u"Current Password"_s, {}, u"현재 비밀번호"_s},
      {"Current password", u"ko"_s, u"Current password"_s, {}, u"현재 비밀번호"_s},
      {"New Password", u"pt"_s, u"New Password"_s, {}, u"Nova senha"_s},
      {"password rule with full stop",
       u"es"_s,
       u"6-20 characters, letters, numbers, or symbols; no spaces."_s,
       {},
       u"De 6 a 20 caracteres: letras, números o símbolos, sin espacios."_s},
      {"password rule without full stop",
       u"es"_s,
       u"6-20 characters, letters, numbers, or symbols; no spaces"_s,
       {},
       u"De 6 a 20 caracteres: letras, números o símbolos, sin espacios"_s},
      {"password rule with another ending",
       u"es"_s,
       u"6-20 characters, letters, numbers, or symbols; no spaces!"_s,
       {},
       u"6-20 characters, letters, numbers, or symbols; no spaces!"_s},
      {"key with arrows",
       u"de"_s,
       u"To finish connecting, enable Corvane in System Settings \u2192 General \u2192 Login Items "
       u"& "
       u"Extensions \u2192 Network Extensions."_s,
       {},
       u"Aktiviere Corvane unter Systemeinstellungen \u2192 Allgemein \u2192 Anmeldeobjekte & "
       u"Erweiterungen \u2192 Netzwerkerweiterungen, um die Verbindung abzuschlie\u00dfen."_s},
      {"key with en dashes and middle dots",
       u"zh-Hant"_s,
       u"First purchase bonus: Week 1\u20133 days \u00b7 Month 3\u20137 days \u00b7 3 Months "
       u"10\u201315 days \u00b7 Year 30\u201345 days."_s,
       {},
       u"首購獎勵：週方案 1–3 天 · 月方案 3–7 天 · 季方案 10–15 天 · 年方案 30–45 天。"_s},
      {"arrow written as ->",
       u"de"_s,
       u"System Settings -> General"_s,
       {},
       u"System Settings -> General"_s},
      {"ellipsis as three dots", u"ko"_s, u"Refreshing..."_s, {}, u"새로고침 중…"_s},
      {"ellipsis as one character", u"ko"_s, u"Refreshing\u2026"_s, {}, u"Refreshing\u2026"_s},
      {"stored zh-hant is not Traditional Chinese", u"zh-hant"_s, settings, {}, settings},
      {"stored EN", u"EN"_s, settings, {}, settings},
      {"stored fr", u"fr"_s, settings, {}, settings},
      {"stored empty code", QString(), settings, {}, settings},
      {"stored code with space", u" de"_s, settings, {}, settings},
      {"nothing stored", std::nullopt, settings, {}, settings},
      {"plain percent is no format",
       u"zh-Hant"_s,
       u"You earn 10% of every referred purchase in Pro days, rounded up."_s,
       {},
       u"受邀好友每次購買，你可獲得相當於其 10% 的 Pro 天數（無條件進位）。"_s},
      {"Save 20% in German", u"de"_s, u"Save %d%%"_s, {20}, u"20% sparen"_s},
      {"Save 20% in Japanese", u"ja"_s, u"Save %d%%"_s, {20}, u"20% お得"_s},
      {"Save 20% in English", u"en"_s, u"Save %d%%"_s, {20}, u"Save 20%"_s},
      {"days and hours in Spanish", u"es"_s, u"%d days %d hours"_s, {3, 5}, u"3 días 5 horas"_s},
      {"day and hour in German", u"de"_s, u"%d days %d hour"_s, {2, 1}, u"2 Tage 1 Stunde"_s},
      {"devices in Korean", u"ko"_s, u"%d devices"_s, {5}, u"기기 5대"_s},
  };
  for (const Case& c : cases) {
    launchWithStoredCode(c.storedCode);
    // The key is the unfilled format, so translation has to come before filling: "Save %d%%"
    // becomes the German format first and "20% sparen" once 20 is put in. Rows without numbers
    // skip fillNumbers, so a bare percent sign is compared just as localized returned it.
    const QString actual =
        c.numbers.empty() ? localized(c.text) : fillNumbers(localized(c.text), c.numbers);
    EXPECT_EQ(actual, c.expected) << c.name;
  }
}

// English has to give back each key of the table itself, and a text that is no key has to come
// back unchanged in each language.
TEST_F(LocalizationTest, EnglishAndNonKeysComeBackUnchanged) {
  for (const AppTranslationRow& row : appTranslationRows()) {
    const QString key = QString::fromUtf8(row.key);
    setCurrentAppLanguage(AppLanguage::english);
    EXPECT_EQ(localized(key), key) << row.key;
  }
  for (const AppLanguage language : kAllAppLanguages) {
    setCurrentAppLanguage(language);
    // None of these is a key as written: one has an added full stop, one is in capitals, and the
    // last is the Japanese translation of a key, which must not be looked up backwards.
    for (const QString& text : {QString(), u"Settings."_s, u"SETTINGS"_s, u"設定"_s}) {
      EXPECT_EQ(localized(text), text) << appLanguageCode(language).toStdString();
    }
  }
}

// Whatever localized sets up on first use has to cope with several callers at once, so eight
// threads ask for the same key together.
TEST_F(LocalizationTest, ConcurrentFirstLookupsAgree) {
  setCurrentAppLanguage(AppLanguage::german);
  // Sized before the threads start, so no element moves while they hold the reference. Each thread
  // writes its own slot, which needs no lock.
  std::vector<QString> answers(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    // The index is captured by value because the loop goes on changing it while the thread runs.
    threads.emplace_back([&answers, i] { answers[i] = localized(u"Settings"_s); });
  }
  // Joining makes the answers readable here without a race; destroying a std::thread that is still
  // joinable would end the process.
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (const QString& answer : answers) {
    EXPECT_EQ(answer, u"Einstellungen"_s);
  }
}

TEST_F(LocalizationTest, InitialisationRunsOnceAndNeverOverwritesASetLanguage) {
  Preferences preferences(dir_.filePath(QStringLiteral("Corvane.conf")));
  preferences.setString(QString::fromLatin1(kAppLanguagePreferenceKey), u"ja"_s);
  // Storing a code does nothing by itself: until initialisation reads it, the language is English.
  EXPECT_EQ(currentAppLanguage(), AppLanguage::english);

  // Setting a language by hand counts as initialised, so the stored "ja" is then ignored.
  setCurrentAppLanguage(AppLanguage::korean);
  initializeCurrentAppLanguage(preferences);
  EXPECT_EQ(currentAppLanguage(), AppLanguage::korean);

  resetCurrentAppLanguageForTesting();
  initializeCurrentAppLanguage(preferences);
  EXPECT_EQ(currentAppLanguage(), AppLanguage::japanese);
  // The language is Japanese by now, so the new code would matter only after another reset.
  preferences.setString(QString::fromLatin1(kAppLanguagePreferenceKey), u"de"_s);
  initializeCurrentAppLanguage(preferences);
  EXPECT_EQ(currentAppLanguage(), AppLanguage::japanese);
}

TEST_F(LocalizationTest, CodesConvertExactly) {
  for (const AppLanguage language : kAllAppLanguages) {
    // The conversion yields an optional, and an empty one is unequal to any language, so an
    // unknown code fails here too.
    EXPECT_EQ(appLanguageFromCode(appLanguageCode(language)), language);
  }
  // Must follow the order of kAllAppLanguages: a language added there needs its code here at the
  // same position, or the loop below indexes past the end.
  const QStringList codes = {u"en"_s, u"zh-Hant"_s, u"ja"_s, u"ko"_s, u"es"_s, u"pt"_s, u"de"_s};
  for (std::size_t i = 0; i < kAllAppLanguages.size(); ++i) {
    EXPECT_EQ(appLanguageCode(kAllAppLanguages[i]), codes[static_cast<qsizetype>(i)]);
  }
  // Near misses are refused, not mapped to the closest language: other case, a trailing blank, an
  // underscore for the hyphen, or "zh" without a script.
  for (const QString& code :
       {u"zh-hant"_s, u"EN"_s, u"fr"_s, QString(), u"de "_s, u"zh_Hant"_s, u"zh"_s}) {
    EXPECT_EQ(appLanguageFromCode(code), std::nullopt) << code.toStdString();
  }
}

TEST_F(LocalizationTest, FillingNeverReadsPastTheNumbersGiven) {
  struct Case {
    QString format;
    std::vector<qint64> numbers;
    QString expected;
  };
  // Only %d takes a number, and %% turns into one percent sign, so "%d%%" with -5 gives "-5%".
  // When the numbers run out, the remaining %d stays as text; a lone percent sign is copied even
  // at the very end. The value 9000000000 does not fit in 32 bits, so the numbers must stay 64
  // bits wide throughout.
  const Case cases[] = {
      {u"%d%%"_s, {-5}, u"-5%"_s},
      {u"%d and %d"_s, {1}, u"1 and %d"_s},
      {u"10% of %s"_s, {7}, u"10% of %s"_s},
      {u"trailing %"_s, {}, u"trailing %"_s},
      {u"%d"_s, {9'000'000'000}, u"9000000000"_s},
      {u"%d日 %d時間"_s, {4, 2}, u"4日 2時間"_s},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fillNumbers(c.format, c.numbers), c.expected) << c.format.toStdString();
  }
}

}  // namespace
}  // namespace corvane
