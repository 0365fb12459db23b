/*
 * Loads the home screen's QML over support models and checks what a user would see after clicks
 * and status changes. The fixture exposes theme, alerts and the screen factory to the engine, and
 * tests then load the screen, act on items by object name and read their properties. Taps travel
 * from QML through the HomeViewModel to the fixture's toggle or navigator callbacks, which record
 * them. State that must hold from the first display, such as consent or a connected tunnel, is set
 * before load().
 */
#include <gtest/gtest.h>

#include <QCoroTask>
#include <QSignalSpy>

#include "support/HomeTestModels.h"
#include "support/QmlScreen.h"
#include "support/RunSync.h"
#include "ui/AlertCenter.h"
#include "ui/QmlScreens.h"
#include "ui/QmlSingletons.h"
#include "ui/UiTheme.h"
#include "ui/home/HomeQmlTypes.h"
#include "ui/home/HomeScreens.h"
#include "ui/home/HomeViewModel.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::makeRoutes;
using test::R;

class HomeViewTest : public ::testing::Test {
 protected:
  // The singletons and the translator must be in place before load(), because the screen's
  // bindings look them up as it is created.
  HomeViewTest() {
    registerHomeQmlTypes();
    QmlSingletons::expose(screen.engine(), "Theme", &theme);
    QmlSingletons::expose(screen.engine(), "Alerts", &alerts);
    QmlSingletons::expose(screen.engine(), "HomeScreens", &screens);
    m.translator.attachTo(screen.engine());
    screens.setHasAcceptedVPNDataConsent(true);
    m.routes->applyRefreshedRoutes(makeRoutes({R{.id = 2, .latency = 40}}));
  }

  // The root view's toggle as far as the screen sees it: the controller connects.
  static QCoro::Task<void> toggle(HomeViewTest* self) {
    // There is no suspension point, so the count, the transition and the connected status are all
    // done within the click; tests can check the status on the next line.
    ++self->toggles;
    self->m.vpn.beginTransition();
    self->m.vpn.applyStatus(TunnelSessionStatus::connected);
    co_return;
  }

  // The alert host is loaded along with the screen, so the data alert has somewhere to appear.
  // Returns false on failure, which tests assert before touching any item.
  bool load() { return screen.loadWithAlertHost(QmlScreens::screenUrl("Home", "HomeView")); }
  // The model of the home screen on display.
  HomeViewModel* home() {
    // Looked up on each call instead of being kept. The result is null when the page is absent or
    // its model is of another type, so call it only once the screen has loaded.
    QQuickItem* page = screen.find(QStringLiteral("homeScreen"));
    return page ? qobject_cast<HomeViewModel*>(page->property("model").value<QObject*>())
                : nullptr;
  }
  // True only for an item that exists and is visible, its parents included. A missing item counts
  // as not shown, so a misspelt name would satisfy an EXPECT_FALSE.
  bool shown(const char* name) {
    QQuickItem* item = screen.find(QLatin1String(name));
    return item && item->isVisible();
  }

  // Declaration order matters: the factory below refers to these models, and the screen comes last
  // so that its QML is destroyed before the models, theme, alerts and factory it uses.
  test::HomeModels m;
  UiTheme theme;
  AlertCenter alerts;
  int toggles = 0;
  int consentRequests = 0;
  QList<AppTab> selectedTabs;
  // The navigator's first entry records chosen tabs and its fourth counts consent requests; the
  // two between are left empty. The callbacks capture the fixture and touch the members declared
  // above.
  HomeScreens screens{HomeScreens::Dependencies{
      m.vpn, *m.routes, m.account.rights(), m.log, m.tunnel.actions(),
      [this] { return toggle(this); },
      Navigator{[this](AppTab tab) { selectedTabs.append(tab); }, {}, {},
                [this] { ++consentRequests; }}}};
  test::QmlScreen screen;
};

TEST_F(HomeViewTest, TapWithTheDataUsedUpShowsTheAlertAndSendsNothing) {
  m.account.planExhausted = true;
  ASSERT_TRUE(load());
  // Created after loading, so it counts only what the tap itself causes.
  QSignalSpy statuses(&m.vpn, &VPNController::statusChanged);
  EXPECT_FALSE(shown("dataExhaustedAlert"));
  ASSERT_TRUE(screen.click(QStringLiteral("connectButton")));
  EXPECT_TRUE(shown("dataExhaustedAlert"));
  EXPECT_EQ(screen.text(QStringLiteral("dataExhaustedAlertTitle")),
            QStringLiteral("Upgrade your plan"));
  EXPECT_EQ(toggles, 0);
  EXPECT_EQ(statuses.count(), 0);
  // The refusal must come before the controller is involved: no transition has begun and no status
  // was reported.
  EXPECT_FALSE(m.vpn.isBusy());

  ASSERT_TRUE(screen.click(QStringLiteral("dataExhaustedAlertUpgrade")));
  EXPECT_FALSE(shown("dataExhaustedAlert"));
  // Comparing the whole list also shows that the tab was chosen exactly once.
  EXPECT_EQ(selectedTabs, QList<AppTab>{AppTab::subscription});
  EXPECT_EQ(toggles, 0);
}

