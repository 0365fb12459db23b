#pragma once

#include <QImage>
#include <QPointF>
#include <QQuickItem>
#include <QQuickView>
#include <QString>
#include <QUrl>
#include <memory>

namespace corvane::test {

// A real QML screen in an offscreen window, acted on as a user would: find items by objectName,
// click them, read their properties, grab a picture.
class QmlScreen final {
 public:
  QmlScreen();
  ~QmlScreen();

  QQmlEngine& engine() { return *view_->engine(); }
  QQuickView& view() { return *view_; }

  // Loads `url` (e.g. "qrc:/corvane/ui/CompactBottomTabBar.qml") at `size`; false with the QML
  // errors printed when it fails.
  bool load(const QUrl& url, QSize size = QSize(280, 460));
  QQuickItem* root() const { return view_->rootObject(); }

  // The item named `objectName` anywhere below the root; null when absent.
  QQuickItem* find(const QString& objectName) const;
  // Clicks the centre of the named item; false when it is absent or not visible.
  bool click(const QString& objectName);
  // Lets bindings, timers and animations run for `ms`.
  void settle(int ms = 30);
  QImage grab();

 private:
  std::unique_ptr<QQuickView> view_;
};

}  // namespace corvane::test
