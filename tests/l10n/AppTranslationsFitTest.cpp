#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QStringList>
#include <vector>

#include "l10n/AppLanguage.h"
#include "l10n/AppTranslations.h"
#include "ui/UiTheme.h"

namespace corvane {
namespace {

using namespace Qt::StringLiterals;

// A text that a screen shows in a box of fixed width, with the box's font at its smallest allowed
// size. Texts that shrink to fit are measured at their smallest size; sizes given as fractions are
// rounded up to whole pixels, as the QML text items apply them.
struct FitRow {
  const char* element;
  // Translated where they are keys of the table, kept as written where not ("1023MB"), then
  // joined with `separator`; each "%d" is filled with 10.
  std::vector<const char*> parts;
  const char* separator;
  qreal width;
  int pixelSize;
  QFont::Weight weight;
  bool upperCase = false;
  qreal letterSpacing = 0;
};

constexpr const char* kDot = " \u00B7 ";

// Widths, from the popover's 280:
// - Tab title: a quarter of the bar less 4; 10 px, shrinking to 8 px.
// - Status pill: 15 px with 1.2 tracking, 16 padding each side, 12 clear of the popover's edges.
// - Alert button: 96 wide; 12.5 px, applied as 13.
// - Home region row: 256 wide less 22 padding, the 13 px globe, the 10 px chevron and three gaps
//   of 12 leave 175 for the subtitle and the latency. Beside the widest latency ("999 ms", 35)
//   the "Auto best"/"Manual" prefix and a route name as long as "Los Angeles" must show whole.
// - Data-exhausted card in the region picker: 248 wide, less 28 padding, the 12 px icon and 8.
// - Unbind button of a bound device: 56 wide, 9 px bold. The spinner of the in-progress state
//   does not fit beside the English text either, so the texts are held to the button.
// - Subscription column: 256 wide. Hero title: less 18 padding, the 32 badge and 8 spacing; 18 px
//   shrinking to 0.72. Plan card feature line: less 16 padding and 9 leading padding; 8 px
//   shrinking to 0.64. Payment strip caption: the whole width; 8 px shrinking to 0.7.
const std::vector<FitRow>& fitRows() {
  constexpr qreal kTab = 280 / 4 - 4;
  constexpr qreal kPill = 280 - 2 * 12 - 2 * 16;
  constexpr qreal kRegionSubtitle = 175 - 35;
  constexpr qreal kCardButton = 248 - 28 - 12 - 8;
  constexpr qreal kHeroTitle = 256 - 18 - 32 - 8;
  constexpr qreal kFeatureLine = 256 - 16 - 9;
  const char* const route = " \u00B7 Los Angeles";
  // clang-format off
  static const std::vector<FitRow> rows = {
      {"tab title", {"Home"}, "", kTab, 8, QFont::DemiBold},
      {"tab title", {"Subscription"}, "", kTab, 8, QFont::DemiBold},
      {"tab title", {"Referral"}, "", kTab, 8, QFont::DemiBold},
      {"tab title", {"Me"}, "", kTab, 8, QFont::DemiBold},
      {"status pill", {"Connecting"}, "", kPill, 15, QFont::DemiBold, true, 1.2},
      {"status pill", {"Disconnecting"}, "", kPill, 15, QFont::DemiBold, true, 1.2},
      {"alert button", {"Exit"}, "", 96, 13, QFont::DemiBold},
      {"alert button", {"Upgrade"}, "", 96, 13, QFont::DemiBold},
      {"home region subtitle", {"Auto best", route}, "", kRegionSubtitle, 10, QFont::DemiBold},
      {"home region subtitle", {"Manual", route}, "", kRegionSubtitle, 10, QFont::DemiBold},
      {"data-exhausted card button", {"Upgrade your plan"}, "", kCardButton, 12, QFont::Black},
      {"unbind button", {"Unbind"}, "", 56, 9, QFont::Bold},
      {"unbind button", {"Unbinding"}, "", 56, 9, QFont::Bold},
      {"subscription hero title", {"Upgrade Now!"}, "", kHeroTitle, 13, QFont::Black},
      {"plan card feature line", {"Unlimited", "All region", "%d devices", "%d online"}, kDot,
       kFeatureLine, 6, QFont::Medium},
      {"plan card feature line", {"1023MB", "Free US node", "%d devices", "%d online"}, kDot,
       kFeatureLine, 6, QFont::Medium},
      {"payment strip caption", {"click for multiple payment methods"}, "", 256, 6,
       QFont::DemiBold},
  };
  // clang-format on
  return rows;
}

QString textOf(const FitRow& row, AppLanguage language) {
  const AppTranslationTable& table = appTranslations();
  QStringList parts;
  for (const char* part : row.parts) {
    const QString key = QString::fromUtf8(part);
    QString text = key;
    if (language != AppLanguage::english && table.contains(key)) {
      const QString translated = translationIn(*table.value(key), language);
      if (!translated.isNull()) {
        text = translated;
      }
    }
    parts.append(text.replace(u"%d"_s, u"10"_s));
  }
  const QString text = parts.join(QString::fromUtf8(row.separator));
  return row.upperCase ? text.toUpper() : text;
}

// Each language is measured in the face the interface draws it in.
TEST(AppTranslationsFitTest, EveryLanguageFitsItsFixedSizeElements) {
  for (const AppLanguage language : kAllAppLanguages) {
    const QString family = UiTheme::fontFamily(language);
    ASSERT_EQ(QFontInfo(QFont(family)).family(), family)
        << "the theme's font is not installed, so widths cannot be measured";
  }

  for (const FitRow& row : fitRows()) {
    for (const AppLanguage language : kAllAppLanguages) {
      QFont font(UiTheme::fontFamily(language));
      font.setPixelSize(row.pixelSize);
      font.setWeight(row.weight);
      if (row.letterSpacing != 0) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, row.letterSpacing);
      }
      const QFontMetricsF metrics(font);
      const QString text = textOf(row, language);
      const qreal width = metrics.horizontalAdvance(text);
      EXPECT_LE(width, row.width) << row.element << " in "
                                  << appLanguageCode(language).toStdString() << ": \""
                                  << text.toStdString() << "\" is " << width << " px wide at "
                                  << row.pixelSize << " px, the element has " << row.width;
    }
  }
}

}  // namespace
}  // namespace corvane
