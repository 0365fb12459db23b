#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include "support/RunSync.h"
#include "ui/FramePresented.h"

namespace corvane {
namespace {

// An offscreen window that draws a frame when asked.
class Screen {
 public:
  Screen() { window.resize(80, 60); }
  void showAndDraw() {
    window.show();
    drawAFrame();
  }
  bool drawAFrame() {
    QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
    window.update();
    return test::waitUntil([&] { return !swapped.isEmpty(); });
  }
  QQuickWindow window;
};

TEST(FramePresentedTest, TurnsTrueAfterTheItemsWindowPutsAFrameOnScreen) {
  Screen screen;
  screen.showAndDraw();
  QQuickItem item(screen.window.contentItem());
  FramePresented presented;
  QSignalSpy changed(&presented, &FramePresented::presentedChanged);

  presented.setItem(&item);
  EXPECT_FALSE(presented.presented()) << "frames before the item was set do not count";
  ASSERT_TRUE(screen.drawAFrame());
  ASSERT_TRUE(test::waitUntil([&] { return presented.presented(); }));
  EXPECT_EQ(changed.size(), 1);

  item.setParentItem(nullptr);
  ASSERT_TRUE(screen.drawAFrame());
  // The frame is reported on a later turn: that turn runs here.
  QCoreApplication::processEvents();
  EXPECT_TRUE(presented.presented()) << "once true, it stays";
  EXPECT_EQ(changed.size(), 1);
}

TEST(FramePresentedTest, WaitsForAWindowThatShowsTheItem) {
  struct Row {
    const char* name;
    bool inWindow;  // the item starts in the (hidden) window, or in none
  };
  for (const Row& row : {Row{"in a hidden window", true}, Row{"in no window", false}}) {
    Screen screen;
    Screen other;
    other.showAndDraw();
    QQuickItem item(row.inWindow ? screen.window.contentItem() : nullptr);
    FramePresented presented;
    presented.setItem(&item);

    ASSERT_TRUE(other.drawAFrame()) << row.name;
    QCoreApplication::processEvents();  // the turn on which a frame is reported
    EXPECT_FALSE(presented.presented()) << row.name << ": another window's frame does not count";

    if (!row.inWindow) item.setParentItem(screen.window.contentItem());
    screen.showAndDraw();
    EXPECT_TRUE(test::waitUntil([&] { return presented.presented(); })) << row.name;
  }
}

}  // namespace
}  // namespace corvane
