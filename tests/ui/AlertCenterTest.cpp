/*
 * Drives the alert queue directly, with no QML scene, by presenting alerts and then answering them
 * by key, by button index, by ticket or by destroying their owner. Button actions write into local
 * variables, so the tests see which action ran and when. The current alert is read back through
 * its name and title, and later alerts wait behind it in the order they were presented.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "ui/AlertCenter.h"

namespace corvane {
namespace {

using Role = AlertCenter::Role;

// The title differs from the name, so a test can tell which of the two it reads back. The third
// field stays empty.
AlertCenter::Alert alert(const QString& name, QList<AlertCenter::Button> buttons) {
  return AlertCenter::Alert{name, name + QStringLiteral(" title"), QString(), std::move(buttons)};
}

TEST(AlertCenterTest, EscapeAndReturnChooseByRole) {
  struct Row {
    const char* name;
    QList<Role> roles;
    int escape;  // the button Escape chooses; -1: none, the alert stays
    int ret;
  };
  // Return takes the first button that is not a cancel button, and Escape takes the cancel button.
  // For {standard, cancel} that gives Escape 1 and Return 0. A lone button answers both keys
  // whatever its role.
  const Row rows[] = {
      {"one cancel button", {Role::cancel}, 0, 0},
      {"one standard button", {Role::standard}, 0, 0},
      {"cancel and standard", {Role::cancel, Role::standard}, 0, 1},
      {"standard and cancel", {Role::standard, Role::cancel}, 1, 0},
      {"cancel and destructive", {Role::cancel, Role::destructive}, 0, 1},
      {"two without cancel", {Role::standard, Role::destructive}, -1, 0},
  };
  for (const Row& row : rows) {
    for (const bool escape : {true, false}) {
      // A fresh center for each key, because the first key usually takes the alert away.
      AlertCenter center;
      int chosen = -1;
      QList<AlertCenter::Button> buttons;
      for (int i = 0; i < row.roles.size(); ++i) {
        // The index is captured by value, as the loop variable is gone when the action runs. If no
        // action runs, chosen keeps -1, which is also the table's value for "none".
        buttons.append({QStringLiteral("B%1").arg(i), row.roles[i], [&chosen, i] { chosen = i; }});
      }
      center.present(alert(QStringLiteral("a"), buttons));
      escape ? center.cancel() : center.confirm();
      const int expected = escape ? row.escape : row.ret;
      EXPECT_EQ(chosen, expected) << row.name << (escape ? " escape" : " return");
      EXPECT_EQ(center.isPresenting(), expected < 0) << row.name;
    }
  }
}

TEST(AlertCenterTest, AlertsQueueAndAnActionRunsOnceTheAlertIsGone) {
  AlertCenter center;
  QSignalSpy changes(&center, &AlertCenter::currentChanged);
  // Starts as true so that the check below also fails if the action does not run at all.
  bool presentingDuringAction = true;
  center.present(alert(QStringLiteral("first"),
                       {{QStringLiteral("OK"), Role::cancel,
                         [&] {
                           // The name is compared too, because the next alert may already be
                           // showing when the action runs.
                           presentingDuringAction = center.isPresenting() &&
                                                    center.name() == QLatin1String("first");
                           // Presented from inside an action, this alert still lines up behind
                           // "second", which was already waiting.
                           center.present(alert(QStringLiteral("third"), {{"OK"}}));
                         }}}));
  center.present(alert(QStringLiteral("second"), {{QStringLiteral("OK")}}));
  EXPECT_EQ(center.name(), QStringLiteral("first"));
  EXPECT_EQ(center.title(), QStringLiteral("first title"));
  // Queueing "second" left the current alert as it was, so only the first present() signalled.
  EXPECT_EQ(changes.count(), 1);

  center.choose(0);
  EXPECT_FALSE(presentingDuringAction);
  EXPECT_EQ(center.name(), QStringLiteral("second"));
  center.choose(5);  // no such button: nothing happens
  EXPECT_EQ(center.name(), QStringLiteral("second"));
  center.choose(0);
  EXPECT_EQ(center.name(), QStringLiteral("third"));
  center.choose(0);
  EXPECT_FALSE(center.isPresenting());
}

TEST(AlertCenterTest, LeavingTheScreenThatPresentedTakesItsAlertsAway) {
  AlertCenter center;
  // Held by pointer so that the owner can be destroyed in the middle of the test.
  auto screen = std::make_unique<QObject>();
  QObject other;
  bool ran = false;
  center.present(alert(QStringLiteral("shown"), {{"OK", Role::cancel, [&] { ran = true; }}}),
                 screen.get());
  center.present(alert(QStringLiteral("other"), {{"OK"}}), &other);
  center.present(alert(QStringLiteral("waiting"), {{"OK"}}), screen.get());
  // Removes both the alert on show and the one waiting behind "other". An alert taken away like
  // this counts as unanswered, so its action must not run.
  screen.reset();
  EXPECT_EQ(center.name(), QStringLiteral("other"));
  EXPECT_FALSE(ran);
  center.choose(0);
  EXPECT_FALSE(center.isPresenting()) << "the waiting alert of the left screen is gone too";

  // No owner is given here, so the returned ticket is what takes the alert back.
  const int ticket = center.present(alert(QStringLiteral("withdrawn"), {{"OK"}}));
  center.withdraw(ticket);
  EXPECT_FALSE(center.isPresenting());
}

TEST(AlertCenterTest, ButtonsReachQmlWithTheirRoles) {
  AlertCenter center;
  // The empty braces skip the action to reach the fourth field, the name. The last button leaves
  // out both.
  center.present(alert(QStringLiteral("plan"), {{QStringLiteral("Exit"), Role::cancel, {}, "Exit"},
                                                {QStringLiteral("Upgrade"), Role::standard, {},
                                                 "Upgrade"},
                                                {QStringLiteral("Delete"), Role::destructive}}));
  const QVariantList buttons = center.buttonsForQml();
  ASSERT_EQ(buttons.size(), 3);
  EXPECT_EQ(buttons[0].toMap().value("role"), QStringLiteral("cancel"));
  EXPECT_EQ(buttons[0].toMap().value("name"), QStringLiteral("Exit"));
  EXPECT_EQ(buttons[1].toMap().value("title"), QStringLiteral("Upgrade"));
  EXPECT_EQ(buttons[1].toMap().value("role"), QStringLiteral("standard"));
  EXPECT_EQ(buttons[2].toMap().value("role"), QStringLiteral("destructive"));
}

}  // namespace
}  // namespace corvane
