#include <gtest/gtest.h>

#include <QAccessible>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTest>
#include <functional>
#include <memory>

#include "l10n/AppLanguage.h"
#include "routes/RouteTestRoutes.h"
#include "support/QmlScreen.h"
#include "support/ScreenTestBed.h"
#include "ui/ContentFixture.h"
#include "ui/UiTheme.h"
#include "ui/account/AccountFixture.h"

// Every screen as a screen reader and a keyboard meet it, read from the accessibility tree Qt
// hands the platform bridge: the names and roles of the controls in English and Japanese, the
// disabled state of the controls drawn disabled and the dimmed look of every disabled control,
// password entries that never tell what was typed, and Tab / Shift+Tab through every control in
// reading order and around.

namespace corvane {
namespace {

using namespace std::chrono_literals;

const QString kTypedPassword = QStringLiteral("Sup3r-Secret9");

// The roles of controls a user presses, types into or chooses from.
bool isInteractive(QAccessible::Role role) {
  switch (role) {
    case QAccessible::Button:
    case QAccessible::Link:
    case QAccessible::PageTab:
    case QAccessible::ListItem:
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::MenuItem:
      return true;
    default:
      return false;
  }
}

struct Control {
  QAccessibleInterface* node;
  QQuickItem* item;
};

// The interactive controls a screen reader finds in the window, in its reading order.
QList<Control> interactiveControls(QQuickWindow& window) {
  QList<Control> found;
  std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
    for (int i = 0; i < node->childCount(); ++i) {
      QAccessibleInterface* child = node->child(i);
      if (!child || child->state().invisible) continue;
      if (isInteractive(child->role())) {
        found.append({child, qobject_cast<QQuickItem*>(child->object())});
      }
      walk(child);
    }
  };
  walk(QAccessible::queryAccessibleInterface(&window));
  return found;
}

// How strongly the item is drawn: its own opacity times its ancestors'.
qreal drawnOpacity(const QQuickItem* item) {
  qreal opacity = 1;
  for (; item; item = item->parentItem()) opacity *= item->opacity();
  return opacity;
}

QString describe(const Control& control) {
  return QStringLiteral("%1 \"%2\" (role 0x%3)")
      .arg(control.item ? control.item->objectName() : QStringLiteral("?"),
           control.node->text(QAccessible::Name))
      .arg(int(control.node->role()), 0, 16);
}

// Every text a screen reader can read of a control.
QStringList everyText(QAccessibleInterface* node) {
  QStringList texts;
  for (QAccessible::Text kind : {QAccessible::Name, QAccessible::Description, QAccessible::Value,
                                 QAccessible::Help}) {
    texts.append(node->text(kind));
  }
  if (QAccessibleTextInterface* text = node->textInterface()) {
    texts.append(text->text(0, text->characterCount()));
  }
  if (QAccessibleValueInterface* value = node->valueInterface()) {
    texts.append(value->currentValue().toString());
  }
  return texts;
}

// The items the keyboard focus visits from the first control on, pressing `key`, until it comes
// back to where it started (or after `limit` steps).
QList<QQuickItem*> tabCycle(QQuickWindow& window, QQuickItem* first, Qt::Key key, int limit) {
  QList<QQuickItem*> visited;
  first->forceActiveFocus(Qt::TabFocusReason);
  if (!first->hasActiveFocus()) return visited;
  visited.append(first);
  for (int step = 0; step < limit; ++step) {
    QTest::keyClick(&window, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    QQuickItem* focused = window.activeFocusItem();
    if (!focused || focused == first) break;
    visited.append(focused);
  }
  return visited;
}

// Presses the named control the way a screen reader does.
bool press(test::QmlScreen& screen, const QString& objectName) {
  QQuickItem* item = screen.find(objectName);
  if (!item || !item->isVisible()) return false;
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
  if (!node || !node->actionInterface()) return false;
  if (!node->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction())) {
    return false;
  }
  node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  screen.settle();
  return true;
}

// The account and growth screens over a session and a loopback backend.
class ScreenBed : public test::AccountFixture, public test::ScreenTestBed {
 public:
  ScreenBed() : ScreenTestBed(*this, *this) {
    const auto plan = [](const char* code, const char* tier, int cents, int days) {
      QJsonObject plan{{"code", code},         {"name", code},      {"tier", tier},
                       {"price_cents", cents}, {"currency", "USD"}, {"device_limit", 3},
                       {"concurrent_limit", 1}};
      if (days > 0) plan.insert(QStringLiteral("duration_days"), days);
      return plan;
    };
    backend.setReply(QStringLiteral("/v1/plans"),
                     test::ScriptedReply::json(
                         200, QJsonObject{{"ok", true},
                                          {"version", "1"},
                                          {"free", QJsonObject{{"quota_mb", 500}}},
                                          {"plans", QJsonArray{plan("free", "free", 0, 0),
                                                               plan("pro_month", "pro", 999, 30),
                                                               plan("pro_year", "pro", 4999, 365)}},
                                          {"features", QJsonObject{{"auth_enabled", true}, {"iap_enabled", false}}}}));
    backend.setReply(
        QStringLiteral("/v1/referral/me"),
        test::ScriptedReply::json(
            200, QJsonObject{{"ok", true},
                             {"account", QJsonObject{{"username", "alice"}}},
                             {"referral_code", "abcd1234"},
                             {"inviter_summary", QJsonObject{{"invited_count", 1},
                                                             {"max_invitees", 10},
                                                             {"remaining_slots", 9},
                                                             {"reward_days_total", 5},
                                                             {"invitees", QJsonArray{}}}},
                             {"reward_days_total", 5}}));
    QJsonArray rewards;
    for (int i = 1; i <= 3; ++i) {
      rewards.append(QJsonObject{{"reward_id", QStringLiteral("r%1").arg(i)},
                                 {"reward_type", "inviter_reward"},
                                 {"reward_days", 5},
                                 {"status", "granted"},
                                 {"granted_at", "2026-01-10T08:00:00Z"}});
    }
    backend.setReply(QStringLiteral("/v1/referral/history"),
                     test::ScriptedReply::json(
                         200, QJsonObject{{"ok", true}, {"items", rewards}, {"next_cursor", "c1"}}));
  }
  ~ScreenBed() override { delay.finishAll(); }
  void TestBody() override {}
};

// The root view with Home and the region picker. While `activating`, the backend holds the
// device's activation back (a held answer that times out leaves the device unactivated all the
// same), so nothing that needs the VPN can be used; two routes are listed then.
class RootBed : public test::ContentFixture {
 public:
  explicit RootBed(bool activating) : activating_(activating) {
    acceptConsentInPreferences();
    // The running version: no update prompt over the screens.
    backend.setReply(test::kFeedPath,
                     test::ScriptedReply::json(200, test::feedJson(QStringLiteral("1.0"))));
    if (activating_) {
      backend.setReply(test::kBootstrapPath,
                       test::ScriptedReply::held(200, test::guestBootstrapJson()));
      routeStore.applyRefreshedRoutes(test::makeRoutes(
          {test::R{.id = 2, .latency = 40}, test::R{.id = 3, .latency = 90, .country = "JP"}}));
    } else {
      routeStore.applyRefreshedRoutes(QList<VPNRoute>{});
    }
  }
  ~RootBed() override {
    screen.reset();
    backend.releaseHeld();
  }
  void TestBody() override {}

