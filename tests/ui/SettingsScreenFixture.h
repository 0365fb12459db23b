#pragma once

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QSignalSpy>
#include <algorithm>
#include <memory>

#include "app/Translator.h"
#include "platform/ScenePhase.h"
#include "routes/RouteStore.h"
#include "support/FakeLatencyMeasurer.h"
#include "support/ManualDelay.h"
#include "support/QmlScreen.h"
#include "support/RecordingClipboard.h"
#include "support/RecordingShareService.h"
#include "support/RecordingUrlOpener.h"
#include "support/SessionTestBed.h"
#include "tunnel/VPNController.h"
#include "ui/AlertCenter.h"
#include "ui/QmlScreens.h"
#include "ui/UiTheme.h"
#include "ui/account/AccountScreens.h"
#include "ui/growth/GrowthScreens.h"

namespace corvane::test {

// The settings screen as the popover shows it, with its real factories and QML, over a session
// that talks to a FakeBackend on 127.0.0.1. The screen's close() requests are counted.
class SettingsScreenFixture : public ::testing::Test {
 protected:
  SettingsScreenFixture() {
    ScreenServices services{bed.settings,    *bed.session, vpn,    routes,      bed.log,
                            bed.preferences, bed.clock,    scene,  opener,      clipboard,
                            share,           delay,        alerts, Navigator{}, webOrigin};
    accountScreens = std::make_unique<AccountScreens>(services);
    growthScreens = std::make_unique<GrowthScreens>(services);
  }
  ~SettingsScreenFixture() override {
    // Requests started by the screen end before the session and the backend go.
    waitUntil([this] { return !bed.session->isAuthenticating(); });
  }

  // Loads the settings screen in a popover with the alert host.
  void load() {
    QmlScreenModels models;
    models.theme = &theme;
    models.settings = &bed.settings;
    models.translator = &translator;
    models.session = bed.session.get();
    models.alerts = &alerts;
    models.accountScreens = accountScreens.get();
    models.growthScreens = growthScreens.get();
    QmlScreens::exposeModels(screen.engine(), models);
    ASSERT_TRUE(screen.loadWithAlertHost(QmlScreens::screenUrl("Account", "SettingsView")));
    QQuickItem* settingsScreen =
        screen.find(QStringLiteral("hostedScreen"))->property("item").value<QQuickItem*>();
    ASSERT_TRUE(settingsScreen);
    closeSpy = std::make_unique<QSignalSpy>(settingsScreen, SIGNAL(close()));
  }

  int closes() const { return closeSpy ? static_cast<int>(closeSpy->count()) : 0; }

  // Clicks the named item after scrolling the list or form that holds it so that it is on screen.
  bool clickRow(const QString& objectName) {
    QQuickItem* item = screen.find(objectName);
    if (!item) return false;
    for (const char* list :
         {"settingsList", "supportList", "reportBugScroll", "customerSupportScroll"}) {
      QQuickItem* flickable = screen.find(QString::fromLatin1(list));
      if (!flickable || !flickable->isVisible() || !flickable->isAncestorOf(item)) continue;
      QQuickItem* content = flickable->property("contentItem").value<QQuickItem*>();
      const qreal y = item->mapToItem(content, QPointF(0, 0)).y();
      const qreal maxY =
          std::max<qreal>(0, flickable->property("contentHeight").toReal() - flickable->height());
      flickable->setProperty("contentY", std::clamp<qreal>(y - 40, 0, maxY));
      screen.settle();
    }
    return screen.click(objectName);
  }

  SessionTestBed bed;
  const QUrl webOrigin{QStringLiteral("https://www.corvane.example")};
  FakeLatencyMeasurer measurer;
  VPNController vpn{bed.log};
  RouteStore routes{bed.preferences, bed.clock, measurer};
  ScenePhase scene{true};
  RecordingUrlOpener opener;
  RecordingClipboard clipboard;
  RecordingShareService share;
  ManualDelay delay;
  AlertCenter alerts;
  UiTheme theme;
  Translator translator{bed.settings};
  std::unique_ptr<AccountScreens> accountScreens;
  std::unique_ptr<GrowthScreens> growthScreens;
  std::unique_ptr<QSignalSpy> closeSpy;
  QmlScreen screen;
};

}  // namespace corvane::test
