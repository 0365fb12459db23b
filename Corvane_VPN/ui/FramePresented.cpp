/*
 * Turns the first frame of the item's window into a one-way flag: follow() listens to the window
 * the item is in, again whenever that window changes, and the first frame drops both connections
 * for good.
 */
#include "ui/FramePresented.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace corvane {

FramePresented::FramePresented(QObject* parent) : QObject(parent) {}

QQuickItem* FramePresented::item() const { return item_.data(); }

void FramePresented::setItem(QQuickItem* item) {
  if (item_ == item) return;
  stopFollowing();
  item_ = item;
  if (item_ && !presented_) {
    windowChanged_ = connect(item_, &QQuickItem::windowChanged, this, &FramePresented::follow);
    follow(item_->window());
  }
  emit itemChanged();
}

void FramePresented::follow(QQuickWindow* window) {
  disconnect(frameSwapped_);
  if (!window) return;
  frameSwapped_ = connect(
      window, &QQuickWindow::frameSwapped, this,
      [this] {
        // Calls queued before the disconnect still arrive, so later ones must not emit again.
        if (presented_) return;
        presented_ = true;
        stopFollowing();
        emit presentedChanged();
      },
      Qt::QueuedConnection);
}

void FramePresented::stopFollowing() {
  disconnect(windowChanged_);
  disconnect(frameSwapped_);
}

}  // namespace corvane
