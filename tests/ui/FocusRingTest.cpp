/*
 * Gives keyboard focus to two kinds of input field and checks the colour of the ring drawn around
 * them, red for invalid input and green otherwise. The colour is read from a grabbed image of the
 * screen, so a ring that is covered or drawn in the wrong place fails too.
 */
#include <gtest/gtest.h>

#include <QQuickItem>
#include <string>

#include "support/ControlsScreen.h"
#include "support/QmlScreen.h"
#include "ui/AlertCenter.h"
#include "ui/QmlSingletons.h"
#include "ui/UiTheme.h"

namespace corvane {
namespace {

// The white background differs from both ring colours, so a missing ring cannot pass for one.
constexpr char kScreen[] = R"(
import QtQuick
import Corvane.Controls
import Corvane.Account
Rectangle {
    color: "white"
    TextFieldRow { objectName: "plainRow"; x: 20; y: 20; width: 200; placeholder: "Email" }
    AuthInputRow { objectName: "authRow"; x: 20; y: 100; width: 200; placeholder: "Password" }
}
)";

class FocusRingTest : public ::testing::Test, protected test::ControlsScreen {};

TEST_F(FocusRingTest, AFocusedFieldShowsItsInvalidInputInTheRingColour) {
  ASSERT_TRUE(screen.loadQml(kScreen));
  struct Row {
    const char* field;
    const char* invalidProperty;
  };
  // The two controls name their invalid state differently, hence the property in the table.
  const Row rows[] = {{"plainRow", "invalid"}, {"authRow", "isInvalid"}};
  for (const Row& row : rows) {
    for (const bool invalid : {false, true}) {
      const QString name = QString::fromLatin1(row.field);
      SCOPED_TRACE(std::string(row.field) + (invalid ? " invalid" : " valid"));
      QQuickItem* field = screen.find(name);
      ASSERT_TRUE(field);
      field->setProperty(row.invalidProperty, invalid);
      screen.find(name + QStringLiteral("Input"))->forceActiveFocus(Qt::TabFocusReason);
      screen.settle();

      const QColor expected = invalid ? theme.red() : theme.green();
      // What the eye meets: the ring just outside the field's left edge, at its middle.
      const QPointF outside = field->mapToScene(QPointF(-1, field->height() / 2));
      const QColor seen = screen.grab().pixelColor(outside.toPoint());
      EXPECT_EQ(seen.rgb(), expected.rgb()) << qPrintable(seen.name());
      QQuickItem* ring = screen.find(name + QStringLiteral("FocusRing"));
      EXPECT_TRUE(ring && ring->isVisible());
    }
  }
}

}  // namespace
}  // namespace corvane
