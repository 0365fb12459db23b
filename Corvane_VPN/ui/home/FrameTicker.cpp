/*
 * Turns the animation clock into repaint requests for one item. The owner's flag, the item's scene
 * and visibility changes and the window's own visibility signal lead to follow(), which compares
 * the wanted state with the running one and starts or stops the animation. While it runs,
 * updateCurrentTime() schedules the next repaint.
 */
#include "ui/home/FrameTicker.h"

#include <QQuickWindow>

namespace corvane {

FrameTicker::FrameTicker(QQuickItem& item) : QAbstractAnimation(&item), item_(item) {
  QObject::connect(this, &QAbstractAnimation::stateChanged, this, &FrameTicker::tickingChanged);
  // Replays a scene change for an item already in a window, since window_ would otherwise stay
  // null and follow() would never start.
  itemChanged(QQuickItem::ItemSceneChange, QQuickItem::ItemChangeData(item.window()));
}

FrameTicker::~FrameTicker() { QObject::disconnect(windowVisibility_); }

void FrameTicker::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  follow();
}

void FrameTicker::itemChanged(QQuickItem::ItemChange change,
                              const QQuickItem::ItemChangeData& value) {
  if (change == QQuickItem::ItemSceneChange) {
    QObject::disconnect(windowVisibility_);
    window_ = value.window;
    if (window_) {
      windowVisibility_ =
          QObject::connect(window_, &QWindow::visibleChanged, this, &FrameTicker::follow);
    }
  }
  if (change == QQuickItem::ItemSceneChange || change == QQuickItem::ItemVisibleHasChanged) {
    follow();
  }
}

void FrameTicker::updateCurrentTime(int) { item_.update(); }

void FrameTicker::follow() {
  const bool wanted = enabled_ && item_.isVisible() && window_ && window_->isVisible();
  if (wanted == isTicking()) return;
  if (wanted) {
    start();
  } else {
    stop();
  }
}

}  // namespace corvane