TEST_F(HomeViewTest, TapConnectsThroughTheToggleAndPressesTheButton) {
  ASSERT_TRUE(load());
  EXPECT_TRUE(shown("statusIdle"));
  ASSERT_TRUE(screen.click(QStringLiteral("connectButton")));
  EXPECT_EQ(toggles, 1);
  EXPECT_EQ(m.vpn.status(), VPNConnectionStatus::connected);
  EXPECT_TRUE(shown("statusConnected"));
  EXPECT_TRUE(screen.find(QStringLiteral("connectArtwork"))->property("isConnected").toBool());
  // Pressed until 450 ms after the toggle, then released to full size.
  EXPECT_TRUE(home()->isButtonPressed());
  QQuickItem* button = screen.find(QStringLiteral("connectButton"));
  // The shrink has to be seen first. The scale starts at 1.0, so waiting for full size alone could
  // succeed before the press had moved anything.
  EXPECT_TRUE(test::waitUntil([button] { return button->scale() < 0.95; }, 2s));
  EXPECT_TRUE(test::waitUntil([button] { return qFuzzyCompare(button->scale(), 1.0); }, 5s));
}

TEST_F(HomeViewTest, AnimationsStopWhileTheScreenIsCoveredOrLeft) {
  // Connected before loading, so the artwork and the title are expected to animate from the start.
  m.vpn.applyStatus(TunnelSessionStatus::connected);
  ASSERT_TRUE(load());
  // Dereferences the item unchecked and is used while the screen is covered or hidden, so it
  // relies on find() returning items that are not visible.
  auto animating = [this](const char* name) {
    return screen.find(QLatin1String(name))->property("isAnimating").toBool();
  };
  // This is the root of the hosted screen, which carries popoverVisible, not the inner page that
  // home() looks up.
  QQuickItem* homeView =
      screen.find(QStringLiteral("hostedScreen"))->property("item").value<QQuickItem*>();
  ASSERT_NE(homeView, nullptr);
  EXPECT_TRUE(animating("connectArtwork"));
  EXPECT_TRUE(animating("statusConnected"));
  // A sheet over the whole screen.
  homeView->setProperty("popoverVisible", false);
  EXPECT_FALSE(animating("connectArtwork"));
  EXPECT_FALSE(animating("statusConnected"));
  homeView->setProperty("popoverVisible", true);
  EXPECT_TRUE(animating("connectArtwork"));
  EXPECT_TRUE(animating("statusConnected"));
  // The region picker pushed over it.
  home()->setShowRegionPicker(true);
  // Pushing the picker may take effect over several event loop turns, so it is waited for, while
  // the popoverVisible changes above are checked at once.
  EXPECT_TRUE(test::waitUntil([&] { return !animating("connectArtwork"); }, 2s));
  EXPECT_FALSE(animating("statusConnected"));
  home()->setShowRegionPicker(false);
  // Going back must start the animation again, not merely leave it stopped without harm to the
  // picker.
  EXPECT_TRUE(test::waitUntil([&] { return animating("connectArtwork"); }, 2s));
  // Another tab.
  homeView->setVisible(false);
  EXPECT_FALSE(animating("connectArtwork"));
  EXPECT_FALSE(animating("statusConnected"));
}

// The plan is used up as well, to show that consent is asked for first. One click on the button
// and one on the row make two requests, with no alert, picker, press or toggle.
TEST_F(HomeViewTest, WithoutConsentTheButtonAndTheRowOnlyAskForIt) {
  screens.setHasAcceptedVPNDataConsent(false);
  m.account.planExhausted = true;
  ASSERT_TRUE(load());
  ASSERT_TRUE(screen.click(QStringLiteral("connectButton")));
  ASSERT_TRUE(screen.click(QStringLiteral("regionRow")));
  EXPECT_EQ(consentRequests, 2);
  EXPECT_FALSE(shown("dataExhaustedAlert"));
  EXPECT_FALSE(shown("regionPickerPage"));
  EXPECT_FALSE(home()->animateButton());
  EXPECT_EQ(toggles, 0);
}

TEST_F(HomeViewTest, StatusTitleAndRegionRow) {
  ASSERT_TRUE(load());
  struct Row {
    const char* name;
    TunnelSessionStatus report;
    bool blocked;
    const char* visible;
    QString pillText;
  };
  const Row rows[] = {
      {"disconnected", TunnelSessionStatus::disconnected, false, "statusIdle", {}},
      {"connecting", TunnelSessionStatus::connecting, false, "statusPill",
       QStringLiteral("CONNECTING")},
      {"disconnecting", TunnelSessionStatus::disconnecting, false, "statusPill",
       QStringLiteral("DISCONNECTING")},
      {"connected", TunnelSessionStatus::connected, false, "statusConnected", {}},
  };
  // The same screen goes through all the reports, so each row also checks that the title of the
  // previous status has gone.
  for (const Row& row : rows) {
    m.vpn.applyStatus(row.report);
    screen.settle();
    for (const char* name : {"statusIdle", "statusPill", "statusConnected"}) {
      // For each report exactly one of the three titles may show. qstrcmp compares the characters,
      // as equal literals need not share an address.
      EXPECT_EQ(shown(name), qstrcmp(name, row.visible) == 0) << row.name << " " << name;
    }
    // Only the two transitional rows have a pill text; for the others the pill is hidden and its
    // text does not matter.
    if (!row.pillText.isEmpty()) {
      EXPECT_EQ(screen.find(QStringLiteral("statusPillText"))->property("text").toString(),
                row.pillText)
          << row.name;
    }
  }
  const QString subtitle =
      screen.find(QStringLiteral("regionSubtitle"))->property("text").toString();
  // Compared with the model and not with a literal: this checks that the row displays the model's
  // text, whatever its wording.
  EXPECT_EQ(subtitle, home()->subtitle());
  EXPECT_EQ(screen.find(QStringLiteral("regionLatency"))->property("text").toString(),
            m.routes->selectedLatencyText());
}

}  // namespace
}  // namespace corvane
