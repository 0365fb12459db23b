#include <QtQuickTest/quicktest.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <algorithm>
#include <functional>

#include "app/ControllerTunnelFlows.h"
#include "app/MacAppDelegate.h"
#include "app/MacMenuBarController.h"
#include "l10n/AppLanguage.h"
#include "platform/LinuxProcessActivity.h"
#include "platform/PopoverWindow.h"
#include "platform/StatusItem.h"
#include "session/AppSession.h"
#include "support/AppStateHarness.h"
#include "support/RunSync.h"
#include "tunnel/VPNController.h"
#include "ui/PopoverScreens.h"

namespace corvane {
namespace {

class ClickableStatusItem final : public StatusItem {
 public:
  bool isAvailable() const override { return true; }
  void setImage(const QImage&) override {}
  void setToolTip(const QString&) override {}
  void setMenu(QMenu*) override {}
  void showMenu() override {}
  void show() override {}
  void remove() override {}
  QRect geometry() const override { return QRect(100, 0, 24, 24); }
};

// The application's popover with its real screens over the harness's backend, shown and hidden
// through the status item as a user does.
class PopoverScreensTest : public ::testing::Test {
 protected:
  PopoverScreensTest() { setCurrentAppLanguage(AppLanguage::english); }

  void launch() { launch(harness.dependencies()); }
  // `beforeShowing` sees the popover's view after launching, before it first shows.
  void launch(MacAppState::Dependencies dependencies,
              const std::function<void(QQuickView&)>& beforeShowing = {}) {
    MacAppDelegate::Platform platform;
    platform.makeStatusItem = [this] {
      auto item = std::make_unique<ClickableStatusItem>();
      statusItem = item.get();
      return item;
    };
    platform.processActivity = std::make_shared<LinuxProcessActivity>();
    platform.webOrigin = harness.backend.baseUrl();
    platform.makeContent = [](MacAppState& state, const MacAppDelegate::Platform& p) {
      return std::make_unique<PopoverScreens>(state, p.webOrigin);
    };
    delegate = std::make_unique<MacAppDelegate>(std::move(dependencies), std::move(platform));
    delegate->applicationDidFinishLaunching();
    ASSERT_NE(delegate->popover(), nullptr);
    if (beforeShowing) beforeShowing(*delegate->popover());
    toggleThePopover();
    ASSERT_TRUE(delegate->menuBarController()->popover().isShown());
  }

  // A primary click on the status item: shows the popover, or hides a shown one, at once.
  void toggleThePopover() { emit statusItem->primaryClicked(); }

  // The visible item named `name` anywhere in the popover, sheets and alerts included.
  QQuickItem* find(const QString& name) const {
    std::function<QQuickItem*(QQuickItem*)> walk = [&](QQuickItem* item) -> QQuickItem* {
      if (item->objectName() == name && item->isVisible()) return item;
      for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = walk(child)) return found;
      }
      return nullptr;
    };
    return walk(delegate->popover()->contentItem());
  }
  bool shown(const char* name) const { return find(QLatin1String(name)) != nullptr; }
  // Waits until the named item shows, or until it is gone.
  bool showsUp(const char* name) const {
    return test::waitUntil([&] { return shown(name); });
  }
  bool goesAway(const char* name) const {
    return test::waitUntil([&] { return !shown(name); });
  }
  // Clicks the named item where the window has laid it out.
  bool click(const char* name) {
    QQuickTest::qWaitForPolish(delegate->popover());
    QQuickItem* item = find(QLatin1String(name));
    if (!item) return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(delegate->popover(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
  }
  // Clicks where the named item is, whether or not something covers it.
  void clickWhere(const char* name) {
    QQuickTest::qWaitForPolish(delegate->popover());
    QQuickItem* item = find(QLatin1String(name));
    ASSERT_NE(item, nullptr) << name;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(delegate->popover(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
  }
  // Waits for Home with its activation done, so the region row and the button act.
  void waitForHome() {
    ASSERT_TRUE(test::waitUntil([&] {
      return shown("connectButton") && delegate->appState().appSession().bootstrap() &&
             !delegate->appState().isActivating();
    }));
  }

  // Every element of the popover's accessibility tree that reports itself as showing.
  struct Element {
    QAccessibleInterface* node;
    QAccessible::Role role;
    QString name;
  };
  QList<Element> showingElements() const {
    QList<Element> found;
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
      for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        if (!child) continue;
        if (!child->state().invisible) {
          found.append({child, child->role(), child->text(QAccessible::Name)});
        }
        walk(child);
      }
    };
    walk(QAccessible::queryAccessibleInterface(delegate->popover()));
    return found;
  }
  QAccessibleInterface* element(QAccessible::Role role, const QString& name) const {
    for (const Element& e : showingElements()) {
      if (e.role == role && e.name == name) return e.node;
    }
    return nullptr;
  }
  QString dump() const {
    QStringList lines;
    for (const Element& e : showingElements()) {
      lines.append(QStringLiteral("%1 %2").arg(int(e.role), 0, 16).arg(e.name));
    }
    return lines.join(QLatin1Char('\n'));
  }
  static void press(QAccessibleInterface* node) {
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->actionInterface(), nullptr);
    ASSERT_TRUE(node->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::pressAction()));
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  }

