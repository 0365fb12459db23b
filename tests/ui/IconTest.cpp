#include <gtest/gtest.h>

#include <QImage>
#include <QQuickItem>
#include <QVector>

#include "support/QmlScreen.h"
#include "ui/QmlSingletons.h"
#include "ui/UiTheme.h"

namespace corvane {
namespace {

constexpr int kSymbolSize = 48;

constexpr char kScreen[] = R"(
import QtQuick
import Corvane 1.0
import Corvane.Controls

Rectangle {
    property alias symbol: icon.symbol
    color: "white"
    Icon {
        id: icon
        objectName: "icon"
        x: 8
        y: 8
        size: 48
        color: "black"
    }
}
)";

// How much of a symbol's silhouette is ink: a drawn pixel against the drawn pixels plus the
// blank ones the drawing encloses (blank pixels that the outside cannot reach). A solid symbol
// is mostly ink; an outline encloses about as much blank as it draws.
double inkShareOfSilhouette(const QImage& picture) {
  const int w = picture.width();
  const int h = picture.height();
  QVector<bool> ink(w * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) ink[y * w + x] = qGray(picture.pixel(x, y)) < 128;
  }
  // Blank pixels reachable from the picture's edge are outside the symbol.
  QVector<bool> outside(w * h);
  QVector<int> pending;
  auto visit = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    const int at = y * w + x;
    if (ink[at] || outside[at]) return;
    outside[at] = true;
    pending.append(at);
  };
  for (int x = 0; x < w; ++x) visit(x, 0), visit(x, h - 1);
  for (int y = 0; y < h; ++y) visit(0, y), visit(w - 1, y);
  while (!pending.isEmpty()) {
    const int at = pending.takeLast();
    const int x = at % w;
    const int y = at / w;
    visit(x + 1, y), visit(x - 1, y), visit(x, y + 1), visit(x, y - 1);
  }
  int inked = 0;
  int enclosed = 0;
  for (int at = 0; at < w * h; ++at) {
    if (ink[at]) {
      ++inked;
    } else if (!outside[at]) {
      ++enclosed;
    }
  }
  return inked + enclosed == 0 ? 0 : double(inked) / (inked + enclosed);
}

class IconTest : public ::testing::Test {
 protected:
  IconTest() { QmlSingletons::expose(screen.engine(), "Theme", &theme); }

  // The symbol drawn on white, with a blank margin around its box.
  QImage draw(const char* symbol) {
    screen.root()->setProperty("symbol", QString::fromLatin1(symbol));
    screen.settle();
    return screen.grab().copy(4, 4, kSymbolSize + 8, kSymbolSize + 8);
  }

  UiTheme theme;
  test::QmlScreen screen;
};

TEST_F(IconTest, EachSymbolIsDrawnAtTheFillItsNameGives) {
  ASSERT_TRUE(screen.loadQml(kScreen, QSize(kSymbolSize + 16, kSymbolSize + 16)));
  struct Row {
    const char* symbol;
    bool solid;
  };
  const Row rows[] = {
      {"creditcard.fill", true},
      {"gift.fill", true},
      {"house.fill", true},
      {"person.fill", true},
      {"lock.fill", true},
      {"checkmark.circle.fill", true},
      {"exclamationmark.circle.fill", true},
      {"gearshape", false},
      {"lock", false},
      {"doc.text", false},
      {"info.circle", false},
      {"message", false},
  };
  for (const Row& row : rows) {
    const double share = inkShareOfSilhouette(draw(row.symbol));
    if (row.solid) {
      EXPECT_GT(share, 0.75) << row.symbol << " is drawn as an outline";
    } else {
      EXPECT_LT(share, 0.7) << row.symbol << " is drawn solid";
    }
  }
}

TEST_F(IconTest, OurDrawingsFillTheGlyphBoxInTheIconsColour) {
  ASSERT_TRUE(screen.loadQml(kScreen, QSize(kSymbolSize + 16, kSymbolSize + 16)));
  auto* icon = screen.find(QStringLiteral("icon"));
  ASSERT_TRUE(icon);
  icon->setProperty("color", QColor(Qt::red));
  for (const char* symbol : {"gearshape", "house.fill"}) {
    const QImage picture = draw(symbol);
    EXPECT_EQ(icon->implicitWidth(), kSymbolSize) << symbol;
    EXPECT_EQ(icon->implicitHeight(), kSymbolSize) << symbol;
    int inked = 0;
    int red = 0;
    QRect drawn;
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        const QColor pixel = picture.pixelColor(x, y);
        if (pixel == Qt::white) continue;
        ++inked;
        drawn |= QRect(x, y, 1, 1);
        if (pixel.red() > 200 && pixel.green() < 60 && pixel.blue() < 60) ++red;
      }
    }
    EXPECT_GT(red, inked / 2) << symbol << ": not drawn in the icon's colour";
    // Material symbols leave about two units of their 24-unit box blank on each side.
    EXPECT_GT(drawn.width(), kSymbolSize * 3 / 4) << symbol;
    EXPECT_GT(drawn.height(), kSymbolSize / 2) << symbol;
    EXPECT_TRUE(QRect(4, 4, kSymbolSize, kSymbolSize).contains(drawn)) << symbol;
  }
}

}  // namespace
}  // namespace corvane
