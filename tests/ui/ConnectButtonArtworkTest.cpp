#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>

#include "app/Palette.h"
#include "support/Clock.h"
#include "support/QmlScreen.h"
#include "ui/QmlSingletons.h"
#include "ui/UiTheme.h"
#include "ui/home/ConnectButtonArtwork.h"
#include "ui/home/HomeQmlTypes.h"

namespace corvane {
namespace {

TEST(ConnectButtonArtworkTest, SpinnerHeadAndCapsuleOpacities) {
  struct Row {
    double t;
    int head;
  };
  const Row heads[] = {{0.0, 0},       {5.0 / 12, 5},           {1.0, 0},
                       {13.0 / 12, 1}, {100.0 + 11.5 / 12, 11}, {1000.0 / 12, 1000 % 12}};
  for (const Row& row : heads) {
    EXPECT_EQ(ConnectButtonArtwork::spinnerHead(row.t), row.head) << "t=" << row.t;
  }
  struct Opacity {
    int index, head;
    double opacity;
  };
  const Opacity opacities[] = {
      {3, 3, 1.0}, {4, 3, 0.93},  {2, 3, 1.0 - 0.07 * 11 < 0.18 ? 0.18 : 1.0 - 0.07 * 11},
      {0, 0, 1.0}, {11, 0, 0.23}, {10, 0, 0.3},
  };
  for (const Opacity& row : opacities) {
    EXPECT_NEAR(ConnectButtonArtwork::capsuleOpacity(row.index, row.head), row.opacity, 1e-9)
        << row.index << " behind head " << row.head;
  }
  // Never below 0.18.
  for (int i = 0; i < 12; ++i) EXPECT_GE(ConnectButtonArtwork::capsuleOpacity(i, 5), 0.18);
}

TEST(ConnectButtonArtworkTest, WavyMaskIsAClosedSmoothCurveOf72Segments) {
  struct Row {
    const char* name;
    QRectF rect;
    double phase, amplitude;
  };
  const Row rows[] = {
      {"square", QRectF(0, 0, 130, 130), 0.0, 9.0},
      {"wide, moved", QRectF(10, 20, 200, 100), 2.5, 9.0},
      {"zero width", QRectF(50, 50, 0, 80), 1.0, 9.0},
  };
  for (const Row& row : rows) {
    const QPainterPath path =
        ConnectButtonArtwork::wavyMaskPath(row.rect, row.phase, row.amplitude);
    // One move and 72 cubic segments of three elements each.
    ASSERT_EQ(path.elementCount(), 1 + 72 * 3) << row.name;
    EXPECT_EQ(path.elementAt(path.elementCount() - 1).x, path.elementAt(0).x) << row.name;
    EXPECT_EQ(path.elementAt(path.elementCount() - 1).y, path.elementAt(0).y) << row.name;
    const double radius = 0.472 * std::min(row.rect.width(), row.rect.height());
    const QPointF centre = row.rect.center();
    for (int i = 0; i < path.elementCount(); i += 3) {
      const QPointF p = path.elementAt(i);
      const double distance = std::hypot(p.x() - centre.x(), p.y() - centre.y());
      EXPECT_LE(std::abs(distance - radius), 1.45 * row.amplitude + 1e-9) << row.name << " " << i;
    }
    EXPECT_GT(path.boundingRect().width(), 0) << row.name << ": still a small closed curve";
  }
}

TEST(ConnectButtonArtworkTest, GlowColours) {
  const QColor connected = ConnectButtonArtwork::glowColor(true);
  EXPECT_NEAR(connected.redF(), 0.72, 1e-3);
  EXPECT_NEAR(connected.greenF(), 1.0, 1e-3);
  EXPECT_NEAR(connected.blueF(), 0.88, 1e-3);
  EXPECT_NEAR(connected.alphaF(), 0.18, 1e-3);
  const QColor disconnected = ConnectButtonArtwork::glowColor(false);
  EXPECT_EQ(disconnected.rgb(), paletteSlate().rgb());
  EXPECT_NEAR(disconnected.alphaF(), 0.09, 1e-3);
}

QImage frame(bool connected, bool connecting, double t) {
  QImage image(182, 182, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  ConnectButtonArtwork::paintFrame(painter, QRectF(0, 0, 182, 182), connected, connecting, t);
  return image;
}

TEST(ConnectButtonArtworkTest, FramesFollowTheStateAndTheTime) {
  const QImage disconnected = frame(false, false, 10);
  const QImage connected = frame(true, false, 10);
  const QImage connecting = frame(false, true, 10);
  EXPECT_NE(disconnected, connected);
  EXPECT_NE(disconnected, connecting);
  EXPECT_NE(connecting, frame(false, true, 10.5)) << "the spinner turns";
  EXPECT_EQ(connected, frame(true, false, 10)) << "a frame depends on the time alone";
  EXPECT_NE(connected, frame(true, false, 11)) << "the bubble breathes";
  // The bubble is drawn: the centre is not empty.
  EXPECT_GT(qAlpha(disconnected.pixel(91, 40)), 0);
}

TEST(ConnectButtonArtworkTest, FramesOnlyWhileShownAndRunning) {
  registerHomeQmlTypes();
  UiTheme theme;
  test::QmlScreen screen;
  QmlSingletons::expose(screen.engine(), "Theme", &theme);
  ASSERT_TRUE(
      screen.load(QUrl(QStringLiteral("qrc:/corvane/ui/ConnectButton.qml")), QSize(182, 182)));
  auto* artwork =
      qobject_cast<ConnectButtonArtwork*>(screen.find(QStringLiteral("connectArtwork")));
  ASSERT_NE(artwork, nullptr);
  ManualClock clock(QDateTime::fromSecsSinceEpoch(978307200 + 100, Qt::UTC));
  artwork->setClock(&clock);
  EXPECT_DOUBLE_EQ(artwork->currentTime(), 100.0);
  EXPECT_TRUE(artwork->isAnimating());
  screen.root()->setProperty("running", false);
  EXPECT_FALSE(artwork->isAnimating());
  screen.root()->setProperty("running", true);
  EXPECT_TRUE(artwork->isAnimating());
  screen.view().hide();
  EXPECT_FALSE(artwork->isAnimating()) << "no frames while the popover is hidden";
  screen.view().show();
  EXPECT_TRUE(artwork->isAnimating());
  screen.root()->setProperty("isAnimating", true);
  screen.settle(600);
  EXPECT_NEAR(screen.root()->scale(), 0.93, 0.01);
}

}  // namespace
}  // namespace corvane