  test::AppStateHarness harness;
  ClickableStatusItem* statusItem = nullptr;
  std::unique_ptr<MacAppDelegate> delegate;
};

TEST_F(PopoverScreensTest, LeavingHomeWithThePickerOpenComesBackToItsFirstPage) {
  harness.giveConsent();
  launch();
  waitForHome();
  ASSERT_TRUE(click("regionRow"));
  ASSERT_TRUE(showsUp("regionPickerPage"));

  ASSERT_TRUE(click("tab_me"));
  EXPECT_TRUE(showsUp("meView"));
  EXPECT_FALSE(shown("regionPickerPage"));
  ASSERT_TRUE(click("tab_home"));
  EXPECT_TRUE(showsUp("homeScreen"));
  EXPECT_FALSE(shown("regionPickerPage"));

  // The settings screen takes the tabs' place: Home is made anew behind it too.
  ASSERT_TRUE(click("regionRow"));
  ASSERT_TRUE(showsUp("regionPickerPage"));
  ASSERT_TRUE(click("settingsButton"));
  ASSERT_TRUE(showsUp("settingsScreen"));
  ASSERT_TRUE(click("backButton"));
  EXPECT_TRUE(showsUp("homeScreen"));
  EXPECT_FALSE(shown("regionPickerPage"));
}

// With the consent given, the first frame of the popover shows Home from what is stored; the
// activation and its requests begin only once that frame is on screen.
TEST_F(PopoverScreensTest, AReturningStartActivatesOnceTheFirstFrameIsOnScreen) {
  harness.giveConsent();
  int frames = 0;
  bool activatingAtFirstFrame = true;
  qsizetype requestsAtFirstFrame = -1;
  launch(harness.dependencies(), [&](QQuickView& view) {
    QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] {
      if (frames++ > 0) return;
      activatingAtFirstFrame = delegate->appState().isActivating();
      requestsAtFirstFrame = harness.backend.requests().size();
    });
  });
  waitForHome();
  EXPECT_GT(frames, 0);
  EXPECT_FALSE(activatingAtFirstFrame);
  EXPECT_EQ(requestsAtFirstFrame, 0);
  EXPECT_GT(harness.requestCount(QStringLiteral("/v1/device/bootstrap")), 0);
}

