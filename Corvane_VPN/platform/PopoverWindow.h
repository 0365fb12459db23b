#pragma once

#include <QObject>
#include <QRect>

class QQuickWindow;

namespace corvane {

// The window that holds the whole interface: a small borderless panel shown next to the status
// item that goes away when it loses the focus, or an ordinary window when the desktop has no
// status area.
class PopoverWindow : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~PopoverWindow() override = default;

  // Visible, or hidden so recently by a focus loss that the click causing it must not reopen it.
  virtual bool isShown() const = 0;
  // Shows the panel next to `anchor` (the status item's place on screen; when empty, next to the
  // pointer) and gives it the keyboard focus. A shown panel is placed and focused again.
  virtual void showNear(const QRect& anchor) = 0;
  // Shows an ordinary framed window that stays until the user closes it.
  virtual void showAsWindow() = 0;
  virtual void close() = 0;

  // The window that hosts the root view; lives as long as this object.
  virtual QQuickWindow* window() = 0;

 signals:
  // Each time it becomes visible.
  void shown();
  // The user closed the ordinary window.
  void windowClosedByUser();
  // The user pressed the quit key (Ctrl+Q) while the window had the focus.
  void quitKeyPressed();
};

}  // namespace corvane
