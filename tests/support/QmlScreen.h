#pragma once

#include <QImage>
#include <QPointF>
#include <QQuickItem>
#include <QQuickView>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

namespace corvane::test {

// A real QML screen in an offscreen window, acted on as a user would: find items by objectName,
// click, type and drag, read texts and properties, wait for a condition, grab a picture.
class QmlScreen final {
 public:
  // The engine already knows the QML modules (QmlScreens::prepareEngine).
  QmlScreen();
  ~QmlScreen();

  QQmlEngine& engine() { return *view_->engine(); }
  QQuickView& view() { return *view_; }

  // Loads `url` (e.g. QmlScreens::screenUrl("Home", "CompactBottomTabBar")) at `size`; false
  // with the QML errors printed when it fails.
  bool load(const QUrl& url, QSize size = QSize(280, 460));
  // Loads the screen at `url` filling a popover with the root view's alert host above it, for
  // screens that present alerts (the engine needs an `Alerts` object).
  bool loadWithAlertHost(const QUrl& url, QSize size = QSize(280, 460));
  // Loads a screen written inline (tests of shared components).
  bool loadQml(const QByteArray& qml, QSize size = QSize(280, 460));
  QQuickItem* root() const { return view_->rootObject(); }

  // The item named `objectName` anywhere in the window (sheets and alerts included), a visible
  // one first; null when absent.
  QQuickItem* find(const QString& objectName) const;
  bool isShown(const QString& objectName) const;
  // The `text` of the named item; empty when it is absent.
  QString text(const QString& objectName) const;
  // Clicks the centre of the named item; false when it is absent or not visible.
  bool click(const QString& objectName);
  // Gives the named item the keyboard focus and types `text` into it, key by key; false when it
  // is absent or not visible.
  bool typeText(const QString& objectName, const QString& text);
  // Presses the mouse on the named item's centre, moves it by `offset` in small steps and
  // releases; false when the item is absent or not visible.
  bool drag(const QString& objectName, QPointF offset);
  // Lets events run until `condition` holds; false when `timeout` passed first.
  bool waitUntil(const std::function<bool()>& condition,
                 std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Runs the events already posted (queued signals, resumed coroutines) and waits until the window
  // has laid out what changed, so that items sit where they are drawn. Loads and input do it.
  void settle();
  // Lets bindings, timers and animations run for `ms`: for a test that shows that nothing
  // happens, or that an animation moves on.
  void settle(int ms);
  QImage grab();

 private:
  std::unique_ptr<QQuickView> view_;
};

}  // namespace corvane::test
