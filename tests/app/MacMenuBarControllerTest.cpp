#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickView>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>

#include "l10n/AppLanguage.h"
#include "app/MacAppDelegate.h"
#include "app/MacMenuBarController.h"
#include "platform/LinuxPopoverWindow.h"
#include "platform/LinuxProcessActivity.h"
#include "platform/StatusItem.h"
#include "support/AppStateHarness.h"
#include "support/RunSync.h"
#include "tunnel/VPNController.h"

using namespace std::chrono_literals;

namespace corvane {
namespace {

// What the desktop was shown; outlives the item so that its removal can be seen.
struct TrayRecord {
  bool available = true;
  bool shown = false;
  bool removed = false;
  QString toolTip;
  QMenu* menu = nullptr;
  QList<QImage> images;
  // Called each time the menu is shown.
  std::function<void()> onShowMenu;
  int menuShows = 0;
};

class FakeStatusItem final : public StatusItem {
 public:
  explicit FakeStatusItem(std::shared_ptr<TrayRecord> record) : record_(std::move(record)) {}
  ~FakeStatusItem() override { record_->removed = true; }

  bool isAvailable() const override { return record_->available; }
  void setImage(const QImage& image) override { record_->images.append(image); }
  void setToolTip(const QString& text) override { record_->toolTip = text; }
  void setMenu(QMenu* menu) override { record_->menu = menu; }
  void showMenu() override {
    ++record_->menuShows;
    if (record_->onShowMenu) record_->onShowMenu();
  }
  void show() override {
    record_->shown = true;
    record_->removed = false;
  }
  void remove() override { record_->removed = true; }
  QRect geometry() const override { return QRect(100, 0, 24, 24); }

  void click() { emit primaryClicked(); }
  void rightClick() { emit menuRequested(); }

 private:
  std::shared_ptr<TrayRecord> record_;
};

QColor dotColor(const QImage& image) {
  const QPointF centre = QRectF(MacMenuBarController::kDotRect).center();
  return image.pixelColor((centre * image.devicePixelRatio()).toPoint());
}

// Equal up to the rounding of premultiplied pixels.
bool sameRgb(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
         std::abs(a.blue() - b.blue()) <= 2;
}

const QColor kGreen(52, 199, 89);
const QColor kGrey(142, 142, 147);

class MacMenuBarControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setCurrentAppLanguage(AppLanguage::english);
    state_ = harness_.makeState();
    auto item = std::make_unique<FakeStatusItem>(tray_);
    item_ = item.get();
    controller_ = std::make_unique<MacMenuBarController>(
        *state_, std::move(item), std::make_unique<LinuxPopoverWindow>(QSize(280, 460)));
  }

  test::AppStateHarness harness_;
  std::unique_ptr<MacAppState> state_;
  std::shared_ptr<TrayRecord> tray_ = std::make_shared<TrayRecord>();
  FakeStatusItem* item_ = nullptr;
  std::unique_ptr<MacMenuBarController> controller_;
};

TEST_F(MacMenuBarControllerTest, ItemShowsTooltipMenuAndGreyDot) {
  EXPECT_TRUE(tray_->shown);
  EXPECT_EQ(tray_->toolTip, QStringLiteral("Corvane VPN"));
  ASSERT_EQ(tray_->menu, &controller_->contextMenu());
  const QList<QAction*> actions = tray_->menu->actions();
  ASSERT_EQ(actions.size(), 3);
  EXPECT_EQ(actions[0]->text(), QStringLiteral("Open Corvane VPN"));
  EXPECT_TRUE(actions[1]->isSeparator());
  EXPECT_EQ(actions[2]->text(), QStringLiteral("Quit"));
  EXPECT_EQ(actions[2]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

  ASSERT_EQ(tray_->images.size(), 1);
  EXPECT_EQ(tray_->images[0].size(), QSize(48, 48));
  EXPECT_TRUE(sameRgb(dotColor(tray_->images[0]), kGrey))
      << dotColor(tray_->images[0]).name().toStdString();
  // Nothing is shown and nothing is asked of the backend until the user opens the popover.
  EXPECT_FALSE(controller_->popover().isShown());
  EXPECT_TRUE(harness_.backend.requests().isEmpty());
}

// The dot is green exactly while connected, and the item is redrawn only when its colour changes.
TEST_F(MacMenuBarControllerTest, DotFollowsTheTunnelStatus) {
  struct Row {
    TunnelSessionStatus status;
    VPNConnectionStatus shown;
    bool green;
    int images;  // drawn pictures so far
  };
  const Row rows[] = {
      {TunnelSessionStatus::connecting, VPNConnectionStatus::connecting, false, 1},
      {TunnelSessionStatus::connected, VPNConnectionStatus::connected, true, 2},
      {TunnelSessionStatus::connected, VPNConnectionStatus::connected, true, 2},
      {TunnelSessionStatus::disconnecting, VPNConnectionStatus::disconnecting, false, 3},
      {TunnelSessionStatus::disconnected, VPNConnectionStatus::disconnected, false, 3},
      {TunnelSessionStatus::connected, VPNConnectionStatus::connected, true, 4},
      {TunnelSessionStatus::disconnected, VPNConnectionStatus::disconnected, false, 5},
  };
  int index = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(index++);
    state_->vpn().applyStatus(row.status);
    ASSERT_TRUE(test::waitUntil([&] { return state_->vpn().status() == row.shown; }));
    // The dot is drawn one turn after the change; that turn runs here, so that a picture drawn
    // when nothing changed is counted too.
    QCoreApplication::processEvents();
    ASSERT_EQ(tray_->images.size(), row.images);
    const QColor dot = dotColor(tray_->images.last());
    EXPECT_TRUE(sameRgb(dot, row.green ? kGreen : kGrey)) << dot.name().toStdString();
    EXPECT_NEAR(dot.alphaF(), MacMenuBarController::kDotAlpha, 0.01);
  }
}

