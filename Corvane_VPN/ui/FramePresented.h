#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>

class QQuickWindow;

namespace corvane {

// Whether the window of `item` has put a frame on screen since `item` was set. What a screen's
// first frame does not show (the part of a long sheet below its first screen) is made once it
// has, so that the first frame comes sooner:
//   FramePresented { id: firstFrame; item: sheet }
//   Loader { active: firstFrame.presented; ... }
// Stays false while the item is in no window or its window shows nothing, and true once set.
// A window that renders on a thread of its own reports the frame from there; the news reaches
// this object on its own thread.
class FramePresented : public QObject {
  Q_OBJECT
  Q_PROPERTY(QQuickItem* item READ item WRITE setItem NOTIFY itemChanged)
  Q_PROPERTY(bool presented READ presented NOTIFY presentedChanged)

 public:
  explicit FramePresented(QObject* parent = nullptr);
  Q_DISABLE_COPY_MOVE(FramePresented)

  QQuickItem* item() const;
  void setItem(QQuickItem* item);
  bool presented() const { return presented_; }

 signals:
  void itemChanged();
  void presentedChanged();

 private:
  void follow(QQuickWindow* window);
  void stopFollowing();

  QPointer<QQuickItem> item_;
  QMetaObject::Connection windowChanged_;
  QMetaObject::Connection frameSwapped_;
  bool presented_ = false;
};

}  // namespace corvane
