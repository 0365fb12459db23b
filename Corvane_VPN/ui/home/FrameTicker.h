#pragma once

#include <QAbstractAnimation>
#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>

class QQuickWindow;

namespace corvane {

// Asks an item for one new frame per tick of Qt Quick's animation clock, the clock that the
// window's render loop advances once per frame and that drives every other animation in it, so
// that a continuously moving item costs no timer of its own and paints in step with the rest.
// It ticks only while the item can be seen: the owner lets it run, the item is visible and its
// window is shown. The item forwards its scene and visibility changes.
class FrameTicker final : public QAbstractAnimation {
  Q_OBJECT
 public:
  explicit FrameTicker(QQuickItem& item);
  ~FrameTicker() override;
  Q_DISABLE_COPY_MOVE(FrameTicker)

  // The owner's own condition for running (e.g. nothing covers the screen).
  void setEnabled(bool enabled);
  bool isEnabled() const { return enabled_; }
  bool isTicking() const { return state() == QAbstractAnimation::Running; }

  // To be called from the item's itemChange().
  void itemChanged(QQuickItem::ItemChange change, const QQuickItem::ItemChangeData& value);

  int duration() const override { return -1; }

 signals:
  void tickingChanged();

 protected:
  void updateCurrentTime(int) override;

 private:
  void follow();

  QQuickItem& item_;
  bool enabled_ = true;
  QPointer<QQuickWindow> window_;
  QMetaObject::Connection windowVisibility_;
};

}  // namespace corvane
