#include <gtest/gtest.h>

#include <QQuickItem>

#include "support/QmlScreen.h"
#include "ui/AlertCenter.h"
#include "ui/QmlSingletons.h"
#include "ui/UiTheme.h"

namespace corvane {
namespace {

constexpr char kScreen[] = R"(
import QtQuick
import Corvane.Account
Item {
    BoundDeviceRow {
        objectName: "device"
        width: 236
        deviceID: "0f4c2b1e-device"
        title: "Bound Device"
        isCurrent: false
        isOnline: false
        platformIcon: "desktopcomputer"
        detailLine: "Linux / App 1.4"
        canUnbind: false
        isUnbinding: false
        unbindEnabled: true
        unbindText: "Unbind"
    }
}
)";

constexpr double kMinimumScale = 0.72;

class BoundDeviceRowTest : public ::testing::Test {
 protected:
  BoundDeviceRowTest() {
    QmlSingletons::expose(screen.engine(), "Theme", &theme);
    QmlSingletons::expose(screen.engine(), "Alerts", &alerts);
  }

  UiTheme theme;
  AlertCenter alerts;
  test::QmlScreen screen;
};

TEST_F(BoundDeviceRowTest, TheTitleShrinksOnlyAsFarAsTheBadgesNeedAndIsCutOnlyBelowTheMinimum) {
  ASSERT_TRUE(screen.loadQml(kScreen));
  struct Row {
    const char* title;
    bool current;
    bool online;
    bool unbind;
  };
  const Row rows[] = {
      {"Bound Device", false, true, true},
      {"Bound Device", true, true, false},
      {"Verknüpftes Gerät", false, true, true},
      {"Verknüpftes Gerät", true, true, false},
      {"Dispositivo vinculado", false, true, true},
      {"Dispositivo vinculado", true, true, false},
      {"登録済みデバイス", false, true, true},
      {"Mac", true, true, false},
      {"A device with a name far too long for any row", true, true, false},
      {"A device with a name far too long for any row", false, false, true},
  };
  QQuickItem* device = screen.find(QStringLiteral("device"));
  ASSERT_TRUE(device);
  for (const Row& row : rows) {
    SCOPED_TRACE(QStringLiteral("%1 current %2 online %3 unbind %4")
                     .arg(QString::fromUtf8(row.title))
                     .arg(row.current)
                     .arg(row.online)
                     .arg(row.unbind)
                     .toStdString());
    device->setProperty("title", QString::fromUtf8(row.title));
    device->setProperty("isCurrent", row.current);
    device->setProperty("isOnline", row.online);
    device->setProperty("canUnbind", row.unbind);
    screen.settle();

    QQuickItem* title = screen.find(QStringLiteral("deviceTitle"));
    ASSERT_TRUE(title);
    QQuickItem* box = title->parentItem();
    QQuickItem* line = box->parentItem();
    const double scale = title->scale();
    const double fullWidth = title->implicitWidth();
    // The right edge of what follows the title on its line: the badges, or the title itself.
    double end = box->x() + box->width();
    double room = line->width();
    for (const char* badge : {"deviceOnline", "deviceCurrentBadge"}) {
      QQuickItem* item = screen.find(QString::fromLatin1(badge));
      if (!item || !item->isVisible()) continue;
      EXPECT_GE(item->x(), box->x() + box->width()) << badge << " overlaps the title";
      end = std::max(end, item->x() + item->width());
      room -= item->implicitWidth() + 4;
    }
    EXPECT_LE(end, line->width() + 0.5) << "the line runs past its room";

    const bool cut = title->property("truncated").toBool();
    if (fullWidth <= room) {
      EXPECT_EQ(scale, 1.0);
      EXPECT_FALSE(cut);
    } else if (fullWidth * kMinimumScale <= room) {
      EXPECT_FALSE(cut);
      EXPECT_LT(scale, 1.0);
      // No more than needed: the shrunk title fills the room the badges leave.
      EXPECT_NEAR(fullWidth * scale, room, 0.5);
    } else {
      EXPECT_DOUBLE_EQ(scale, kMinimumScale);
      EXPECT_TRUE(cut);
      EXPECT_LE(box->width(), room + 0.5);
    }
  }
}

}  // namespace
}  // namespace corvane
