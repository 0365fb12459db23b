/*
 * Holds the translation table to its rules in two ways. The first test walks the rows in order,
 * checking keys, which languages are filled in, placeholders and the product name, then looks at
 * the keyed table built for lookups. The second reads the QML screens from the resources, extracts
 * their qsTr literals, undoes the escapes and looks each text up in that same table.
 */
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include "l10n/AppTranslations.h"

namespace corvane {
namespace {

using namespace Qt::StringLiterals;

QStringList conversions(const QString& text) {
  // Matches both %d and %%, in order of appearance, so "Save %d%%" gives the list %d, %%.
  // Comparing two such lists catches a lost, added or reordered placeholder.
  static const QRegularExpression conversion(QStringLiteral("%[d%]"));
  QStringList found;
  for (const QRegularExpressionMatch& match : conversion.globalMatch(text)) {
    found.append(match.captured());
  }
  return found;
}

TEST(AppTranslationsTest, TableInvariants) {
  constexpr std::size_t kRowCount = 253;
  // Row numbers here and in productNameRows count from 1 and are positions in the table, so a row
  // inserted or removed earlier shifts them and they must be updated along with kRowCount.
  constexpr std::size_t kFirstReferralRow = 24;
  constexpr std::size_t kLastReferralRow = 46;
  const QSet<std::size_t> productNameRows = {51, 53, 57, 132, 133};
  const QSet<QString> formatKeys = {
      u"%d days"_s,         u"%d devices"_s,      u"%d online"_s, u"%d at the same time"_s,
      u"Save %d%%"_s,       u"%d hour"_s,         u"%d hours"_s,  u"%d day"_s,
      u"%d days %d hour"_s, u"%d days %d hours"_s};

  const auto rows = appTranslationRows();
  // Stops the test on a mismatch, because the fixed row numbers below index into rows.
  ASSERT_EQ(rows.size(), kRowCount);
  QSet<QString> keys;
  QSet<QString> formatKeysSeen;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::size_t number = i + 1;
    const AppTranslationRow& row = rows[i];
    const QString key = QString::fromUtf8(row.key);
    const std::string name = "row " + std::to_string(number) + " \"" + row.key + "\"";
    EXPECT_FALSE(key.isEmpty()) << name;
    EXPECT_FALSE(keys.contains(key)) << name << " occurs twice";
    keys.insert(key);

    const bool referral = number >= kFirstReferralRow && number <= kLastReferralRow;
    const QStringList keyConversions = conversions(key);
    const bool formatRow = key.contains(u"%d");
    if (formatRow) {
      formatKeysSeen.insert(key);
    }
    for (std::size_t language = 0; language < kTranslatedLanguageCount; ++language) {
      const char* raw = row.translations[language];
      const std::string where = name + " language " + std::to_string(language);
      const bool expected =
          !referral || language == translationIndex(AppLanguage::traditionalChinese);
      // Works in both directions: a missing translation fails, and so does one in a referral row
      // for a language other than Traditional Chinese.
      ASSERT_EQ(raw != nullptr, expected) << where;
      if (raw == nullptr) {
        continue;
      }
      const QString text = QString::fromUtf8(raw);
      EXPECT_FALSE(text.trimmed().isEmpty()) << where;
      if (formatRow) {
        EXPECT_EQ(conversions(text), keyConversions) << where << ": " << raw;
      } else {
        EXPECT_FALSE(text.contains(u"%d")) << where << ": " << raw;
      }
      if (productNameRows.contains(number)) {
        EXPECT_TRUE(text.contains(u"Corvane")) << where << ": " << raw;
      }
    }
  }
  // Equality of the sets means a new %d key must be listed above, and a listed key may not vanish
  // from the table.
  EXPECT_EQ(formatKeysSeen, formatKeys);
  for (const std::size_t number : productNameRows) {
    EXPECT_TRUE(QString::fromUtf8(rows[number - 1].key).contains(u"Corvane")) << number;
  }

  // The lookup table holds exactly the rows.
  const AppTranslationTable& table = appTranslations();
  EXPECT_EQ(static_cast<std::size_t>(table.size()), kRowCount);
  EXPECT_EQ(translationIn(*table.value(u"No rewards yet"_s), AppLanguage::japanese), QString());
  EXPECT_EQ(translationIn(*table.value(u"Settings"_s), AppLanguage::german), u"Einstellungen"_s);
}

// The text of a QML string literal's body: its escapes (\uXXXX, \", \\) resolved.
QString unescapeQmlString(const QString& body) {
  QString text;
  for (qsizetype i = 0; i < body.size(); ++i) {
    if (body[i] != u'\\' || i + 1 == body.size()) {
      text.append(body[i]);
      continue;
    }
    const QChar escaped = body[++i];
    if (escaped == u'u' && i + 4 < body.size()) {
      text.append(QChar(body.mid(i + 1, 4).toUShort(nullptr, 16)));
      i += 4;
    } else if (escaped == u'n') {
      text.append(u'\n');
    } else {
      text.append(escaped);
    }
  }
  return text;
}

// Every text a screen translates with qsTr("...") has a row, so that it shows in the user's
// language; the screens are read as the app loads them, from its resources.
TEST(AppTranslationsTest, EveryTextTheScreensTranslateHasARow) {
  // Passed through the table, shown in English in every language.
  const QSet<QString> withoutRow = {u"Timeout"_s};
  // Takes only a call whose sole argument is one literal. An escaped quote does not end the
  // capture, which keeps its escapes for unescapeQmlString.
  static const QRegularExpression translated(uR"re(\bqsTr\(\s*"((?:[^"\\]|\\.)*)"\s*\))re"_s);
  // MultilineOption lets ^ and $ match at each line; without it only the ends of the whole source
  // would count.
  static const QRegularExpression lineComment(uR"(^\s*//.*$)"_s,
                                              QRegularExpression::MultilineOption);
  const AppTranslationTable& table = appTranslations();
  int screens = 0;
  int texts = 0;
  QDirIterator it(u":/qt/qml/Corvane"_s, {u"*.qml"_s}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    ++screens;
    const QString source = QString::fromUtf8(file.readAll()).remove(lineComment);
    for (const QRegularExpressionMatch& match : translated.globalMatch(source)) {
      const QString text = unescapeQmlString(match.captured(1));
      ++texts;
      if (withoutRow.contains(text)) continue;
      EXPECT_TRUE(table.contains(text))
          << path.toStdString() << ": \"" << text.toStdString() << "\" has no row";
    }
  }
  // Without these lower bounds, a wrong resource path or a pattern that matches nothing would pass
  // with no text checked.
  EXPECT_GT(screens, 40);
  EXPECT_GT(texts, 150);
}

}  // namespace
}  // namespace corvane
