/*
 * Exercises page stack, sheet and alert host together in one small QML screen: what is visible,
 * what receives clicks and keys, and how long page models live. Each page asks the TestScreens
 * factory for its model, and the models raise and lower a shared count as they come and go, so the
 * tests can tell when a page's model is destroyed. The screen also counts clicks that reach its
 * background and dismissals of the sheet. Tests call its functions by name and let it settle
 * before checking.
 */
#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

#include "support/QmlScreen.h"
#include "ui/AlertCenter.h"
#include "ui/QmlScreens.h"
#include "ui/QmlSingletons.h"
#include "ui/ScreenModel.h"
#include "ui/UiTheme.h"

namespace corvane {
namespace {

// A screen model that counts how many of its kind are alive.
class CountedModel final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString text MEMBER text NOTIFY textChanged)
 public:
  // The counter belongs to the factory and must outlive the model, because the destructor writes
  // to it again.
  explicit CountedModel(int* alive) : alive_(alive) { ++*alive_; }
  ~CountedModel() override { --*alive_; }
  QString text;
 signals:
  // The setter that moc generates for the MEMBER property emits this on a change; assigning to
  // text directly from C++ does not.
  void textChanged();

 private:
  int* alive_;
};

// A screen factory as the screens see one.
class TestScreens final : public QObject {
  Q_OBJECT
 public:
  // Called from QML as each page is created. Ownership passes to adoptScreenModel together with
  // the page, and the tests expect the model to go once its page does.
  Q_INVOKABLE QObject* createModel(QObject* page) {
    ++made;
    return adoptScreenModel(std::make_unique<CountedModel>(&alive), page);
  }
  // Only ever rises, so it tells a new model from a kept one; alive alone would read 2 in both
  // cases.
  int made = 0;
  int alive = 0;
};

// The stack ends 100 above the bottom, which leaves a strip where a click can land on the
// background MouseArea. The sheet and the alert host are declared after the stack and so lie above
// it; they have to cover that strip too. The root page has no back bar, so a back button can only
// come from the detail page or the sheet.
constexpr char kScreen[] = R"(
import QtQuick
import Corvane 1.0
import Corvane.Controls

Item {
    id: screen
    property int underneathClicks: 0
    property int dismissals: 0
    property bool sheetClosable: true

    MouseArea {
        objectName: "underneath"
        anchors.fill: parent
        onClicked: screen.underneathClicks++
    }
    Component {
        id: detailPage
        PopoverPage {
            id: page
            objectName: "detailPage"
            readonly property var model: TestScreens.createModel(page)
        }
    }
    PopoverStack {
        id: stack
        objectName: "stack"
        anchors.fill: parent
        anchors.bottomMargin: 100
        initialItem: Component {
            PopoverPage {
                id: rootPage
                objectName: "rootPage"
                showsBackBar: false
                readonly property var model: TestScreens.createModel(rootPage)
            }
        }
    }
    PopoverSheet {
        id: sheet
        objectName: "sheet"
        closable: screen.sheetClosable
        onDismissed: screen.dismissals++
        content: Component {
            PopoverPage {
                id: sheetPage
                objectName: "sheetPage"
                readonly property var model: TestScreens.createModel(sheetPage)
                TextFieldRow { objectName: "sheetField"; width: parent.width; placeholder: "Name" }
            }
        }
    }
    AlertHost {}
    function pushDetail() { stack.pushPage(detailPage) }
    function presentSheet() { sheet.present() }
}
)";

class PopoverNavigationTest : public ::testing::Test {
 protected:
  PopoverNavigationTest() {
    QmlSingletons::expose(screen.engine(), "Theme", &theme);
    QmlSingletons::expose(screen.engine(), "Alerts", &alerts);
    QmlSingletons::expose(screen.engine(), "TestScreens", &screens);
  }

  void load() { ASSERT_TRUE(screen.loadQml(kScreen)); }
  // The name must match a function at the end of kScreen. Settling afterwards lets the checks that
  // follow see the finished change.
  void call(const char* method) {
    QMetaObject::invokeMethod(screen.root(), method);
    screen.settle();
  }

  // The screen must stay last. Members are destroyed in reverse order, so its pages and their
  // models go first, while the counter in screens still exists.
  UiTheme theme;
  AlertCenter alerts;
  TestScreens screens;
  test::QmlScreen screen;
};

TEST_F(PopoverNavigationTest, APushedPageAndItsModelLiveUntilItIsPopped) {
  load();
  EXPECT_EQ(screens.alive, 1) << "the root page's model";
  EXPECT_FALSE(screen.isShown(QStringLiteral("rootPageBackBar")));

  call("pushDetail");
  EXPECT_TRUE(screen.isShown(QStringLiteral("detailPage")));
  EXPECT_FALSE(screen.isShown(QStringLiteral("rootPage"))) << "only the top page shows";
  // The covered root page is hidden but keeps its model, so both are alive.
  EXPECT_EQ(screens.alive, 2);

  ASSERT_TRUE(screen.click(QStringLiteral("backButton")));
  EXPECT_FALSE(screen.isShown(QStringLiteral("detailPage")));
  EXPECT_TRUE(screen.isShown(QStringLiteral("rootPage")));
  // Waited for, because the page may be hidden before it and its model are actually deleted.
  EXPECT_TRUE(screen.waitUntil([&] { return screens.alive == 1; })) << "popped with its page";

  call("pushDetail");
  // One for the root page and one for each of the two visits to the detail page.
  EXPECT_EQ(screens.made, 3) << "every visit makes a new model";
}

