/*
 * Shows real alerts through the QML host and checks how the button titles are sized. Each row of
 * the table is presented, laid out by settle(), measured on the text items and then dismissed. The
 * expected size is not written down: the test takes the size it finds and proves that one pixel
 * more would not fit.
 */
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QQuickItem>

#include "support/ControlsScreen.h"
#include "support/QmlScreen.h"
#include "ui/AlertCenter.h"
#include "ui/QmlSingletons.h"
#include "ui/UiTheme.h"

namespace corvane {
namespace {

using Role = AlertCenter::Role;

// The smallest scene that can show an alert: the host alone, which picks up what the test presents
// on alerts.
constexpr char kScreen[] = R"(
import QtQuick
import Corvane.Controls
Item {
    AlertHost {}
}
)";

// The text item that draws a button's title.
QQuickItem* titleOf(QQuickItem* button) {
  // Passing null through lets the caller's assertion report a missing button.
  if (!button) return nullptr;
  for (QQuickItem* child : button->childItems()) {
    // A property that an item lacks reads as an invalid QVariant, so this picks out the text item
    // among the button's children.
    if (child->property("truncated").isValid()) return child;
  }
  return nullptr;
}

class AlertHostTest : public ::testing::Test, protected test::ControlsScreen {};

TEST_F(AlertHostTest, TheButtonsOfARowShareOneSizeTheLargestAtWhichEveryTitleFits) {
  ASSERT_TRUE(screen.loadQml(kScreen));
  struct Button {
    const char* title;
    Role role;
  };
  struct Row {
    const char* name;
    QList<Button> buttons;
    bool cut;  // even the smallest size is too large for a title
  };
  const Row rows[] = {
      {"short titles", {{"OK", Role::standard}, {"Cancel", Role::cancel}}, false},
      {"one long title", {{"Change Password", Role::standard}, {"Cancel", Role::cancel}}, false},
      {"long titles", {{"Cambiar contraseña", Role::standard}, {"Cancelar", Role::cancel}}, false},
      {"cancel first",
       {{"Abbrechen", Role::cancel}, {"Passwort ändern", Role::destructive}},
       false},
      {"one button", {{"Passwort jetzt ändern", Role::standard}}, false},
      {"too long",
       {{"Change the password of this account now", Role::standard}, {"Cancel", Role::cancel}},
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    AlertCenter::Alert alert{QStringLiteral("alert"), QStringLiteral("Title"), QString(), {}};
    for (int i = 0; i < row.buttons.size(); ++i) {
      // The last field names the button: "B0" is looked up below as "alertB0".
      alert.buttons.append({QString::fromUtf8(row.buttons[i].title),
                            row.buttons[i].role,
                            {},
                            QStringLiteral("B%1").arg(i)});
    }
    alerts.present(alert);
    screen.settle();

    int size = -1;
    bool anyCut = false;
    bool anyTooWideOneUp = false;
    for (int i = 0; i < row.buttons.size(); ++i) {
      QQuickItem* label = titleOf(screen.find(QStringLiteral("alertB%1").arg(i)));
      ASSERT_TRUE(label) << i;
      QFont font = label->property("font").value<QFont>();
      // The first button sets the size that the others in the row must share.
      if (size < 0) size = font.pixelSize();
      EXPECT_EQ(font.pixelSize(), size) << row.buttons[i].title;
      // A cancel button beside another one is drawn in normal weight; the other buttons are
      // semi-bold.
      const bool regular = row.buttons[i].role == Role::cancel && row.buttons.size() > 1;
      EXPECT_EQ(font.weight(), regular ? QFont::Normal : QFont::DemiBold) << row.buttons[i].title;
      anyCut = anyCut || label->property("truncated").toBool();
      // Measures the title one pixel larger in the same font and weight. One title too wide at
      // that size is enough to show that the row could not grow.
      font.setPixelSize(size + 1);
      const QString title = QString::fromUtf8(row.buttons[i].title);
      anyTooWideOneUp =
          anyTooWideOneUp || QFontMetricsF(font).horizontalAdvance(title) > label->width();
    }
    EXPECT_EQ(anyCut, row.cut);
    const int headline = int(theme.headline());
    // Shrinking stops at 0.7 of the headline size, rounded: a headline of 13 would stop at 9. At
    // the full headline size there is nothing more to prove.
    if (row.cut) {
      EXPECT_EQ(size, qRound(headline * 0.7));
    } else if (size < headline) {
      EXPECT_TRUE(anyTooWideOneUp) << "shrunk to " << size << " though a larger size fits";
    }
    // Dismisses this alert, or the next row's would wait behind it and the old buttons would be
    // measured.
    alerts.choose(0);
    screen.settle();
  }
}

}  // namespace
}  // namespace corvane
