#include <gtest/gtest.h>

#include <QImage>
#include <QQuickWindow>

#include "support/Clock.h"
#include "support/QmlScreen.h"
#include "support/RunSync.h"
#include "ui/QmlScreens.h"
#include "ui/QmlSingletons.h"
#include "ui/UiTheme.h"
#include "ui/home/ConnectedGradientText.h"
#include "ui/home/HomeQmlTypes.h"

namespace corvane {
namespace {

// The status title on the software renderer, its gradient text on a clock of the test's own.
class HeaderScreen {
 public:
  HeaderScreen() {
    registerHomeQmlTypes();
    QmlSingletons::expose(screen.engine(), "Theme", &theme);
    loaded = screen.load(QmlScreens::screenUrl("Home", "ConnectionStatusHeader"),
                         QSize(200, 60));
    if (!loaded) return;
    screen.root()->setProperty("status", QStringLiteral("connected"));
    text = qobject_cast<ConnectedGradientText*>(screen.find(QStringLiteral("statusConnected")));
    if (text) text->setClock(&clock);
  }

  QImage frame(double t) {
    clock.setNow(QDateTime::fromMSecsSinceEpoch(qint64((978307200 + t) * 1000), Qt::UTC));
    text->update();
    screen.settle();
    return screen.grab();
  }

  UiTheme theme;
  test::QmlScreen screen;
  ManualClock clock;
  ConnectedGradientText* text = nullptr;
  bool loaded = false;
};

TEST(ConnectedGradientTextTest, FramesFollowTheTime) {
  HeaderScreen header;
  ASSERT_TRUE(header.loaded);
  ASSERT_NE(header.text, nullptr);
  const QImage first = header.frame(20);
  EXPECT_EQ(first, header.frame(20)) << "a frame depends on the time alone";
  EXPECT_NE(first, header.frame(21)) << "the gradient sweeps and the word pulses";
  // The word is drawn: some pixel on its middle line is green rather than white.
  const int middle = first.height() / 2;
  bool inked = false;
  for (int x = 0; x < first.width() && !inked; ++x) {
    const QRgb pixel = first.pixel(x, middle);
    inked = qGreen(pixel) > qRed(pixel) + 60;
  }
  EXPECT_TRUE(inked);
}

TEST(ConnectedGradientTextTest, FramesOnlyWhileShownAndRunning) {
  HeaderScreen header;
  ASSERT_TRUE(header.loaded);
  ASSERT_NE(header.text, nullptr);
  int frames = 0;
  QObject::connect(&header.screen.view(), &QQuickWindow::frameSwapped, [&frames] { ++frames; });
  EXPECT_TRUE(header.text->isAnimating());
  EXPECT_TRUE(test::waitUntil([&] { return frames >= 3; })) << "frames keep coming";

  header.screen.root()->setProperty("status", QStringLiteral("disconnected"));
  EXPECT_FALSE(header.text->isAnimating()) << "hidden with any other status";
  header.screen.settle(50);  // a frame already asked for may still come
  frames = 0;
  // Asserts that nothing happens: a running animation draws many frames in this time.
  header.screen.settle(250);
  EXPECT_EQ(frames, 0);

  header.screen.root()->setProperty("status", QStringLiteral("connected"));
  EXPECT_TRUE(header.text->isAnimating());
  header.text->setRunning(false);
  EXPECT_FALSE(header.text->isAnimating());
  header.text->setRunning(true);
  header.screen.view().hide();
  EXPECT_FALSE(header.text->isAnimating()) << "no frames while the popover is hidden";
  header.screen.view().show();
  EXPECT_TRUE(header.text->isAnimating());
}

// The title is measured only once it shows (another status's title shows at start), and then
// with the properties it has by then: the same size as a title that showed all along.
TEST(ConnectedGradientTextTest, AHiddenTitleIsMeasuredWhenItShows) {
  registerHomeQmlTypes();
  UiTheme theme;
  test::QmlScreen shownAllAlong;
  test::QmlScreen shownLater;
  for (test::QmlScreen* screen : {&shownAllAlong, &shownLater}) {
    QmlSingletons::expose(screen->engine(), "Theme", &theme);
    ASSERT_TRUE(
        screen->load(QmlScreens::screenUrl("Home", "ConnectionStatusHeader"), QSize(300, 80)));
  }
  auto title = [](test::QmlScreen& screen) {
    return qobject_cast<ConnectedGradientText*>(screen.find(QStringLiteral("statusConnected")));
  };
  ASSERT_NE(title(shownAllAlong), nullptr);
  ASSERT_NE(title(shownLater), nullptr);

  shownAllAlong.root()->setProperty("status", QStringLiteral("connected"));
  title(shownAllAlong)->setPixelSize(40);
  title(shownLater)->setPixelSize(40);
  shownLater.root()->setProperty("status", QStringLiteral("connected"));

  EXPECT_GT(title(shownAllAlong)->implicitWidth(), 0);
  EXPECT_EQ(title(shownLater)->implicitWidth(), title(shownAllAlong)->implicitWidth());
  EXPECT_EQ(title(shownLater)->implicitHeight(), title(shownAllAlong)->implicitHeight());
  EXPECT_EQ(shownLater.root()->implicitWidth(), shownAllAlong.root()->implicitWidth())
      << "the header takes the shown title's size";
}

}  // namespace
}  // namespace corvane