TEST_F(MacMenuBarControllerTest, ClicksOpenAndClosePopover) {
  QSignalSpy shown(controller_.get(), &MacMenuBarController::rootViewShown);
  item_->click();
  EXPECT_TRUE(controller_->popover().isShown());
  item_->click();
  EXPECT_FALSE(controller_->popover().isShown());
  item_->click();
  EXPECT_TRUE(controller_->popover().isShown());
  item_->rightClick();
  EXPECT_FALSE(controller_->popover().isShown());
  // "Open Corvane VPN" shows it on a later turn, also when it is already shown.
  controller_->contextMenu().actions()[0]->trigger();
  EXPECT_FALSE(controller_->popover().isShown());
  ASSERT_TRUE(test::waitUntil([&] { return controller_->popover().isShown(); }));
  controller_->contextMenu().actions()[0]->trigger();
  QCoreApplication::processEvents();  // the later turn
  EXPECT_TRUE(controller_->popover().isShown());
  // Every showing is announced; only the first one as the first.
  ASSERT_GE(shown.count(), 3);
  for (qsizetype i = 0; i < shown.count(); ++i) {
    EXPECT_EQ(shown[i].first().toBool(), i == 0) << i;
  }
}

// One right click, with the popover shown or not: the popover is closed by the time the menu shows
// at the item.
TEST_F(MacMenuBarControllerTest, RightClickClosesThePopoverThenShowsTheMenu) {
  for (const bool popoverShown : {true, false}) {
    SCOPED_TRACE(popoverShown ? "popover shown" : "popover hidden");
    if (popoverShown != controller_->popover().isShown()) item_->click();
    ASSERT_EQ(controller_->popover().isShown(), popoverShown);
    const int shows = tray_->menuShows;
    std::optional<bool> popoverShownWithMenu;
    tray_->onShowMenu = [&] { popoverShownWithMenu = controller_->popover().isShown(); };
    item_->rightClick();
    EXPECT_EQ(tray_->menuShows, shows + 1);
    EXPECT_EQ(popoverShownWithMenu, false);
    tray_->onShowMenu = nullptr;
  }
}

