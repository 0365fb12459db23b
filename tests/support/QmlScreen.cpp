#include "support/QmlScreen.h"

#include <QQmlEngine>
#include <QTest>
#include <iostream>

namespace corvane::test {

QmlScreen::QmlScreen() : view_(std::make_unique<QQuickView>()) {
  view_->setResizeMode(QQuickView::SizeRootObjectToView);
}

QmlScreen::~QmlScreen() = default;

bool QmlScreen::load(const QUrl& url, QSize size) {
  view_->resize(size);
  view_->setSource(url);
  if (view_->status() != QQuickView::Ready) {
    for (const auto& error : view_->errors()) std::cerr << error.toString().toStdString() << "\n";
    return false;
  }
  view_->show();
  settle();
  return true;
}

namespace {

// Walks the visual tree: delegates made by repeaters and loaders are visual children, not
// always QObject children.
QQuickItem* findItem(QQuickItem* item, const QString& objectName) {
  if (item->objectName() == objectName) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = findItem(child, objectName)) return found;
  }
  return nullptr;
}

}  // namespace

QQuickItem* QmlScreen::find(const QString& objectName) const {
  if (!root()) return nullptr;
  if (QQuickItem* found = findItem(root(), objectName)) return found;
  return root()->findChild<QQuickItem*>(objectName);
}

bool QmlScreen::click(const QString& objectName) {
  QQuickItem* item = find(objectName);
  if (!item || !item->isVisible() || item->width() <= 0 || item->height() <= 0) return false;
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(view_.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
  settle();
  return true;
}

void QmlScreen::settle(int ms) { QTest::qWait(ms); }

QImage QmlScreen::grab() { return view_->grabWindow(); }

}  // namespace corvane::test
