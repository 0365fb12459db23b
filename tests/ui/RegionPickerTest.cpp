/*
 * Drives the picker through the real home screen: items are found by object name, clicked, and
 * checked by their properties or by the pixels drawn. A test first prepares the routes and the
 * status, then calls open(), which loads the screen and clicks through to the picker. From there
 * it checks the reconnect set off by a row, the speed test button during its cooldown, or how the
 * rows look.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "support/HomeTestModels.h"
#include "support/QmlScreen.h"
#include "support/RunSync.h"
#include "ui/QmlScreens.h"
#include "ui/QmlSingletons.h"
#include "ui/UiTheme.h"
#include "ui/home/HomeQmlTypes.h"
#include "ui/home/HomeScreens.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::makeRoutes;
using test::R;

class RegionPickerTest : public ::testing::Test {
 protected:
  // Routes 2 and 3 can be chosen without pro access, while route 4 is locked. The QML types are
  // registered here because open() loads the QML that uses them.
  RegionPickerTest() {
    registerHomeQmlTypes();
    m.routes->applyRefreshedRoutes(makeRoutes({
        R{.id = 2, .latency = 40},
        R{.id = 3, .latency = 350, .country = "JP"},
        R{.id = 4, .latency = 900, .tier = "pro", .country = "US"},
    }));
  }

  // Loads the home screen over `routes` and opens the picker from the region row.
  void open(RouteStore& routes) {
    // Built on opening and not in the constructor, so that a test can first relaunch the models or
    // change the selection.
    screens = std::make_unique<HomeScreens>(HomeScreens::Dependencies{
        m.vpn, routes, m.account.rights(), m.log, m.tunnel.actions(), {}, Navigator{}});
    screens->setHasAcceptedVPNDataConsent(true);
    // The singletons and the translator have to be in the engine before load(), since the QML uses
    // them as it is created.
    QmlSingletons::expose(screen.engine(), "Theme", &theme);
    QmlSingletons::expose(screen.engine(), "HomeScreens", screens.get());
    m.translator.attachTo(screen.engine());
    ASSERT_TRUE(screen.load(QmlScreens::screenUrl("Home", "HomeView")));
    ASSERT_TRUE(screen.click(QStringLiteral("regionRow")));
    ASSERT_TRUE(screen.isShown(QStringLiteral("regionPickerPage")));
  }

  // The colour drawn 4 px inside the named row's leading edge, at half its height.
  QColor rowBackground(const QString& name) {
    // An unknown name gives an invalid colour with all components 0, which does not count as a
    // green wash.
    QQuickItem* row = screen.find(name);
    if (!row) return QColor();
    const QImage image = screen.grab();
    const QPointF point = row->mapToScene(QPointF(4, row->height() / 2));
    return image.pixelColor(point.toPoint());
  }
  // The selected-row background: a faint green wash, clearly greener than it is red.
  static bool isGreenWash(const QColor& color) {
    // For example (220, 245, 225) passes with 25 more green than red, while a neutral (240, 240,
    // 240) has a difference of 0 and fails.
    return color.green() - color.red() > 12 && color.green() > color.blue();
  }

  // The order matters on teardown: the screen is destroyed first, while the theme, the screens
  // object and the models its QML reads still exist.
  test::HomeModels m;
  UiTheme theme;
  std::unique_ptr<HomeScreens> screens;
  test::QmlScreen screen;
};

TEST_F(RegionPickerTest, ChoosingARegionWhileConnectedStopsPausesAndConnects) {
  m.vpn.applyStatus(TunnelSessionStatus::connected);
  open(*m.routes);
  // Recording starts after the picker is open, so the first entry is the status set off by the
  // click.
  QList<VPNConnectionStatus> published;
  QObject::connect(&m.vpn, &VPNController::statusChanged,
                   [this, &published] { published.append(m.vpn.status()); });

  ASSERT_TRUE(screen.click(QStringLiteral("routeRow_3")));
  EXPECT_FALSE(screen.isShown(QStringLiteral("regionPickerPage")))
      << "the picker closes itself";
  ASSERT_TRUE(test::waitUntil([this] { return m.tunnel.connectedAt.has_value(); }, 5s));
  // Lets pending events run, so that the final status has been published before it is checked.
  screen.settle();

  EXPECT_EQ(m.tunnel.calls, (QStringList{"stop", "connect"}));
  // The reconnect must leave a pause of at least 650 ms between the old tunnel's stop and the new
  // connect.
  EXPECT_GE(*m.tunnel.connectedAt - *m.tunnel.stoppedAt, 650ms);
  // The old tunnel does go through disconnected, as the suppression lines in the log below show,
  // but the user must not see it.
  EXPECT_FALSE(published.contains(VPNConnectionStatus::disconnected));
  EXPECT_EQ(published.first(), VPNConnectionStatus::connecting);
  EXPECT_EQ(m.vpn.status(), VPNConnectionStatus::connected);
  EXPECT_FALSE(m.vpn.suppressDisconnectStatusForReconnect());
  EXPECT_EQ(m.tunnel.connectedRoute->id, 3);
  EXPECT_EQ(m.routes->selectionMode(), RouteSelectionMode::manual);

  const QStringList lines = m.logMessages();
  const QStringList expected = {
      QStringLiteral("app: reconnect requested routeSelected=true"),
      QStringLiteral("app: stopping current tunnel for reconnect"),
      QStringLiteral("app: suppressing disconnecting during reconnect"),
      QStringLiteral("app: suppressing disconnected during reconnect"),
      QStringLiteral("app: connect"),
  };
  // Finds the lines in order while allowing others in between: after a match at 4 the next search
  // starts at 5. A missing line gives -1, which fails, and the position stays put so that the
  // remaining lines are still checked.
  qsizetype from = 0;
  for (const QString& line : expected) {
    const qsizetype at = lines.indexOf(line, from);
    EXPECT_GE(at, from) << line.toStdString() << " missing or out of order in:\n"
                        << lines.join(QLatin1Char('\n')).toStdString();
    if (at >= 0) from = at + 1;
  }
}

TEST_F(RegionPickerTest, SpeedTestShowsTheCountdownAndIsDisabledUntilZero) {
  m.relaunchWithSpeedTestCompleted(3);
  // Applied after the relaunch so that the listing is in the store the screen is opened with.
  m.routes->applyRefreshedRoutes(makeRoutes({R{.id = 2, .latency = 40}}));
  open(*m.routes);
  QQuickItem* countdown = screen.find(QStringLiteral("speedTestCountdown"));
  QQuickItem* area = screen.find(QStringLiteral("speedTestButton"));
  ASSERT_TRUE(countdown && area);
  EXPECT_TRUE(countdown->isVisible());
  EXPECT_EQ(countdown->property("text").toString(), QStringLiteral("17s"));
  EXPECT_FALSE(area->property("enabled").toBool());
  // The click itself must succeed although the button is disabled; what counts is that no latency
  // test starts.
  ASSERT_TRUE(screen.click(QStringLiteral("speedTestButton")));
  EXPECT_FALSE(m.routes->isTestingLatency());

  // Follows the text on screen through 17 - 5 = 12 and then 12 - 12 = 0. The waits give the QML
  // time to pick up each clock jump.
  m.clock.advance(5s);
  ASSERT_TRUE(test::waitUntil(
      [countdown] { return countdown->property("text").toString() == QStringLiteral("12s"); }, 3s));
  EXPECT_FALSE(area->property("enabled").toBool());

  m.clock.advance(12s);
  ASSERT_TRUE(test::waitUntil([area] { return area->property("enabled").toBool(); }, 3s));
  EXPECT_FALSE(countdown->isVisible()) << "no trailing text at 0";
  // Set before the click because the wait below needs the speed test to run to its end, not just
  // to start.
  m.measurer.holdDirectProbes = false;
  ASSERT_TRUE(screen.click(QStringLiteral("speedTestButton")));
  EXPECT_TRUE(test::waitUntil([this] { return m.routes->didRunSpeedTest(); }, 5s));
}

TEST_F(RegionPickerTest, RowsShowLatencyLockAndChecks) {
  m.routes->setSelectionMode(RouteSelectionMode::manual);
  m.routes->setSelectedRouteID(3);
  open(*m.routes);
  // An item that does not exist counts as not visible, so the checks hold whether the QML hides an
  // item or never creates it.
  auto visible = [this](const QString& name) {
    QQuickItem* item = screen.find(name);
    return item && item->isVisible();
  };
  EXPECT_TRUE(visible(QStringLiteral("routeLatency_2")));
  EXPECT_TRUE(visible(QStringLiteral("routeLock_4"))) << "pro without access shows a lock";
  EXPECT_FALSE(visible(QStringLiteral("routeLatency_4")));
  // A locked row is disabled as a whole, besides showing the lock instead of its latency of 900.
  EXPECT_FALSE(screen.find(QStringLiteral("routeRow_4"))->property("enabled").toBool());
  EXPECT_FALSE(visible(QStringLiteral("autoCheck"))) << "manual mode: Auto Best unchecked";
  EXPECT_EQ(screen.find(QStringLiteral("routeLatency_3"))->property("text").toString(),
            QStringLiteral("350 ms"));
}

// Rows are built already selected (the picker is made when it opens): the wash must show anyway.
TEST_F(RegionPickerTest, TheSelectedAutomaticRowPaintsTheGreenBackground) {
  m.routes->setSelectionMode(RouteSelectionMode::automatic);
  open(*m.routes);
  const QColor selected = rowBackground(QStringLiteral("autoRow"));
  const QColor plain = rowBackground(QStringLiteral("routeRow_3"));
  EXPECT_TRUE(isGreenWash(selected)) << selected.name().toStdString();
  EXPECT_FALSE(isGreenWash(plain)) << plain.name().toStdString();
}

// Swaps the roles of the two rows from the test above, which shows that the wash follows the
// selection and does not belong to one row.
TEST_F(RegionPickerTest, TheSelectedRouteRowPaintsTheGreenBackground) {
  m.routes->setSelectionMode(RouteSelectionMode::manual);
  m.routes->setSelectedRouteID(3);
  open(*m.routes);
  const QColor selected = rowBackground(QStringLiteral("routeRow_3"));
  const QColor plain = rowBackground(QStringLiteral("autoRow"));
  EXPECT_TRUE(isGreenWash(selected)) << selected.name().toStdString();
  EXPECT_FALSE(isGreenWash(plain)) << plain.name().toStdString();
}

}  // namespace
}  // namespace corvane
