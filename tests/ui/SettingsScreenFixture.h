#pragma once

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QSignalSpy>
#include <algorithm>
#include <memory>

#include "support/ScreenServiceFakes.h"
#include "support/ScreenTestBed.h"
#include "support/SessionTestBed.h"

namespace corvane::test {

// The settings screen as the popover shows it, with its real factories and QML, over a session
// that talks to a FakeBackend on 127.0.0.1. The screen's close() requests are counted.
class SettingsScreenFixture : public ::testing::Test,
                              public SessionTestBed,
                              public ScreenServiceFakes,
                              public ScreenTestBed {
 protected:
  SettingsScreenFixture() : ScreenTestBed(*this, *this) {}
  ~SettingsScreenFixture() override {
    // Requests started by the screen end before the session and the backend go.
    waitUntil([this] { return !session->isAuthenticating(); });
  }

  // Loads the settings screen in a popover with the alert host.
  void load() {
    ASSERT_TRUE(loadScreenWithAlertHost("Account", "SettingsView"));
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

  std::unique_ptr<QSignalSpy> closeSpy;
};

}  // namespace corvane::test