  bool show() {
    ContentViewModel& model = makeContent();
    screen = std::make_unique<test::QmlScreen>();
    QmlScreens::exposeModels(screen->engine(), screenModels());
    if (!screen->load(QUrl(QString::fromLatin1(QmlScreens::kRootViewUrl)))) return false;
    model.rootViewShown();
    return screen->waitUntil([&] {
      if (!screen->isShown(QStringLiteral("connectButton"))) return false;
      // The activation is held, or has ended: what is enabled stays so during the walk.
      if (activating_) return backend.heldCount() > 0;
      return finishedActivations == activations && !session->isBootstrapping();
    });
  }

  std::unique_ptr<test::QmlScreen> screen;

 private:
  bool activating_;
};

// One screen of the table: how to reach it, the controls it shows drawn disabled, and its
// password entries (typed into before the walk).
struct ScreenCase {
  const char* name;
  bool root = false;
  // The root view while the device's activation is under way (RootBed).
  bool activating = false;
  bool signedIn = false;
  // Brings the screen up; false when it could not.
  std::function<bool(test::QmlScreen&)> open;
  QStringList drawnDisabled = {};
  QStringList passwordEntries = {};
};

// The bed of the running case, for the cases' `open`.
ScreenBed* currentBed = nullptr;

bool loadScreen(ScreenBed& bed, const char* module, const char* file) {
  return bed.loadScreenWithAlertHost(module, file);
}

struct Walk {
  const ScreenCase& screenCase;
  AppLanguage language;
};

void PrintTo(const Walk& walk, std::ostream* out) {
  *out << walk.screenCase.name << (walk.language == AppLanguage::japanese ? " (ja)" : " (en)");
}

std::string caseName(const ::testing::TestParamInfo<Walk>& info) {
  std::string name = info.param.screenCase.name;
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name + (info.param.language == AppLanguage::japanese ? "_ja" : "_en");
}

class AccessibilityWalkTest : public ::testing::TestWithParam<Walk> {
 protected:
  // Loads the case's screen; the fixture for its kind is made here.
  test::QmlScreen* open() {
    const ScreenCase& screenCase = GetParam().screenCase;
    if (screenCase.root) {
      root = std::make_unique<RootBed>(screenCase.activating);
      root->settings.setLanguage(GetParam().language);
      if (!root->show()) return nullptr;
      return screenCase.open(*root->screen) ? root->screen.get() : nullptr;
    }
    bed = std::make_unique<ScreenBed>();
    currentBed = bed.get();
    if (screenCase.signedIn) bed->signIn();
    bed->settings.setLanguage(GetParam().language);
    return screenCase.open(bed->screen) ? &bed->screen : nullptr;
  }