TEST_F(PopoverNavigationTest, ASheetIsMadeAnewAtEachPresentationAndCoversEverything) {
  load();
  call("presentSheet");
  ASSERT_TRUE(screen.isShown(QStringLiteral("sheetPage")));
  // The sheet's model joins that of the root page, which stays alive underneath.
  EXPECT_EQ(screens.alive, 2);
  ASSERT_TRUE(screen.typeText(QStringLiteral("sheetFieldInput"), QStringLiteral("Alice")));
  EXPECT_EQ(screen.text(QStringLiteral("sheetFieldInput")), QStringLiteral("Alice"));
  // Clicks do not reach what lies under the sheet.
  QTest::mouseClick(&screen.view(), Qt::LeftButton, Qt::NoModifier, QPoint(140, 440));
  screen.settle();
  // The click went to the strip below the stack, so it is the sheet that stopped it and not a
  // page.
  EXPECT_EQ(screen.root()->property("underneathClicks").toInt(), 0);

  ASSERT_TRUE(screen.click(QStringLiteral("backButton")));
  EXPECT_FALSE(screen.isShown(QStringLiteral("sheetPage")));
  EXPECT_EQ(screen.root()->property("dismissals").toInt(), 1);
  EXPECT_TRUE(screen.waitUntil([&] { return screens.alive == 1; }));

  call("presentSheet");
  // The name typed before is gone because the sheet's content was created again, not just shown
  // again.
  EXPECT_EQ(screen.text(QStringLiteral("sheetFieldInput")), QString()) << "nothing kept";
  QTest::keyClick(&screen.view(), Qt::Key_Escape);
  screen.settle();
  EXPECT_FALSE(screen.isShown(QStringLiteral("sheetPage"))) << "Escape closes a closable sheet";
  // One dismissal from the back button and one from Escape: both ways of closing are reported.
  EXPECT_EQ(screen.root()->property("dismissals").toInt(), 2);
}

TEST_F(PopoverNavigationTest, ASheetThatIsNotClosableIgnoresEscape) {
  load();
  // Set before presenting, so the sheet is already not closable when it opens.
  screen.root()->setProperty("sheetClosable", false);
  call("presentSheet");
  QTest::keyClick(&screen.view(), Qt::Key_Escape);
  screen.settle();
  EXPECT_TRUE(screen.isShown(QStringLiteral("sheetPage")));
  // Escape must neither close the sheet nor report a dismissal that did not happen.
  EXPECT_EQ(screen.root()->property("dismissals").toInt(), 0);
}

TEST_F(PopoverNavigationTest, TheAlertHostBlocksEverythingAndAnswersKeys) {
  load();
  QStringList answers;
  // Presented three times in this test, since each answer closes the alert. The handlers refer to
  // the local list, so an alert must be answered before the test ends.
  const auto present = [&] {
    alerts.present({QStringLiteral("testAlert"),
                    QStringLiteral("Upgrade your plan"),
                    QString(),
                    {{QStringLiteral("Exit"), AlertCenter::Role::cancel,
                      [&] { answers.append("exit"); }, QStringLiteral("Exit")},
                     {QStringLiteral("Upgrade"), AlertCenter::Role::standard,
                      [&] { answers.append("upgrade"); }, QStringLiteral("Upgrade")}}});
    screen.settle();
  };
  present();
  ASSERT_TRUE(screen.isShown(QStringLiteral("testAlert")));
  EXPECT_EQ(screen.text(QStringLiteral("testAlertTitle")), QStringLiteral("Upgrade your plan"));
  // The message was given as an empty string, and its item must then not show at all.
  EXPECT_FALSE(screen.isShown(QStringLiteral("testAlertMessage")));
  QTest::mouseClick(&screen.view(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 450));
  screen.settle();
  EXPECT_EQ(screen.root()->property("underneathClicks").toInt(), 0);

  QTest::keyClick(&screen.view(), Qt::Key_Escape);
  screen.settle();
  EXPECT_FALSE(screen.isShown(QStringLiteral("testAlert")));
  present();
  QTest::keyClick(&screen.view(), Qt::Key_Return);
  screen.settle();
  present();
  ASSERT_TRUE(screen.click(QStringLiteral("testAlertExit")));
  // Escape takes the cancel button, Return the standard one, and the last entry is the click on
  // Exit. The list shows both the order and that each answer ran once.
  EXPECT_EQ(answers, (QStringList{"exit", "upgrade", "exit"}));

  // Without an alert, clicks reach the screen again.
  QTest::mouseClick(&screen.view(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 450));
  screen.settle();
  // The same point as in the blocked click. Reaching 1 shows that it does hit the background,
  // which gives the earlier 0 its meaning.
  EXPECT_EQ(screen.root()->property("underneathClicks").toInt(), 1);
}

}  // namespace
}  // namespace corvane

#include "PopoverNavigationTest.moc"
