/*
 * Checks the numbers and decisions behind the home screen without loading any QML: the layout
 * computed for a size, the color chosen for a latency, and the view model's answers to taps. The
 * first two groups compare plain functions with tables of expected values. The view model tests
 * drive a HomeViewModel over support models, replace the connect step with a counting coroutine,
 * and read signals through counters. Most view model checks run right after the call, while those
 * for the button's release wait on the event loop.
 */
#include <gtest/gtest.h>

#include <QCoroTask>
#include <QTest>
#include <cmath>
#include <limits>

#include "app/Palette.h"
#include "support/HomeTestModels.h"
#include "support/RunSync.h"
#include "ui/home/HomeGeometry.h"
#include "ui/home/HomeViewModel.h"
#include "ui/home/LatencyColor.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::makeRoute;
using test::R;

// Diameter and center columns fit 0.66 of the width capped at 182, and 0.56 of the height capped
// at 232: for 280 x 460 these give 184.8 and 257.6, so both caps apply, while 200 x 300 gives 132
// and 168.
TEST(HomeGeometryTest, LaysOutForTheOfferedSizeWithTheFallback) {
  const qreal inf = std::numeric_limits<qreal>::infinity();
  // NaN compares false with every number, so a plain "less than or equal to zero" test would let
  // it through; it needs the fallback just as zero and negative sizes do.
  const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
  struct Row {
    const char* name;
    QSizeF offered;
    // In the table, region is c + d / 2 + 30 unless the bottom limit is lower: 232 + 91 + 30 =
    // 353, but at 390 x 200 the sum 112 + 91 + 30 = 233 gives way to 200 - 29 = 171. The row's
    // width is the screen's less 24, with 224 as its minimum, which may exceed the offered width.
    qreal w, h, d, c, status, region, regionWidth;
  };
  const Row rows[] = {
      {"0 x 0 falls back to 390 x 844", {0, 0}, 390, 844, 182, 232, 119, 353, 366},
      {"infinite and NaN fall back", {inf, nan}, 390, 844, 182, 232, 119, 353, 366},
      {"negative falls back", {-10, -5}, 390, 844, 182, 232, 119, 353, 366},
      {"the popover", {280, 460}, 280, 460, 182, 232, 119, 353, 256},
      // Narrow: d = 0.66 * 200, the row keeps its minimum width.
      {"narrow and short", {200, 300}, 200, 300, 132, 168, 106, 264, 224},
      // Very short: the status title stays at 106, the region row 29 above the bottom.
      {"very short", {390, 200}, 390, 200, 182, 112, 106, 171, 366},
  };
  for (const Row& row : rows) {
    const HomeGeometry g = HomeGeometry::forSize(row.offered);
    EXPECT_DOUBLE_EQ(g.width, row.w) << row.name;
    EXPECT_DOUBLE_EQ(g.height, row.h) << row.name;
    // The derived lengths allow for rounding, since a product such as 0.66 * 200 need not be
    // exactly 132 in floating point.
    EXPECT_NEAR(g.diameter, row.d, 1e-9) << row.name;
    EXPECT_NEAR(g.buttonCenterY, row.c, 1e-9) << row.name;
    EXPECT_NEAR(g.statusTitleCenterY, row.status, 1e-9) << row.name;
    EXPECT_NEAR(g.regionRowCenterY, row.region, 1e-9) << row.name;
    EXPECT_NEAR(g.regionRowWidth, row.regionWidth, 1e-9) << row.name;
    EXPECT_EQ(g.regionRowHeight, 46) << row.name;
  }
}

// A limit belongs to the slower color: 299 is green but 300 orange, 799 orange but 800 red. The
// node flag outranks the number, so a placeholder with 20 ms is still deep red.
TEST(LatencyColorTest, ThresholdsPlaceholdersAndUntestedRoutes) {
  // Only the untested row with a node expects the caller's color back; a route tested without a
  // value is deep red instead.
  const QColor fallback(1, 2, 3);
  struct Row {
    const char* name;
    VPNRoute route;
    QColor expected;
  };
  const Row rows[] = {
      {"299 ms", makeRoute(R{.id = 2, .latency = 299}), paletteGreen()},
      {"300 ms", makeRoute(R{.id = 2, .latency = 300}), standardOrange()},
      {"799 ms", makeRoute(R{.id = 2, .latency = 799}), standardOrange()},
      {"800 ms", makeRoute(R{.id = 2, .latency = 800}), paletteRed()},
      {"negative", makeRoute(R{.id = 2, .latency = -5}), paletteGreen()},
      {"tested without a value", makeRoute(R{.id = 2, .tested = true}), paletteDeepRed()},
      {"untested", makeRoute(R{.id = 2}), fallback},
      {"placeholder", makeRoute(R{.id = 2, .node = false}), paletteDeepRed()},
      {"placeholder with a value", makeRoute(R{.id = 2, .latency = 20, .node = false}),
       paletteDeepRed()},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(latencyColor(row.route, fallback), row.expected) << row.name;
  }
}