  void TearDown() override {
    currentBed = nullptr;
    bed.reset();
    root.reset();
  }

  std::unique_ptr<ScreenBed> bed;
  std::unique_ptr<RootBed> root;
};

// The screens, reached as a user reaches them.
const ScreenCase kScreens[] = {
    {.name = "root-home", .root = true, .open = [](test::QmlScreen&) { return true; }},
    {.name = "region-picker",
     .root = true,
     .open =
         [](test::QmlScreen& screen) {
           return press(screen, QStringLiteral("regionRow")) &&
                  screen.waitUntil(
                      [&] { return screen.isShown(QStringLiteral("regionPickerPage")); });
         }},
    {.name = "region-picker-activating",
     .root = true,
     .activating = true,
     .open =
         [](test::QmlScreen& screen) {
           return press(screen, QStringLiteral("regionRow")) &&
                  screen.waitUntil([&] { return screen.isShown(QStringLiteral("accessMessage")); });
         },
     // Nothing that needs the VPN can be chosen until the device is activated.
     .drawnDisabled = {QStringLiteral("autoRow"), QStringLiteral("routeRow_2"),
                       QStringLiteral("routeRow_3")}},
    {.name = "me-signed-out",
     .open = [](test::QmlScreen&) { return loadScreen(*currentBed, "Account", "MeView"); }},
    {.name = "me-signed-in",
     .signedIn = true,
     .open =
         [](test::QmlScreen& screen) {
           return loadScreen(*currentBed, "Account", "MeView") &&
                  screen.waitUntil([&] { return !currentBed->session->isLoadingDevices(); });
         }},
    {.name = "sign-in",
     .open =
         [](test::QmlScreen& screen) {
           return loadScreen(*currentBed, "Account", "MeView") &&
                  press(screen, QStringLiteral("entryLogInButton")) &&
                  screen.isShown(QStringLiteral("authFormPage"));
         },
     .passwordEntries = {QStringLiteral("passwordRowInput")}},
    {.name = "sign-up",
     .open =
         [](test::QmlScreen& screen) {
           return loadScreen(*currentBed, "Account", "MeView") &&
                  press(screen, QStringLiteral("entrySignUpButton"));
         },
     // Empty user ID: the submit is drawn dimmed.
     .drawnDisabled = {QStringLiteral("authSubmitButton")},
     .passwordEntries = {QStringLiteral("passwordRowInput")}},
    {.name = "recovery",
     .open =
         [](test::QmlScreen& screen) {
           return loadScreen(*currentBed, "Account", "MeView") &&
                  press(screen, QStringLiteral("entryLogInButton")) &&
                  press(screen, QStringLiteral("forgotPasswordButton"));
         },
     .drawnDisabled = {QStringLiteral("recoverySubmit")}},
    {.name = "settings",
     .signedIn = true,
     .open = [](test::QmlScreen&) { return loadScreen(*currentBed, "Account", "SettingsView"); }},
    {.name = "change-password",
     .signedIn = true,
     .open =
         [](test::QmlScreen& screen) {
           return loadScreen(*currentBed, "Account", "SettingsView") &&
                  press(screen, QStringLiteral("changePasswordRow"));
         },
     .drawnDisabled = {QStringLiteral("changePasswordButton")},
     .passwordEntries = {QStringLiteral("newPasswordFieldInput")}},
    {.name = "delete-account",
     .signedIn = true,
     .open =
         [](test::QmlScreen& screen) {
           return loadScreen(*currentBed, "Account", "SettingsView") &&
                  press(screen, QStringLiteral("deleteAccountRow")) &&
                  press(screen, QStringLiteral("deleteContinueButton"));
         },
     .drawnDisabled = {QStringLiteral("deleteAccountButton")},
     .passwordEntries = {QStringLiteral("deletePasswordFieldInput")}},
    {.name = "support",
     .open =
         [](test::QmlScreen& screen) {
           return loadScreen(*currentBed, "Account", "SettingsView") &&
                  press(screen, QStringLiteral("supportRow"));
         }},
    {.name = "report-bug",
     .open =
         [](test::QmlScreen& screen) {
           return loadScreen(*currentBed, "Account", "SettingsView") &&
                  press(screen, QStringLiteral("supportRow")) &&
                  press(screen, QStringLiteral("reportBugRow"));
         },
     .drawnDisabled = {QStringLiteral("ticketSubmitButton")}},
    {.name = "customer-support",
     .open =
         [](test::QmlScreen& screen) {
           return loadScreen(*currentBed, "Account", "SettingsView") &&
                  press(screen, QStringLiteral("supportRow")) &&
                  press(screen, QStringLiteral("chatWithSupportRow")) &&
                  screen.isShown(QStringLiteral("customerSupportPage"));
         },
     .drawnDisabled = {QStringLiteral("ticketSubmitButton")}},
    {.name = "referral-overview",
     .signedIn = true,
     .open =
         [](test::QmlScreen& screen) {
           return loadScreen(*currentBed, "Growth", "ReferralView") &&
                  screen.waitUntil(
                      [&] { return screen.isShown(QStringLiteral("referralOverviewCard")); });
         }},
    {.name = "referral-activity",
     .signedIn = true,
     .open =
         [](test::QmlScreen& screen) {
           return loadScreen(*currentBed, "Growth", "ReferralView") &&
                  screen.waitUntil(
                      [&] { return screen.isShown(QStringLiteral("referralOverviewCard")); }) &&
                  press(screen, QStringLiteral("referralSection_activity")) &&
                  screen.waitUntil([&] {
                    return screen.isShown(QStringLiteral("referralLoadMoreButton"));
                  });
         }},
    {.name = "subscription",
     .open =
         [](test::QmlScreen& screen) {
           return loadScreen(*currentBed, "Growth", "SubscriptionView") &&
                  screen.waitUntil(
                      [&] { return screen.isShown(QStringLiteral("planCard_pro_month")); });
         }},
};

std::vector<Walk> allWalks() {
  std::vector<Walk> walks;
  for (const ScreenCase& screenCase : kScreens) {
    for (AppLanguage language : {AppLanguage::english, AppLanguage::japanese}) {
      walks.push_back({screenCase, language});
    }
  }
  return walks;
}

TEST_P(AccessibilityWalkTest, EveryControlIsNamedReachableAndTellsItsState) {
  const ScreenCase& screenCase = GetParam().screenCase;
  const int detachedBefore = runningDetachedTasks();
  test::QmlScreen* screen = open();
  ASSERT_NE(screen, nullptr) << screenCase.name;
  // What the screen loads on opening is part of the walk.
  ASSERT_TRUE(screen->waitUntil([&] { return runningDetachedTasks() <= detachedBefore; }))
      << screenCase.name;
  screen->settle();

  // Controls drawn dimmed report themselves disabled.
  const qreal dimmed = UiTheme().disabledOpacity();
  for (const QString& name : screenCase.drawnDisabled) {
    QQuickItem* item = screen->find(name);
    ASSERT_NE(item, nullptr) << name.toStdString();
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
    ASSERT_NE(node, nullptr) << name.toStdString();
    EXPECT_TRUE(node->state().disabled) << name.toStdString();
    EXPECT_LE(drawnOpacity(item), dimmed) << name.toStdString() << " is not drawn dimmed";
  }

  for (const QString& entry : screenCase.passwordEntries) {
    ASSERT_TRUE(screen->typeText(entry, kTypedPassword)) << entry.toStdString();
  }

  QQuickWindow& window = screen->view();
  const QList<Control> controls = interactiveControls(window);
  ASSERT_FALSE(controls.isEmpty());

  // A role and a name for every control.
  for (const Control& control : controls) {
    EXPECT_FALSE(control.node->text(QAccessible::Name).trimmed().isEmpty())
        << "unnamed: " << describe(control).toStdString();
    // What is disabled for the hand is disabled for the ear, and looks disabled to the eye.
    if (control.item) {
      EXPECT_EQ(control.node->state().disabled, !control.item->isEnabled())
          << describe(control).toStdString();
      if (!control.item->isEnabled()) {
        EXPECT_LE(drawnOpacity(control.item), dimmed)
            << "disabled but drawn as if enabled: " << describe(control).toStdString();
      }
    }
  }

  // Password entries are named and never tell what was typed.
  for (const QString& entry : screenCase.passwordEntries) {
    QQuickItem* item = screen->find(entry);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->property("text").toString(), kTypedPassword) << "typed into the entry";
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->state().passwordEdit) << entry.toStdString();
    EXPECT_FALSE(node->text(QAccessible::Name).isEmpty()) << entry.toStdString();
    for (const QString& text : everyText(node)) {
      EXPECT_FALSE(text.contains(QStringLiteral("Sup3r"))) << entry.toStdString() << ": " << text.toStdString();
    }
  }

  // Tab from the first control visits every enabled control in reading order and comes back;
  // Shift+Tab goes the same way backwards.
  QList<QQuickItem*> expected;
  for (const Control& control : controls) {
    if (control.item && control.item->isEnabled() && control.item->isVisible()) {
      expected.append(control.item);
    }
  }
  ASSERT_FALSE(expected.isEmpty());
  const QPointer<QQuickItem> firstControl = expected.first();
  const QList<QQuickItem*> forward = tabCycle(window, expected.first(), Qt::Key_Tab,
                                              static_cast<int>(expected.size()) + 5);
  QStringList expectedNames;
  for (QQuickItem* item : expected) expectedNames.append(item->objectName());
  QStringList forwardNames;
  for (QQuickItem* item : forward) forwardNames.append(item->objectName());
  EXPECT_EQ(forward, expected) << "expected: " << expectedNames.join(u", ").toStdString()
                               << "\nvisited: " << forwardNames.join(u", ").toStdString();
  EXPECT_EQ(window.activeFocusItem(), expected.first()) << "Tab comes back to the first";

  ASSERT_FALSE(firstControl.isNull()) << "the screen is still up";
  QList<QQuickItem*> backward = tabCycle(window, expected.first(), Qt::Key_Backtab,
                                         static_cast<int>(expected.size()) + 5);
  if (!backward.isEmpty()) backward.append(backward.takeFirst());
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(backward, expected) << "Shift+Tab visits the same controls backwards";
}

INSTANTIATE_TEST_SUITE_P(Screens, AccessibilityWalkTest, ::testing::ValuesIn(allWalks()),
                         caseName);

}  // namespace
}  // namespace corvane
