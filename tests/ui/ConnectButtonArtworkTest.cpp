/*
 * Tests the connect button's artwork at three levels. The static functions for opacity, outline,
 * colour and motion are compared with formulas written out here, and the prepared images are
 * scanned pixel by pixel. ArtworkScreen then loads the real button and grabs whole frames. Its
 * manual clock makes a frame repeatable, so two grabs can be compared for equality and a
 * difference put down to the status or the time alone.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <cmath>
#include <numbers>

#include "app/Palette.h"
#include "support/Clock.h"
#include "support/QmlScreen.h"
#include "support/RunSync.h"
#include "ui/QmlScreens.h"
#include "ui/QmlSingletons.h"
#include "ui/UiTheme.h"
#include "ui/home/ConnectButtonArtwork.h"
#include "ui/home/ConnectButtonPieces.h"
#include "ui/home/HomeQmlTypes.h"

namespace corvane {
namespace {

// The head moves on twelve places a second and wraps. At 13/12 s it has taken 13 steps and stands
// at 1; at 11.5 steps past a full turn it is still at 11, since part steps are dropped.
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
  // Each place behind the head costs 0.07, counted round the ring of twelve. Index 2 with the head
  // at 3 is 11 places behind, giving 1 - 0.77 = 0.23. That is still above the floor of 0.18.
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
    // Compared exactly, since a closed outline has to end on the very point where it began.
    EXPECT_EQ(path.elementAt(path.elementCount() - 1).x, path.elementAt(0).x) << row.name;
    EXPECT_EQ(path.elementAt(path.elementCount() - 1).y, path.elementAt(0).y) << row.name;
    // The base radius follows the shorter side: 130 gives 61.36. With amplitude 9 the wave may
    // stray by 13.05, so the square's points lie between about 48.3 and 74.4 from the centre.
    const double radius = 0.472 * std::min(row.rect.width(), row.rect.height());
    const QPointF centre = row.rect.center();
    // Steps of three visit only the points on the curve. The two control points between them may
    // lie off it and are not bound by the limit.
    for (int i = 0; i < path.elementCount(); i += 3) {
      const QPointF p = path.elementAt(i);
      const double distance = std::hypot(p.x() - centre.x(), p.y() - centre.y());
      EXPECT_LE(std::abs(distance - radius), 1.45 * row.amplitude + 1e-9) << row.name << " " << i;
    }
    // With zero width the base radius is 0, so the wave alone has to keep the outline from
    // collapsing.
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
  // rgb() leaves the alpha out, so the tint and its opacity are checked separately.
  EXPECT_EQ(disconnected.rgb(), paletteSlate().rgb());
  EXPECT_NEAR(disconnected.alphaF(), 0.09, 1e-3);
}

TEST(ConnectButtonArtworkTest, BodyMotionAndSpinnerTurn) {
  const QRectF bounds(0, 0, 182, 182);
  const QPointF centre = bounds.center();
  // The last time is very large, to check that the motion keeps its precision far from the origin.
  for (double t : {0.0, 1.0, 2.7, 100.25, 7.5e8}) {
    const double s = std::sin(1.15 * t);
    const double c = std::cos(0.82 * t);
    const QTransform body = ConnectButtonArtwork::bodyTransform(bounds, t);
    // The centre only drifts; a point to its right is scaled, then turned, then drifts along.
    const QPointF movedCentre = body.map(centre);
    // At t = 0, s is 0 and c is 1: the centre moves 3 to the right and not vertically, and the
    // point 50 to its right ends 52 away from it.
    EXPECT_NEAR(movedCentre.x(), centre.x() + 3.0 * c, 1e-9) << "t=" << t;
    EXPECT_NEAR(movedCentre.y(), centre.y() + 2.6 * s, 1e-9) << "t=" << t;
    const QPointF right = body.map(centre + QPointF(50, 0)) - movedCentre;
    const double angle = 1.8 * s * std::numbers::pi / 180;
    EXPECT_NEAR(right.x(), 50 * (1.04 + 0.032 * s) * std::cos(angle), 1e-9) << "t=" << t;
    EXPECT_NEAR(right.y(), 50 * (1.04 + 0.032 * s) * std::sin(angle), 1e-9) << "t=" << t;
    // The y axis points down, so a positive turn is clockwise and carries the point below the
    // centre to the left. That is why x is negative.
    const QPointF below = body.map(centre + QPointF(0, 50)) - movedCentre;
    EXPECT_NEAR(below.x(), -50 * (1.03 + 0.028 * c) * std::sin(angle), 1e-9) << "t=" << t;
    EXPECT_NEAR(below.y(), 50 * (1.03 + 0.028 * c) * std::cos(angle), 1e-9) << "t=" << t;
  }
  struct Turn {
    double t, degrees;
  };
  // 220 degrees a second, brought into 0 to 360: 2 s is 440, so 80, and -1 s is -220, so 140. A
  // negative time must not give a negative angle.
  const Turn turns[] = {{0.0, 0.0}, {1.0, 220.0}, {2.0, 80.0}, {-1.0, 140.0}, {9.0, 180.0}};
  for (const Turn& row : turns) {
    EXPECT_NEAR(ConnectButtonArtwork::spinnerAngle(row.t), row.degrees, 1e-9) << "t=" << row.t;
  }
  EXPECT_DOUBLE_EQ(ConnectButtonArtwork::glowPhase(10.0), 17.2);
}

TEST(ConnectButtonArtworkTest, TurnDrawnInStepsStaysWithinAFractionOfAPixel) {
  // The software renderer gets pictures already turned by the nearest 0.2 degrees, then only
  // scales and moves them. Every point of the bubble lands within half a pixel of the exact spot.
  const QRectF bounds(0, 0, 182, 182);
  const QPointF centre = bounds.center();
  // The turn swings once in 2π / 1.15, about 5.5 s, so six seconds cover a whole swing.
  for (double t = 0; t < 6; t += 0.037) {
    const double turn = ConnectButtonArtwork::bodyTurn(t);
    EXPECT_LE(std::abs(turn), 1.8);
    // The call made last acts on a point first: the centre is moved to the origin, the turn is
    // applied and the centre goes back. The *= below adds the scaling and drift after that.
    QTransform stepped;
    stepped.translate(centre.x(), centre.y());
    // Rounding is off by at most 0.1 degrees, about 0.17 at the rim. Turning before scaling
    // instead of after it adds up to about 0.2, as the two scales differ slightly. Together they
    // stay under the limit of 0.5.
    stepped.rotate(std::round(turn / 0.2) * 0.2);
    stepped.translate(-centre.x(), -centre.y());
    stepped *= ConnectButtonArtwork::unturnedBodyTransform(bounds, t);
    const QTransform exact = ConnectButtonArtwork::bodyTransform(bounds, t);
    for (int degrees = 0; degrees < 360; degrees += 15) {
      const double a = degrees * std::numbers::pi / 180;
      const QPointF rim = centre + 91.0 * QPointF(std::cos(a), std::sin(a));
      const QPointF miss = exact.map(rim) - stepped.map(rim);
      EXPECT_LT(std::hypot(miss.x(), miss.y()), 0.5) << "t=" << t << " at " << degrees;
    }
  }
}

TEST(ConnectButtonArtworkTest, OpaqueRadiusOfAPiece) {
  // A disc of radius 30 in a 100 px square; at 2 pixels per unit the same disc is 15 units.
  QImage disc(100, 100, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels until it is filled.
  disc.fill(Qt::transparent);
  {
    // The block ends the painter before the image is copied or read.
    QPainter painter(&disc);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::green);
    painter.drawEllipse(QPointF(50, 50), 30, 30);
  }
  // The copy detaches when its ratio is set, so disc itself stays at one pixel per unit.
  QImage denser = disc;
  denser.setDevicePixelRatio(2);
  QImage full(100, 60, QImage::Format_ARGB32_Premultiplied);
  full.fill(Qt::red);
  QImage holed = full;
  // One clear pixel in the very centre leaves no opaque disc at all, hence the radius of 0.
  holed.setPixel(50, 30, qRgba(0, 0, 0, 0));
  struct Row {
    const char* name;
    QImage image;
    double low, high;
  };
  // The disc's antialiased rim is not fully opaque, so the result may fall up to 1.5 short of 30
  // but may not exceed it. For the 100 by 60 image the shorter side decides: 60 / 2 = 30.
  const Row rows[] = {
      {"disc", disc, 28.5, 30.0},
      {"disc at 2x", denser, 14.25, 15.0},
      {"opaque to the edges: the inscribed disc", full, 30.0, 30.0},
      {"the centre shows through", holed, 0.0, 0.0},
  };
  for (const Row& row : rows) {
    const double radius = ConnectButtonPieces::opaqueRadius(row.image);
    EXPECT_GE(radius, row.low) << row.name;
    EXPECT_LE(radius, row.high) << row.name;
  }
}

TEST(ConnectButtonArtworkTest, BandsCoverEverythingThatShows) {
  QImage disc(100, 100, QImage::Format_ARGB32_Premultiplied);
  disc.fill(Qt::transparent);
  {
    QPainter painter(&disc);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::green);
    painter.drawEllipse(QPointF(50, 60), 30, 30);
  }
  // The number is the greatest height of a band. 500 is more than the image has, and the bands
  // must still stay inside it.
  for (int rows : {1, 16, 32, 100, 500}) {
    const std::vector<QRect> bands = ConnectButtonPieces::bands(disc, rows);
    ASSERT_FALSE(bands.empty()) << rows;
    QRegion covered;
    for (const QRect& band : bands) {
      EXPECT_LE(band.height(), rows);
      EXPECT_TRUE(disc.rect().contains(band));
      covered += band;
    }
    for (int y = 0; y < disc.height(); ++y) {
      for (int x = 0; x < disc.width(); ++x) {
        // Even a faint rim pixel has to be covered, or the edge of the drawn disc would be cut.
        if (qAlpha(disc.pixel(x, y)) == 0) continue;
        ASSERT_TRUE(covered.contains(QPoint(x, y))) << rows << ": " << x << "," << y;
      }
    }
    // The clear rows above the disc are left out, and the bands hug it.
    EXPECT_GE(covered.boundingRect().top(), 28 - rows) << rows;
    // The disc is 60 wide, which leaves two pixels to spare on each side.
    EXPECT_LE(covered.boundingRect().width(), 64) << rows;
  }
  // Bands narrow towards the top and bottom of the disc.
  const std::vector<QRect> bands = ConnectButtonPieces::bands(disc, 10);
  // The first band holds only the tip of the disc, the middle one its full width.
  EXPECT_LT(bands.front().width(), bands[bands.size() / 2].width());
}

TEST(ConnectButtonArtworkTest, GlowStaysWithinItsReachAndImage) {
  for (const QRectF& bounds : {QRectF(0, 0, 182, 182), QRectF(10, 20, 120, 90)}) {
    // The reach is half the side of a square around the centre, beyond which the glow must not
    // show.
    const double reach = ConnectButtonPieces::glowReach(bounds);
    for (double phase : {0.0, 1.3, 4.4}) {
      QRectF area;
      // Besides the image, the call fills in area, the rectangle the image stands for. It has to
      // contain the whole reach.
      const QImage glow = ConnectButtonPieces::glow(bounds, phase, true, 1.0, 0.0, &area);
      EXPECT_TRUE(area.contains(
          QRectF(bounds.center() - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach))));
      EXPECT_NEAR(area.width(), glow.width(), 1e-9);
      EXPECT_GT(qAlpha(glow.pixel(glow.width() / 2, glow.height() / 2)), 0) << "filled";
      // Nothing is drawn outside the reach: the image's corners stay clear.
      EXPECT_EQ(qAlpha(glow.pixel(0, 0)), 0);
      EXPECT_EQ(qAlpha(glow.pixel(glow.width() - 1, glow.height() - 1)), 0);
      // The outline is inset by 26 on each side. For 182 that leaves 130, so its points lie at
      // most 61.36 + 13.05 = 74.41 from the centre, and the reach must be no smaller than the
      // outline's box.
      const QPainterPath outline =
          ConnectButtonArtwork::wavyMaskPath(bounds.adjusted(26, 26, -26, -26), phase, 9.0);
      const QRectF box = outline.boundingRect();
      // Two opposite corners give the box's extent on its four sides.
      for (const QPointF& corner : {box.topLeft(), box.bottomRight()}) {
        const QPointF offset = corner - bounds.center();
        EXPECT_LE(std::max(std::abs(offset.x()), std::abs(offset.y())), reach);
      }
    }
  }
}

// The connect button shown by itself at 182 x 182 on the software renderer, its artwork on a
// clock of the test's own.
class ArtworkScreen {
 public:
  ArtworkScreen() {
    // The types and the theme have to be in place before the QML that uses them is loaded.
    registerHomeQmlTypes();
    QmlSingletons::expose(screen.engine(), "Theme", &theme);
    loaded =
        screen.load(QmlScreens::screenUrl("Home", "ConnectButton"), QSize(182, 182));
    // Gives null if the item is missing or of another type. Tests check loaded and artwork before
    // they call frame(), which uses the pointer unchecked.
    artwork = qobject_cast<ConnectButtonArtwork*>(screen.find(QStringLiteral("connectArtwork")));
    if (artwork) artwork->setClock(&clock);
  }

  // The window at `t` seconds after the time origin with the button showing `status`.
  QImage frame(const char* status, double t) {
    screen.root()->setProperty("status", QString::fromLatin1(status));
    // The clock takes milliseconds, so part seconds survive: t = 10.5 becomes 978307210500.
    clock.setNow(QDateTime::fromMSecsSinceEpoch(qint64((978307200 + t) * 1000), Qt::UTC));
    // Asks for a repaint even if the status is the same as before and only the clock has moved.
    artwork->update();
    screen.settle();
    return screen.grab();
  }

  UiTheme theme;
  test::QmlScreen screen;
  ManualClock clock;
  // Belongs to the loaded scene, so it is valid only while screen lives.
  ConnectButtonArtwork* artwork = nullptr;
  bool loaded = false;
};

TEST(ConnectButtonArtworkTest, FramesFollowTheStateAndTheTime) {
  ArtworkScreen button;
  ASSERT_TRUE(button.loaded);
  ASSERT_NE(button.artwork, nullptr);
  // These three share one time, so a difference between them can only come from the status.
  const QImage disconnected = button.frame("disconnected", 10);
  const QImage connected = button.frame("connected", 10);
  const QImage connecting = button.frame("connecting", 10);
  EXPECT_NE(disconnected, connected);
  EXPECT_NE(disconnected, connecting);
  EXPECT_EQ(connecting, button.frame("disconnecting", 10)) << "both transitions spin";
  EXPECT_EQ(disconnected, button.frame("blocked", 10));
  EXPECT_NE(connecting, button.frame("connecting", 10.5)) << "the spinner turns";
  EXPECT_EQ(connected, button.frame("connected", 10)) << "a frame depends on the time alone";
  EXPECT_NE(connected, button.frame("connected", 11)) << "the bubble breathes";
  // The bubble is drawn over the white window: its top is not white.
  EXPECT_NE(disconnected.pixel(91, 40), qRgb(255, 255, 255));
  EXPECT_EQ(disconnected.pixel(2, 2), qRgb(255, 255, 255)) << "the corners stay clear";
}

TEST(ConnectButtonArtworkTest, FramesOnlyWhileShownAndRunning) {
  ArtworkScreen button;
  ASSERT_TRUE(button.loaded);
  ASSERT_NE(button.artwork, nullptr);
  test::QmlScreen& screen = button.screen;
  // The clock stands still from here on. Frames must keep coming because the artwork asks for
  // them, not because its time changes.
  button.clock.setNow(QDateTime::fromSecsSinceEpoch(978307200 + 100, Qt::UTC));
  EXPECT_DOUBLE_EQ(button.artwork->currentTime(), 100.0);
  int frames = 0;
  QObject::connect(&screen.view(), &QQuickWindow::frameSwapped, [&frames] { ++frames; });
  EXPECT_TRUE(button.artwork->isAnimating());
  EXPECT_TRUE(test::waitUntil([&] { return frames >= 3; })) << "frames keep coming";

  screen.root()->setProperty("running", false);
  EXPECT_FALSE(button.artwork->isAnimating());
  screen.settle(50);  // a frame already asked for may still come
  // Counting restarts only after the pause, so that a late frame is not taken for a running
  // animation.
  frames = 0;
  // Asserts that nothing happens: a running animation draws many frames in this time.
  screen.settle(250);
  EXPECT_EQ(frames, 0) << "nothing is drawn while stopped";

  screen.root()->setProperty("running", true);
  EXPECT_TRUE(button.artwork->isAnimating());
  EXPECT_TRUE(test::waitUntil([&] { return frames >= 3; }));
  // Hiding the window and hiding the item are tried separately, as each has to stop the frames by
  // itself and let them resume.
  screen.view().hide();
  EXPECT_FALSE(button.artwork->isAnimating()) << "no frames while the popover is hidden";
  screen.view().show();
  EXPECT_TRUE(button.artwork->isAnimating());
  screen.root()->setVisible(false);
  EXPECT_FALSE(button.artwork->isAnimating()) << "no frames while the button is hidden";
  screen.root()->setVisible(true);
  EXPECT_TRUE(button.artwork->isAnimating());
  // This is a property of the button's root item, apart from the artwork's isAnimating() above. It
  // shrinks the button towards 0.93, and the wait gives the scale time to get there.
  screen.root()->setProperty("isAnimating", true);
  EXPECT_TRUE(test::waitUntil([&] { return std::abs(screen.root()->scale() - 0.93) < 0.01; }));
}

}  // namespace
}  // namespace corvane
