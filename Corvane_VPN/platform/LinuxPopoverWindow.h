#pragma once

#include <QElapsedTimer>
#include <QQuickView>
#include <QSize>

#include "platform/PopoverWindow.h"

namespace corvane {

// The popover as a frameless, always-on-top QQuickView of a fixed size.
class LinuxPopoverWindow final : public PopoverWindow {
  Q_OBJECT
 public:
  explicit LinuxPopoverWindow(QSize size, QObject* parent = nullptr);
  ~LinuxPopoverWindow() override;
  Q_DISABLE_COPY_MOVE(LinuxPopoverWindow)

  bool isShown() const override;
  void showNear(const QRect& anchor) override;
  void showAsWindow() override;
  void close() override;
  QQuickWindow* window() override { return &view_; }
  QQuickView& view() { return view_; }

  // Where a panel of `size` goes for an item at `anchor` on a screen whose free area is
  // `available`: centred under the item (above it when the item sits in the lower half), kept
  // inside the free area.
  static QPoint placement(const QRect& anchor, QSize size, const QRect& available);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class Mode { panel, window };

  void present();
  void handleActiveChanged();

  QQuickView view_;
  QSize size_;
  Mode mode_ = Mode::panel;
  QElapsedTimer hiddenByFocusLoss_;
};

}  // namespace corvane