// Ctrl+Q, the key "Quit" shows in the menu, ends the application while the popover (or the window
// that stands in for it without a status area) has the focus.
TEST_F(MacMenuBarControllerTest, CtrlQQuitsFromThePopoverAndTheWindow) {
  for (const bool statusArea : {true, false}) {
    SCOPED_TRACE(statusArea ? "popover" : "window without status area");
    if (statusArea) {
      item_->click();
    } else {
      controller_->popover().close();
      tray_->available = false;
      ASSERT_TRUE(controller_->presentWithoutStatusArea());
    }
    QQuickWindow* window = controller_->popover().window();
    ASSERT_TRUE(window->isVisible());
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    QTimer giveUp;
    giveUp.setSingleShot(true);
    bool gaveUp = false;
    QObject::connect(&giveUp, &QTimer::timeout, [&] {
      gaveUp = true;
      QCoreApplication::exit(1);
    });
    giveUp.start(10s);
    QTimer::singleShot(0, window, [window] {
      QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(gaveUp) << "Ctrl+Q did not quit";
  }
}

TEST(PopoverPlacementTest, NextToTheItemAndOnScreen) {
  struct Row {
    const char* name;
    QRect anchor;
    QPoint expected;
  };
  const QRect screen(0, 0, 1920, 1080);
  const QSize size(280, 460);
  const Row rows[] = {
      {"top bar", QRect(1000, 0, 24, 24), QPoint(872, 28)},
      {"bottom bar", QRect(1000, 1056, 24, 24), QPoint(872, 1056 - 4 - 460)},
      {"right edge", QRect(1900, 0, 20, 24), QPoint(1640, 28)},
      {"left edge", QRect(0, 0, 24, 24), QPoint(0, 28)},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(LinuxPopoverWindow::placement(row.anchor, size, screen), row.expected) << row.name;
  }
}

class MacAppDelegateTest : public ::testing::Test {
 protected:
  MacAppDelegate::Platform platform() {
    MacAppDelegate::Platform platform;
    platform.makeStatusItem = [this] { return std::make_unique<FakeStatusItem>(tray_); };
    platform.processActivity = activity_;
    return platform;
  }

  test::AppStateHarness harness_;
  std::shared_ptr<TrayRecord> tray_ = std::make_shared<TrayRecord>();
  std::shared_ptr<LinuxProcessActivity> activity_ = std::make_shared<LinuxProcessActivity>();
};

TEST_F(MacAppDelegateTest, StartUpWorkWaitsForTheFirstShowAndQuitRemovesTheItem) {
  harness_.giveConsent();
  harness_.holdAnswers = true;
  MacAppDelegate delegate(harness_.dependencies(), platform());
  QSignalSpy firstShown(&delegate, &MacAppDelegate::rootViewFirstShown);
  delegate.applicationDidFinishLaunching();

  EXPECT_EQ(activity_->automaticTerminationReason(),
            QStringLiteral("Corvane must stay alive while its menu bar item is available."));
  EXPECT_EQ(activity_->activeReasons(), QStringList{"Corvane menu bar app is running."});
  EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
  ASSERT_NE(delegate.popover(), nullptr);
  EXPECT_FALSE(delegate.popover()->isVisible());
  EXPECT_EQ(delegate.popover()->size(), QSize(280, 460));
  // Asserts that nothing happens: a start-up request would reach the backend by then.
  QTest::qWait(200);
  EXPECT_TRUE(harness_.backend.requests().isEmpty());

  emit delegate.menuBarController()->statusItem().primaryClicked();
  EXPECT_EQ(firstShown.count(), 1);
  // Plans, bootstrap and nodes are all in flight at the same time.
  ASSERT_TRUE(test::waitUntil([&] { return harness_.backend.heldCount() == 3; }));
  harness_.holdAnswers = false;
  harness_.backend.releaseHeld();
  ASSERT_TRUE(test::waitUntil([&] { return !delegate.appState().isActivating(); }));
  EXPECT_EQ(harness_.requestCount(QStringLiteral("/v1/nodes")), 1);

  // "Quit" ends the event loop; termination removes the item and ends the activity.
  QMenu* menu = tray_->menu;
  ASSERT_NE(menu, nullptr);
  QTimer::singleShot(0, menu->actions()[2], &QAction::trigger);
  QCoreApplication::exec();
  EXPECT_TRUE(tray_->removed);
  EXPECT_EQ(delegate.menuBarController(), nullptr);
  EXPECT_TRUE(activity_->activeReasons().isEmpty());
}

TEST_F(MacAppDelegateTest, WithoutStatusAreaThePopoverOpensAsWindowAtLaunch) {
  tray_->available = false;
  MacAppDelegate::Platform withHook = platform();
  MacAppState* preparedWith = nullptr;
  withHook.prepareEngine = [&preparedWith](QQmlEngine&, MacAppState& state) {
    preparedWith = &state;
  };
  MacAppDelegate delegate(harness_.dependencies(), withHook);
  QSignalSpy firstShown(&delegate, &MacAppDelegate::rootViewFirstShown);
  delegate.applicationDidFinishLaunching();
  ASSERT_NE(delegate.popover(), nullptr);
  EXPECT_EQ(preparedWith, &delegate.appState());
  EXPECT_TRUE(delegate.popover()->isVisible());
  EXPECT_EQ(firstShown.count(), 1);
  // Without consent the placeholder's start-up sends nothing (a fixed wait: asserts that nothing
  // happens).
  QTest::qWait(100);
  EXPECT_TRUE(harness_.backend.requests().isEmpty());
  delegate.applicationWillTerminate();
  EXPECT_TRUE(tray_->removed);
}

}  // namespace
}  // namespace corvane
