/*
 * Loads the compact tab bar by itself, clicks its tabs and changes the language while it is
 * showing. The fixture supplies the theme and translator that the QML needs, with settings kept in
 * a temporary directory.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include "l10n/AppLanguage.h"
#include "app/AppSettings.h"
#include "l10n/Localization.h"
#include "app/Translator.h"
#include "support/Preferences.h"
#include "support/QmlScreen.h"
#include "ui/QmlScreens.h"
#include "ui/QmlSingletons.h"
#include "ui/UiTheme.h"

namespace corvane {
namespace {

class TabBarTest : public ::testing::Test {
 protected:
  TabBarTest() {
    // The current language is kept outside the fixture, so one left by an earlier test is cleared
    // first.
    resetCurrentAppLanguageForTesting();
    QmlSingletons::expose(screen_.engine(), "Theme", &theme_);
    translator_.attachTo(screen_.engine());
  }
  // Each member is built from the ones before it. The screen comes last and so is destroyed first,
  // while the theme and translator exposed to its engine still exist.
  QTemporaryDir dir_;
  Preferences prefs_{dir_.filePath(QStringLiteral("p.conf"))};
  AppSettings settings_{prefs_};
  Translator translator_{settings_};
  UiTheme theme_;
  test::QmlScreen screen_;
};

TEST_F(TabBarTest, ClicksSelectTabsInOrderAndTitlesFollowTheLanguage) {
  ASSERT_TRUE(screen_.load(QmlScreens::screenUrl("Home", "CompactBottomTabBar"),
                           QSize(280, 48)));
  QSignalSpy selected(screen_.root(), SIGNAL(tabSelected(QString)));
  // The second click on "home" checks that a repeated click is signalled again.
  for (const char* tab : {"me", "referral", "subscription", "home", "home"}) {
    ASSERT_TRUE(screen_.click(QStringLiteral("tab_") + QLatin1String(tab))) << tab;
  }
  QStringList order;
  for (const auto& args : selected) order.append(args.at(0).toString());
  EXPECT_EQ(order, (QStringList{"me", "referral", "subscription", "home", "home"}));

  auto title = [this](const char* tab) {
    return screen_.find(QStringLiteral("tabTitle_") + QLatin1String(tab))
        ->property("text")
        .toString();
  };
  EXPECT_EQ(title("subscription"), QStringLiteral("Subscription"));
  // The bar is not reloaded: the titles have to change in the scene already on show.
  settings_.setLanguage(AppLanguage::german);
  screen_.settle();
  EXPECT_NE(title("subscription"), QStringLiteral("Subscription"));
  // The expected text comes from the same lookup the app uses, so no German word is fixed here.
  EXPECT_EQ(title("home"), localized(QStringLiteral("Home")));
}

}  // namespace
}  // namespace corvane
