/*
 * Loads the root view in a QML screen and checks when the update prompt is shown, which language
 * it uses and what each of its buttons leaves behind. A test builds the view with show(), puts the
 * interface in the state it wants, then calls rootViewShown() on the model and waits for the
 * release to be known. Preferences, opener and VPN controller live in the fixture and outlast a
 * loop turn, so the loops reset what the turn before has written.
 */
#include <gtest/gtest.h>

#include <QQuickItem>

#include "l10n/Localization.h"
#include "support/QmlScreen.h"
#include "ui/ContentFixture.h"

namespace corvane {
namespace {

using Status = TunnelSessionStatus;

// The update prompt as the root view shows it, after consent, with a newer release in the feed.
class UpdatePromptTest : public test::ContentFixture {
 protected:
  UpdatePromptTest() { acceptConsentInPreferences(); }

  // The models are exposed before the load because the QML looks them up by name while it is being
  // created. The load is checked with EXPECT, as a gtest ASSERT cannot be used in a function that
  // returns a value.
  ContentViewModel& show(test::QmlScreen& screen) {
    ContentViewModel& model = makeContent();
    QmlScreens::exposeModels(screen.engine(), screenModels());
    EXPECT_TRUE(screen.load(QUrl(QString::fromLatin1(QmlScreens::kRootViewUrl))));
    return model;
  }
  // An item that does not exist counts as not visible, so a prompt never created and a prompt
  // hidden by itself or by a parent give the same answer.
  static bool visible(test::QmlScreen& screen, const char* name) {
    QQuickItem* item = screen.find(QString::fromLatin1(name));
    return item && item->isVisible();
  }
};

TEST_F(UpdatePromptTest, WithheldWhileSomethingElseNeedsTheUserShownOtherwise) {
  struct Row {
    const char* name;
    std::function<void(UpdatePromptTest&, test::QmlScreen&)> arrange;
    bool shown;
  };
  const Row rows[] = {
      {"home", [](auto&, auto&) {}, true},
      {"connected", [](auto& f, auto&) { f.vpn->applyStatus(Status::connected); }, true},
      {"error message",
       [](auto& f, auto&) { f.vpn->showFailure(QStringLiteral("Connection failed")); }, false},
      {"referral tab", [](auto&, auto& s) { s.click(QStringLiteral("tab_referral")); }, false},
      {"settings open", [](auto&, auto& s) { s.click(QStringLiteral("settingsButton")); }, false},
  };
  for (const Row& row : rows) {
    // A new controller drops the connected status or the failure left by the row before. It has to
    // be in place before show() builds the content model.
    vpn = std::make_unique<VPNController>(log);
    for (const char* key :
         {MacAppUpdateManager::kLastSuccessfulCheckKey, MacAppUpdateManager::kCachedReleaseKey}) {
      preferences.remove(QString::fromLatin1(key));
    }
    test::QmlScreen screen;
    ContentViewModel& model = show(screen);
    row.arrange(*this, screen);
    screen.settle();
    model.rootViewShown();
    // The release is awaited in the withheld rows too, so that a missing prompt there cannot
    // simply mean that no release was found.
    ASSERT_TRUE(test::waitUntil([&] { return appUpdate->hasAvailableRelease(); })) << row.name;
    if (row.shown) {
      EXPECT_TRUE(screen.waitUntil([&] { return visible(screen, "updatePrompt"); })) << row.name;
    } else {
      // Asserts that nothing happens: a prompt would be presented by then.
      screen.settle(50);
    }
    EXPECT_EQ(visible(screen, "updatePrompt"), row.shown) << row.name;
    // The prompt takes the place of the other content: either it is visible, or the tabs or the
    // settings screen are, but not both.
    EXPECT_EQ(visible(screen, "tabs") || visible(screen, "settingsScreen"), !row.shown) << row.name;
  }
}

TEST_F(UpdatePromptTest, HeldBackPromptAppearsOnReturningHome) {
  test::QmlScreen screen;
  ContentViewModel& model = show(screen);
  ASSERT_TRUE(screen.click(QStringLiteral("tab_referral")));
  model.rootViewShown();
  ASSERT_TRUE(test::waitUntil([&] { return appUpdate->hasAvailableRelease(); }));
  screen.settle();
  EXPECT_FALSE(visible(screen, "updatePrompt"));
  ASSERT_TRUE(screen.click(QStringLiteral("tab_home")));
  // Going back to the home tab is enough; rootViewShown() is not called a second time.
  EXPECT_TRUE(visible(screen, "updatePrompt"));
}

TEST_F(UpdatePromptTest, StaysEnglishInGermanAndBothButtonsAnswer) {
  settings.setLanguage(AppLanguage::german);
  for (const char* button : {"updateNow", "updateNotNow", "updateClose"}) {
    // The dismissal keys are cleared as well, because the button of the turn before recorded 9.0
    // as dismissed and the prompt has to appear again for the next one.
    for (const char* key :
         {MacAppUpdateManager::kLastSuccessfulCheckKey, MacAppUpdateManager::kCachedReleaseKey,
          MacAppUpdateManager::kLastDismissedVersionKey,
          MacAppUpdateManager::kLastDismissedAtKey}) {
      preferences.remove(QString::fromLatin1(key));
    }
    opener.opened.clear();
    test::QmlScreen screen;
    ContentViewModel& model = show(screen);
    model.rootViewShown();
    ASSERT_TRUE(test::waitUntil([&] { return model.hasPresentedAppUpdate(); })) << button;
    screen.settle();
    ASSERT_TRUE(visible(screen, "updatePrompt")) << button;
    // The tab bar beside it is German; the prompt is not.
    EXPECT_EQ(screen.find(QStringLiteral("tabTitle_home"))->property("text").toString(),
              localized(QStringLiteral("Home")));
    // The expected text is a plain literal, not localized(), so a translated title would fail
    // here.
    EXPECT_EQ(screen.find(QStringLiteral("updateTitle"))->property("text").toString(),
              QStringLiteral("Update Available"));
    EXPECT_EQ(screen.find(QStringLiteral("updateFootnote"))->property("text").toString(),
              QStringLiteral("You can continue using this version."));

    ASSERT_TRUE(screen.click(QString::fromLatin1(button))) << button;
    EXPECT_FALSE(visible(screen, "updatePrompt")) << button;
    EXPECT_TRUE(visible(screen, "tabs")) << button;
    // Each of the three buttons records the version, updateNow included; that one differs only in
    // also opening the download.
    EXPECT_EQ(preferences.stringValue(MacAppUpdateManager::kLastDismissedVersionKey),
              QStringLiteral("9.0"))
        << button;
    const bool opensDownload = QLatin1String(button) == QLatin1String("updateNow");
    ASSERT_EQ(opener.opened.size(), opensDownload ? 1 : 0) << button;
    if (opensDownload) {
      EXPECT_EQ(opener.opened.first().path(), QStringLiteral("/macos-download"));
    }
  }
}

}  // namespace
}  // namespace corvane