class HomeViewModelTest : public ::testing::Test {
 protected:
  // Consent is given here so that a test starts past the consent check; one that needs the refusal
  // withdraws it first.
  HomeViewModelTest() {
    model.setToggle([this] { return toggle(this); });
    model.setHasAcceptedVPNDataConsent(true);
    QObject::connect(&model, &HomeViewModel::requestVPNDataConsent, [this] { ++consentRequests; });
    QObject::connect(&model, &HomeViewModel::upgradeTapped, [this] { ++upgrades; });
  }

  // The coroutine is a static function taking the fixture as a parameter, because parameters are
  // kept in the coroutine's frame while a lambda's captures stay in the lambda object. A QCoro
  // task starts at once, so the count has risen by the time the call returns.
  static QCoro::Task<void> toggle(HomeViewModelTest* self) {
    ++self->toggles;
    co_return;
  }

  // Must stay above model, which is built from its parts and has to be destroyed before them.
  test::HomeModels m;
  HomeViewModel model{m.vpn, *m.routes, m.account.rights()};
  int toggles = 0;
  int consentRequests = 0;
  int upgrades = 0;
};

TEST_F(HomeViewModelTest, SubtitleFollowsTheModeAndTheLanguage) {
  m.routes->applyRefreshedRoutes({makeRoute(R{.id = 7, .latency = 40})});
  m.routes->setSelectedRouteID(7);
  struct Row {
    const char* name;
    RouteSelectionMode mode;
    AppLanguage language;
  };
  // Neighboring rows differ in either the mode or the language, never both, so a failing row
  // points at the one change the subtitle missed.
  const Row rows[] = {
      {"automatic", RouteSelectionMode::automatic, AppLanguage::english},
      {"manual", RouteSelectionMode::manual, AppLanguage::english},
      {"manual in Japanese", RouteSelectionMode::manual, AppLanguage::japanese},
      {"automatic in Japanese", RouteSelectionMode::automatic, AppLanguage::japanese},
  };
  for (const Row& row : rows) {
    m.settings.setLanguage(row.language);
    m.routes->setSelectionMode(row.mode);
    // The prefix goes through localized() after the language was set, so the expectation follows
    // the row's language. The route's name is taken as it stands.
    const QString prefix =
        localized(row.mode == RouteSelectionMode::manual ? QStringLiteral("Manual")
                                                         : QStringLiteral("Auto best"));
    EXPECT_EQ(model.subtitle(),
              prefix + QStringLiteral(" \u00B7 ") + m.routes->selectedRoute().displayName)
        << row.name;
    EXPECT_EQ(model.isManualSelection(), row.mode == RouteSelectionMode::manual) << row.name;
  }
  // The static overload takes no language, and the expectations below are English literals, so the
  // Japanese of the last row must be undone first.
  m.settings.setLanguage(AppLanguage::english);
  EXPECT_EQ(HomeViewModel::subtitle(RouteSelectionMode::manual, QStringLiteral("Tokyo 1")),
            QStringLiteral("Manual \u00B7 Tokyo 1"));
  EXPECT_EQ(HomeViewModel::subtitle(RouteSelectionMode::automatic, QStringLiteral("Tokyo 1")),
            QStringLiteral("Auto best \u00B7 Tokyo 1"));
}

