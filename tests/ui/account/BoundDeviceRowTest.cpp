/*
 * Lays out a device row in QML and measures whether its title gives way to the badges only as far
 * as it has to. One suite sets titles and badge flags on a single row and compares the drawn
 * geometry with the room that is left; the other puts the translated texts of each interface
 * language through the same row. The item is reused from case to case, so screen.settle() has to
 * run after the properties are set and before anything is measured.
 */
#include <gtest/gtest.h>

#include <QJSValue>
#include <QQuickItem>
#include <QTemporaryDir>
#include <algorithm>

#include "app/AppSettings.h"
#include "app/Translator.h"
#include "l10n/AppLanguage.h"
#include "l10n/Localization.h"
#include "support/ControlsScreen.h"
#include "support/Preferences.h"
#include "support/QmlScreen.h"
#include "ui/AlertCenter.h"
#include "ui/QmlSingletons.h"
#include "ui/UiTheme.h"

namespace corvane {
namespace {

// The width is fixed at 236, so the room for the title changes only with the badges and the unbind
// button. The tests overwrite the title and the flags.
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

// The smallest share of its full width a title may be shrunk to. A title 100 wide still fits a
// room of 72; in a room of 71 it is cut instead.
constexpr double kMinimumScale = 0.72;

// The text item under `item` that shows `text`.
QQuickItem* textItem(QQuickItem* item, const QString& text) {
  // Having a `truncated` property tells a text item from other items with a `text`. A cut title is
  // still found, because `text` keeps the whole string and only the drawing is shortened.
  if (item->property("truncated").isValid() && item->property("text").toString() == text) {
    return item;
  }
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = textItem(child, text)) return found;
  }
  return nullptr;
}

class BoundDeviceRowTest : public ::testing::Test, protected test::ControlsScreen {};

TEST_F(BoundDeviceRowTest, TheTitleShrinksOnlyAsFarAsTheBadgesNeedAndIsCutOnlyBelowTheMinimum) {
  ASSERT_TRUE(screen.loadQml(kScreen));
  struct Row {
    const char* title;
    bool current;
    bool online;
    bool unbind;
  };
  // The rows cover both badges, the online badge alone and no badge, with titles from very short
  // to one that cannot fit.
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

    QQuickItem* title = textItem(device, QString::fromUtf8(row.title));
    ASSERT_TRUE(title);
    // The badge is used only to reach the line that holds it, so the item has to exist even in the
    // row where it is not shown.
    QQuickItem* line = screen.find(QStringLiteral("deviceOnline"))->parentItem();
    // The title's glyphs as drawn on its line, whatever size or scale draws them.
    const QRectF drawn = title->mapRectToItem(
        line, QRectF(0, 0, title->property("contentWidth").toDouble(), title->height()));
    const double fullWidth = title->implicitWidth();
    const bool cut = title->property("truncated").toBool();
    // The room is the line less each visible badge and a gap of 4. On a line of 150 with badges of
    // 30 and 40 it is 150 - 34 - 44 = 72.
    double room = line->width();
    double end = drawn.right();
    bool first = true;
    for (const char* badge : {"deviceOnline", "deviceCurrentBadge"}) {
      QQuickItem* item = screen.find(QString::fromLatin1(badge));
      if (!item || !item->isVisible()) continue;
      // A cut title ends where its last whole character does.
      if (first && !cut) {
        // Only the first visible badge is measured against the title; the second follows the
        // first.
        EXPECT_NEAR(item->x() - drawn.right(), 4, 1) << badge << " is not beside the title";
      }
      first = false;
      end = std::max(end, item->x() + item->width());
      // The implicit width is taken so that a badge squeezed by the layout is still charged at its
      // full size.
      room -= item->implicitWidth() + 4;
    }
    EXPECT_LE(end, line->width() + 0.5) << "the line runs past its room";

    // The size its glyphs are drawn at: the laid-out font size times any scale.
    const double drawnSize =
        title->property("fontInfo").value<QJSValue>().property("pixelSize").toNumber() *
        title->scale();
    if (fullWidth <= room) {
      EXPECT_FALSE(cut);
      EXPECT_NEAR(drawn.width(), fullWidth, 0.5) << "shrunk though it fits";
    } else if (fullWidth * kMinimumScale <= room) {
      EXPECT_FALSE(cut);
      // The shrunk title has to fill the room. A narrower one would have been made smaller than
      // necessary.
      EXPECT_NEAR(drawn.width(), room, 0.5) << "shrunk more than the badges need";
    } else {
      EXPECT_TRUE(cut);
      EXPECT_LE(drawn.width(), room + 0.5);
      // A cut title is drawn at the minimum size, 11 * 0.72 = 7.92, so cutting begins only once
      // shrinking is used up.
      EXPECT_NEAR(drawnSize, 11 * kMinimumScale, 0.1);
    }
  }
}

// The rows as the Me screen shows them, in each interface language with its own fonts and badge
// texts: a title is shrunk at most to 0.72 of its size, so every translation must fit there.
class BoundDeviceRowLanguageTest : public ::testing::Test {
 protected:
  BoundDeviceRowLanguageTest() {
    resetCurrentAppLanguageForTesting();
    QmlSingletons::expose(screen.engine(), "Theme", &theme);
    QmlSingletons::expose(screen.engine(), "Alerts", &alerts);
    translator.attachTo(screen.engine());
  }
  // The current language is shared beyond this fixture, so it is reset on both ends and a language
  // set here does not reach the next test.
  ~BoundDeviceRowLanguageTest() override { resetCurrentAppLanguageForTesting(); }

  // The order matters: each member uses those above it, and `screen` comes last so that its engine
  // is destroyed before the theme, alerts and translator it was given.
  QTemporaryDir dir;
  Preferences prefs{dir.filePath(QStringLiteral("p.conf"))};
  AppSettings settings{prefs};
  Translator translator{settings};
  UiTheme theme{settings};
  AlertCenter alerts;
  test::QmlScreen screen;
};

TEST_F(BoundDeviceRowLanguageTest, EveryLanguagesTitleFitsItsRowWithItsBadgesUncut) {
  ASSERT_TRUE(screen.loadQml(kScreen));
  QQuickItem* device = screen.find(QStringLiteral("device"));
  ASSERT_TRUE(device);
  for (AppLanguage language : kAllAppLanguages) {
    settings.setLanguage(language);
    for (const bool current : {false, true}) {
      // localized() follows the current language, so the texts are fetched after setLanguage(),
      // anew for each language.
      const QString title =
          localized(current ? QStringLiteral("Current Device") : QStringLiteral("Bound Device"));
      SCOPED_TRACE(title.toStdString());
      device->setProperty("title", title);
      device->setProperty("isCurrent", current);
      device->setProperty("isOnline", true);
      // The current device has two badges and no button, another device one badge and the button.
      device->setProperty("canUnbind", !current);
      device->setProperty("unbindText", localized(QStringLiteral("Unbind")));
      screen.settle();
      QQuickItem* text = textItem(device, title);
      ASSERT_TRUE(text);
      // Shrinking is allowed here; only a cut title fails.
      EXPECT_FALSE(text->property("truncated").toBool());
    }
  }
}

}  // namespace
}  // namespace corvane