TEST_F(PopoverScreensTest, ThePlanAlertCoversTabBarAndGearAndGoesWithItsScreen) {
  harness.giveConsent();
  harness.freeRemainingMB = 0;
  launch();
  waitForHome();
  ASSERT_TRUE(delegate->appState().appSession().isPlanExhausted());
  // A screen reader's press does what a click does.
  press(element(QAccessible::Button, QStringLiteral("Connect")));
  ASSERT_TRUE(showsUp("dataExhaustedAlert"));

  // A screen reader reaches the alert and nothing under it.
  EXPECT_NE(element(QAccessible::Button, QStringLiteral("Upgrade")), nullptr) << dump().toStdString();
  EXPECT_NE(element(QAccessible::Button, QStringLiteral("Exit")), nullptr);
  EXPECT_EQ(element(QAccessible::Button, QStringLiteral("Connect")), nullptr) << dump().toStdString();
  EXPECT_EQ(element(QAccessible::PageTab, QStringLiteral("Me")), nullptr);
  EXPECT_EQ(element(QAccessible::Button, QStringLiteral("Settings")), nullptr);

  // Nothing under the alert takes a click: not the tab bar, not the gear.
  clickWhere("tab_me");
  clickWhere("settingsButton");
  // Asserts that nothing happens: long enough for a click that went through to show its screen.
  QTest::qWait(30);
  EXPECT_TRUE(shown("dataExhaustedAlert"));
  EXPECT_TRUE(shown("homeScreen"));
  EXPECT_FALSE(shown("meView"));
  EXPECT_FALSE(shown("settingsScreen"));

  // Leaving Home takes the alert away; coming back shows Home's first page without it.
  QTest::keyClick(delegate->popover(), Qt::Key_Escape);
  EXPECT_TRUE(goesAway("dataExhaustedAlert")) << "Escape answers with Exit";
  ASSERT_TRUE(click("connectButton"));
  ASSERT_TRUE(showsUp("dataExhaustedAlert"));
  ASSERT_TRUE(click("dataExhaustedAlertUpgrade"));
  EXPECT_TRUE(showsUp("subscriptionView"));
  EXPECT_FALSE(shown("dataExhaustedAlert"));
  ASSERT_TRUE(click("tab_home"));
  EXPECT_TRUE(showsUp("homeScreen"));
  EXPECT_FALSE(shown("dataExhaustedAlert"));
}

TEST_F(PopoverScreensTest, AfterDeclineTheNextShowingOpensTheConsentSheetAgain) {
  launch();
  ASSERT_TRUE(test::waitUntil([&] { return shown("consentSheet"); }));
  QMetaObject::invokeMethod(find(QStringLiteral("consentSheet")), "decline");
  ASSERT_TRUE(goesAway("consentSheet"));

  toggleThePopover();
  ASSERT_FALSE(delegate->menuBarController()->popover().isShown());
  toggleThePopover();
  ASSERT_TRUE(delegate->menuBarController()->popover().isShown());
  EXPECT_TRUE(test::waitUntil([&] { return shown("consentSheet"); }));
  EXPECT_EQ(find(QStringLiteral("consentScroll"))->property("contentY").toReal(), 0.0)
      << "a new sheet starts at its top";
  // Asserts that nothing happens: a request sent on showing would reach the backend by then.
  QTest::qWait(200);
  EXPECT_TRUE(harness.backend.requests().isEmpty()) << "nothing is sent without consent";
}

TEST_F(PopoverScreensTest, AScreenReaderReachesRootHomeAndPickerAndPressesLikeAClick) {
  harness.giveConsent();
  launch();
  waitForHome();
  using R = QAccessible::Role;
  const std::pair<R, const char*> expected[] = {
      {R::PageTab, "Home"},        {R::PageTab, "Subscription"}, {R::PageTab, "Referral"},
      {R::PageTab, "Me"},          {R::Button, "Settings"},      {R::Button, "Connect"},
      {R::Button, "Choose Region"}, {R::StaticText, "Corvane VPN"},
      {R::StaticText, "Tap to Link World"},
  };
  for (const auto& [role, name] : expected) {
    EXPECT_NE(element(role, QLatin1String(name)), nullptr)
        << name << " missing from:\n" << dump().toStdString();
  }

  // The press action does what a click does.
  press(element(R::Button, QStringLiteral("Choose Region")));
  ASSERT_TRUE(showsUp("regionPickerPage"));
  for (const auto& [role, name] : {std::pair<R, const char*>{R::Button, "Back"},
                                   {R::Button, "Speed Test"},
                                   {R::ListItem, "Auto Best"},
                                   {R::ListItem, "Tokyo, Free"},
                                   {R::ListItem, "Frankfurt, Free"}}) {
    EXPECT_NE(element(role, QLatin1String(name)), nullptr)
        << name << " missing from:\n" << dump().toStdString();
  }
  EXPECT_EQ(element(R::Button, QStringLiteral("Connect")), nullptr) << "Home is under the picker";
  const qsizetype connectsBefore = harness.flows->connects.size();
  press(element(R::ListItem, QStringLiteral("Frankfurt, Free")));
  EXPECT_TRUE(test::waitUntil([&] { return harness.flows->connects.size() > connectsBefore; }));
  EXPECT_TRUE(goesAway("regionPickerPage")) << "a choice closes the picker";
  // The status title reads the tunnel's state as the screen shows it.
  const QStringList titles = {"Tap to Link World", "Connecting", "Connected", "Disconnecting"};
  QString title;
  for (const Element& e : showingElements()) {
    if (e.role == R::StaticText && titles.contains(e.name)) title = e.name;
  }
  EXPECT_FALSE(title.isEmpty()) << dump().toStdString();
}