// The rows fix the order of the checks. Missing consent wins over a used-up plan, so the first row
// expects one consent request and no alert. A used-up plan blocks connecting only: with the tunnel
// connected the same tap still runs the toggle, so the user can disconnect.
TEST_F(HomeViewModelTest, ConnectTapRefusalsAndTheUsedUpPlan) {
  struct Row {
    const char* name;
    bool consent;
    bool busy;
    bool connected;
    bool exhausted;
    int toggles;
    int consentRequests;
    bool alert;
  };
  const Row rows[] = {
      {"no consent: only the consent sheet", false, false, false, true, 0, 1, false},
      {"busy: nothing", true, true, false, false, 0, 0, false},
      {"used up while disconnected: the alert", true, false, false, true, 0, 0, true},
      {"used up while connected: disconnects", true, false, true, true, 1, 0, false},
      {"plain tap: the toggle", true, false, false, false, 1, 0, false},
  };
  for (const Row& row : rows) {
    // Each row gets its own models, since a connected status or a begun transition would otherwise
    // leak into the next one.
    test::HomeModels models;
    HomeViewModel vm{models.vpn, *models.routes, models.account.rights()};
    int toggled = 0;
    int consent = 0;
    // The outer lambda only counts and is no coroutine. The inner one is, and it captures nothing,
    // so its task does not depend on a lambda object that is gone after the return.
    vm.setToggle([&toggled]() -> QCoro::Task<void> {
      ++toggled;
      return []() -> QCoro::Task<void> { co_return; }();
    });
    QObject::connect(&vm, &HomeViewModel::requestVPNDataConsent, [&consent] { ++consent; });
    vm.setHasAcceptedVPNDataConsent(row.consent);
    if (row.connected) models.vpn.applyStatus(TunnelSessionStatus::connected);
    if (row.busy) models.vpn.beginTransition();
    // Set after rights() was handed to the view model, so the expected alert appears only if the
    // plan is looked up at the time of the tap.
    models.account.planExhausted = row.exhausted;

    vm.connectTapped();
    EXPECT_EQ(toggled, row.toggles) << row.name;
    EXPECT_EQ(consent, row.consentRequests) << row.name;
    EXPECT_EQ(vm.showDataExhaustedAlert(), row.alert) << row.name;
    // The press animation belongs to the toggle: a refused tap must not move the button.
    EXPECT_EQ(vm.animateButton(), row.toggles == 1) << row.name;
    EXPECT_TRUE(test::waitUntil([&vm] { return !vm.animateButton(); }, 5s)) << row.name;
  }
}

TEST_F(HomeViewModelTest, ButtonStaysPressedUntil450MsAfterTheToggle) {
  model.connectTapped();
  EXPECT_TRUE(model.animateButton());
  EXPECT_EQ(toggles, 1);
  // Asserts that nothing happens before the release time.
  QTest::qWait(300);
  // At least 300 ms have passed, 150 short of the release; a wait that overran by more than that
  // would fail here too.
  EXPECT_TRUE(model.animateButton()) << "released before 450 ms";
  // The generous limit only proves that the release comes; the check above is the one that bounds
  // its time.
  EXPECT_TRUE(test::waitUntil([this] { return !model.animateButton(); }, 5s));
}

TEST_F(HomeViewModelTest, AlertUpgradeSelectsTheSubscriptionTab) {
  m.account.planExhausted = true;
  model.connectTapped();
  ASSERT_TRUE(model.showDataExhaustedAlert());
  model.upgradeChosen();
  EXPECT_FALSE(model.showDataExhaustedAlert());
  // The view model only emits the signal; choosing the tab is left to whoever listens.
  EXPECT_EQ(upgrades, 1);
  EXPECT_EQ(toggles, 0);
}

TEST_F(HomeViewModelTest, RegionRowOpensThePickerOnlyWithConsent) {
  model.setHasAcceptedVPNDataConsent(false);
  model.regionTapped();
  EXPECT_FALSE(model.showRegionPicker());
  EXPECT_EQ(consentRequests, 1);
  model.setHasAcceptedVPNDataConsent(true);
  model.regionTapped();
  EXPECT_TRUE(model.showRegionPicker());
  // Still 1: with consent given, the second tap opens the picker without asking again.
  EXPECT_EQ(consentRequests, 1);
}

// The pressed look has two sources. A transition begun elsewhere presses the button although no
// tap started the animation.
TEST_F(HomeViewModelTest, PressedWhileTheControllerIsBusy) {
  EXPECT_FALSE(model.isButtonPressed());
  m.vpn.beginTransition();
  EXPECT_TRUE(model.isButtonPressed());
  EXPECT_FALSE(model.animateButton());
}

}  // namespace
}  // namespace corvane
