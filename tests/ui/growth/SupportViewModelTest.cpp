/*
 * Checks the rows the support view model offers for downloads and troubleshooting answers. Each
 * row is read as a map of strings, one key at a time through column(), and compared as a whole
 * list, so order and row count are checked along with the texts. Links go through openLink() into
 * a fake opener that records them instead of starting a browser.
 */
#include <gtest/gtest.h>

#include <QVariantMap>

#include "l10n/Localization.h"
#include "support/FakeSystemExtensionManager.h"
#include "support/SessionTestBed.h"
#include "ui/growth/SupportViewModel.h"

namespace corvane {
namespace {

// The model is built from the settings and the opener, so it must stay declared after both:
// members are constructed in declaration order.
class SupportViewModelTest : public ::testing::Test {
 protected:
  test::SessionTestBed bed;
  test::FakeUrlOpener opener;
  SupportViewModel model{bed.settings, opener, QUrl(QStringLiteral("https://www.corvane.example"))};
};

// Collects one key from every row. A row lacking the key adds an empty string rather than being
// skipped, so a missing value shows up at its own position.
QStringList column(const QVariantList& rows, const char* key) {
  QStringList values;
  for (const QVariant& row : rows) values.append(row.toMap().value(QLatin1String(key)).toString());
  return values;
}

TEST_F(SupportViewModelTest, DownloadRowsReadTheSameInEveryLanguageButWebsite) {
  for (const AppLanguage language : kAllAppLanguages) {
    bed.settings.setLanguage(language);
    const QVariantList rows = model.downloads();
    EXPECT_EQ(column(rows, "title"), (QStringList{"iOS", "Android", "macOS", "Windows",
                                                  localized(QStringLiteral("Website"))}));
    EXPECT_EQ(column(rows, "detail"), (QStringList{"iOS 16+", "Android 8+", "macOS 13+",
                                                   "Windows 10+", "corvane.example"}));
    EXPECT_EQ(column(rows, "systemImage"),
              (QStringList{"iphone", "app.badge", "desktopcomputer", "laptopcomputer", "globe"}));
  }
}

TEST_F(SupportViewModelTest, EveryDownloadRowOpensItsExactAddress) {
  for (const QVariant& row : model.downloads()) {
    model.openLink(row.toMap().value(QStringLiteral("url")).toUrl());
  }
  // The list compares addresses in row order. The base given to the model has no trailing slash,
  // yet the website row must have one, since QUrl treats an empty path and "/" as different.
  const QList<QUrl> expected = {
      QUrl(QString::fromLatin1(SupportViewModel::kAppStoreAddress)),
      QUrl(QStringLiteral("https://www.corvane.example/#download")),
      QUrl(QStringLiteral("https://www.corvane.example/#download")),
      QUrl(QStringLiteral("https://www.corvane.example/#download")),
      QUrl(QStringLiteral("https://www.corvane.example/")),
  };
  EXPECT_EQ(opener.opened, expected);
}

TEST_F(SupportViewModelTest, AnswersAreTranslated) {
  EXPECT_EQ(column(model.answers(), "title"),
            (QStringList{"Cannot connect", "Changing devices", "Use account on another device"}));
  EXPECT_EQ(column(model.answers(), "systemImage"),
            (QStringList{"wifi.exclamationmark", "iphone.and.arrow.forward", "person.2"}));
  bed.settings.setLanguage(AppLanguage::japanese);
  const QStringList titles = column(model.answers(), "title");
  EXPECT_EQ(titles.first(), localized(QStringLiteral("Cannot connect")));
  // Equality with localized() alone would also hold if the lookup handed back the English key, so
  // this demands a text that really differs.
  EXPECT_NE(titles.first(), QStringLiteral("Cannot connect"));
  EXPECT_NE(column(model.answers(), "answer").last(),
            QStringLiteral("Install the app on the other device, sign in with the same account, "
                           "and keep the device count within your plan limit."));
}

}  // namespace
}  // namespace corvane
