#include <gtest/gtest.h>

#include <QFont>
#include <QGlyphRun>
#include <QQuickItem>
#include <QRawFont>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/AppSettings.h"
#include "l10n/AppLanguage.h"
#include "support/DrawnFaces.h"
#include "support/Preferences.h"
#include "support/QmlScreen.h"
#include "ui/QmlSingletons.h"
#include "ui/UiTheme.h"

// The faces the interface's texts are drawn in, as the installed fonts resolve them: Han
// characters and CJK punctuation take the forms the interface language's readers expect, and a
// language switch at run time redraws the texts in the new language's face.

namespace corvane {
namespace {

constexpr int kPixelSize = 100;

// Han characters shared by Chinese, Japanese and Korean, with the full-width comma between them.
const QString kHanText = QStringLiteral("設定，言語");
const QString kFullWidthComma = QStringLiteral("，");

using test::drawingFamilies;

// The theme's family as a QML text sets it.
QFont fontOf(const QString& family) {
  QFont font;
  font.setFamily(family);
  font.setPixelSize(kPixelSize);
  return font;
}

std::string codeOf(AppLanguage language) { return appLanguageCode(language).toStdString(); }

TEST(UiThemeTest, HanTextIsDrawnInTheFaceOfTheInterfaceLanguage) {
  struct Row {
    AppLanguage language;
    QString face;
  };
  const Row rows[] = {
      {AppLanguage::traditionalChinese, QStringLiteral("Noto Sans CJK TC")},
      {AppLanguage::japanese, QStringLiteral("Noto Sans CJK JP")},
      {AppLanguage::korean, QStringLiteral("Noto Sans CJK KR")},
  };
  for (const Row& row : rows) {
    const QFont font = fontOf(UiTheme::fontFamily(row.language));
    EXPECT_EQ(drawingFamilies(font, kHanText), QStringList{row.face}) << codeOf(row.language);
  }
}

TEST(UiThemeTest, LatinScriptLanguagesKeepTheLatinFace) {
  for (const AppLanguage language :
       {AppLanguage::english, AppLanguage::spanish, AppLanguage::portuguese, AppLanguage::german}) {
    const QFont font = fontOf(UiTheme::fontFamily(language));
    EXPECT_EQ(drawingFamilies(font, QStringLiteral("Überprüfen Sie Ihre Verbindung")),
              QStringList{QStringLiteral("Noto Sans")})
        << codeOf(language);
  }
}

// In Traditional Chinese the full-width comma sits in the middle of its cell; the Japanese form
// sits low at the left, which is what the interface showed before it chose the face by language.
TEST(UiThemeTest, TheTraditionalChineseCommaIsCentredInItsCell) {
  const QFont font = fontOf(UiTheme::fontFamily(AppLanguage::traditionalChinese));
  const QList<QGlyphRun> runs = test::glyphRuns(font, kFullWidthComma);
  ASSERT_EQ(runs.size(), 1);
  const QRawFont raw = runs.first().rawFont();
  const quint32 glyph = runs.first().glyphIndexes().first();
  const QRectF ink = raw.boundingRect(glyph);
  const qreal advance = raw.advancesForGlyphIndexes(QList<quint32>{glyph}).first().x();
  EXPECT_NEAR(ink.center().x(), advance / 2, advance * 0.1)
      << "ink " << ink.left() << " to " << ink.right() << " of " << advance;
  // Above the baseline by a quarter of the size at least (y grows downwards).
  EXPECT_LT(ink.center().y(), -kPixelSize / 4.0) << "ink centre " << ink.center().y();
}

TEST(UiThemeTest, ALanguagesOwnNameIsDrawnInThatLanguagesFace) {
  const UiTheme theme;  // English interface
  struct Row {
    const char* code;
    QString name;
    QString face;
  };
  const Row rows[] = {
      {"zh-Hant", QStringLiteral("繁體中文"), QStringLiteral("Noto Sans CJK TC")},
      {"ja", QStringLiteral("日本語"), QStringLiteral("Noto Sans CJK JP")},
      {"ko", QStringLiteral("한국어"), QStringLiteral("Noto Sans CJK KR")},
      {"de", QStringLiteral("Deutsch"), QStringLiteral("Noto Sans")},
  };
  for (const Row& row : rows) {
    const QFont font = fontOf(theme.fontFamilyFor(QString::fromLatin1(row.code)));
    EXPECT_EQ(drawingFamilies(font, row.name), QStringList{row.face}) << row.code;
  }
}

// The texts of a loaded screen follow a language switch made while they are shown.
TEST(UiThemeTest, ShownTextsFollowALanguageSwitch) {
  resetCurrentAppLanguageForTesting();
  QTemporaryDir dir;
  Preferences preferences(dir.filePath(QStringLiteral("Corvane.conf")));
  AppSettings settings(preferences);
  UiTheme theme(settings);
  test::QmlScreen screen;
  QmlSingletons::expose(screen.engine(), "Theme", &theme);
  ASSERT_TRUE(screen.loadQml(QByteArrayLiteral(R"(
import QtQuick
import Corvane.Controls
UiText { objectName: "probe"; text: "設定，言語" }
)")));
  QQuickItem* probe = screen.find(QStringLiteral("probe"));
  ASSERT_NE(probe, nullptr);
  const auto shownFamilies = [&] {
    QFont font = probe->property("font").value<QFont>();
    font.setPixelSize(kPixelSize);
    return drawingFamilies(font, kHanText);
  };
  QSignalSpy changes(&theme, &UiTheme::fontFamilyChanged);

  settings.setLanguage(AppLanguage::traditionalChinese);
  EXPECT_EQ(shownFamilies(), QStringList{QStringLiteral("Noto Sans CJK TC")});
  settings.setLanguage(AppLanguage::korean);
  EXPECT_EQ(shownFamilies(), QStringList{QStringLiteral("Noto Sans CJK KR")});
  settings.setLanguage(AppLanguage::japanese);
  EXPECT_EQ(shownFamilies(), QStringList{QStringLiteral("Noto Sans CJK JP")});
  EXPECT_EQ(changes.count(), 3);

  // Between two Latin-script languages the face stays, and nothing is redrawn for it.
  settings.setLanguage(AppLanguage::german);
  changes.clear();
  settings.setLanguage(AppLanguage::spanish);
  EXPECT_EQ(changes.count(), 0);
  EXPECT_EQ(probe->property("font").value<QFont>().family(), QStringLiteral("Noto Sans"));
  resetCurrentAppLanguageForTesting();
}

}  // namespace
}  // namespace corvane