// Signing out from Settings with the whole popover live and the application's own tunnel steps:
// the popover reacts to the signed-out device at once (the tunnel goes down, a bootstrap follows),
// and the backend's sign-out still carries the token of the account that signed out.
TEST_F(PopoverScreensTest, SigningOutFromSettingsSendsTheAccountsToken) {
  harness.giveConsent();
  QJsonObject signedIn = harness.bootstrapBody();
  signedIn.insert(QStringLiteral("account"),
                  QJsonObject{{"user_id", "u1"}, {"username", "alice1"}, {"status", "active"}});
  signedIn.insert(
      QStringLiteral("auth"),
      QJsonObject{{"access_token", "at1"}, {"refresh_token", "rt1"}, {"expires_in", 3600}});
  // As a backend answers: a bootstrap with the account's token names the account.
  harness.backend.setHandler([&](const test::RecordedRequest& request) {
    const QString& path = request.path;
    if (path == QLatin1String("/v1/plans")) {
      return test::ScriptedReply::json(200, test::AppStateHarness::plansBody());
    }
    if (path == QLatin1String("/v1/nodes")) {
      return test::ScriptedReply::json(200, test::AppStateHarness::nodesBody());
    }
    if (path == QLatin1String("/v1/device/bootstrap")) {
      return test::ScriptedReply::json(200, request.hasHeader(QStringLiteral("authorization"))
                                                ? signedIn
                                                : harness.bootstrapBody());
    }
    if (path == QLatin1String("/v1/auth/signin")) return test::ScriptedReply::json(200, signedIn);
    return test::ScriptedReply::json(200, QJsonObject{{"ok", true}});
  });
  MacAppState::Dependencies dependencies = harness.dependencies();
  dependencies.tunnelFlows = std::make_shared<ControllerTunnelFlows>();
  launch(std::move(dependencies));
  waitForHome();
  AppSession& session = delegate->appState().appSession();
  test::runSync(session.authenticate(QStringLiteral("alice1"), QStringLiteral("secret1"), true));
  ASSERT_TRUE(session.isSignedIn());

  ASSERT_TRUE(click("settingsButton"));
  ASSERT_TRUE(showsUp("settingsScreen"));
  QQuickItem* row = find(QStringLiteral("signOutRow"));
  ASSERT_NE(row, nullptr);
  QQuickItem* list = find(QStringLiteral("settingsList"));
  ASSERT_NE(list, nullptr);
  list->setProperty("contentY",
                    std::max<qreal>(0, list->property("contentHeight").toReal() - list->height()));
  ASSERT_TRUE(test::waitUntil([&] {
    const QPointF centre = row->mapToItem(list, QPointF(row->width() / 2, row->height() / 2));
    return list->contains(centre);
  })) << "the sign-out row is scrolled into view";
  harness.backend.clearRequests();
  ASSERT_TRUE(click("signOutRow"));
  ASSERT_TRUE(test::waitUntil([&] {
    return harness.requestCount(QStringLiteral("/v1/auth/signout")) > 0 &&
           !session.isAuthenticating() && !session.isBootstrapping();
  }));

  EXPECT_FALSE(session.isSignedIn());
  const auto signOuts = harness.backend.requestsTo(QStringLiteral("/v1/auth/signout"));
  ASSERT_EQ(signOuts.size(), 1);
  EXPECT_EQ(signOuts[0].header(QStringLiteral("authorization")).toStdString(), "Bearer at1");
  for (const test::RecordedRequest& request :
       harness.backend.requestsTo(QStringLiteral("/v1/device/bootstrap"))) {
    EXPECT_FALSE(request.hasHeader(QStringLiteral("authorization")));
  }
}

}  // namespace
}  // namespace corvane
