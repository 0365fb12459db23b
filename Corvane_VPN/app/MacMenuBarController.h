#pragma once

#include <QColor>
#include <QImage>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <memory>

namespace corvane {

class MacAppState;
class PopoverWindow;
class StatusItem;

// The application's face on the desktop: the status item with its connection dot, the popover
// that hosts the root view, and the small menu ("Open Corvane VPN", "Quit"). It keeps the dot in
// step with the tunnel status and removes the status item when it goes away.
class MacMenuBarController final : public QObject {
  Q_OBJECT
 public:
  // The logical size of the drawn item and the dot's place on it (top-right corner).
  static constexpr int kItemSize = 24;
  static constexpr QRect kDotRect{kItemSize - 7, 2, 6, 6};
  static constexpr qreal kDotAlpha = 0.82;

  // Configures, in order, the status item (artwork, dot, tooltip "Corvane VPN", clicks), the
  // popover, the menu and the observation of `appState`. Shows nothing by itself.
  MacMenuBarController(MacAppState& appState, std::unique_ptr<StatusItem> statusItem,
                       std::unique_ptr<PopoverWindow> popover, QObject* parent = nullptr);
  // Removes the status item.
  ~MacMenuBarController() override;
  Q_DISABLE_COPY_MOVE(MacMenuBarController)

  StatusItem& statusItem() const { return *statusItem_; }
  PopoverWindow& popover() const { return *popover_; }
  QMenu& contextMenu() { return contextMenu_; }

  // The dot's colour for the current tunnel status: green while connected, grey otherwise.
  QColor connectionDotColor() const;
  // The status item's picture: the tinted "MenuBarIcon" artwork with the dot in `dotColor`.
  static QImage drawStatusImage(const QColor& dotColor, qreal devicePixelRatio);

  // When the desktop has no status area, the popover opens as an ordinary window so that the
  // application stays reachable; closing that window quits. Returns whether it did so.
  bool presentWithoutStatusArea();

 public slots:
  // A primary click: closes a shown popover, else shows it next to the item with the focus.
  void handlePrimaryClick();
  // A secondary click: the popover closes first, then the menu shows at the item.
  void handleMenuRequest();
  // "Open Corvane VPN": on a later turn shows the popover with the focus, shown or not.
  void openCorvane();
  // "Quit": asks the application to end.
  void quitApplication();
  // Redraws the item when the dot's colour differs from the drawn one.
  void updateConnectionDot();

 signals:
  // The popover shows the root view; `firstTime` at its first showing, when the root view's
  // start-up work may begin.
  void rootViewShown(bool firstTime);

 private:
  void showPopover();

  MacAppState& appState_;
  std::unique_ptr<StatusItem> statusItem_;
  std::unique_ptr<PopoverWindow> popover_;
  QMenu contextMenu_;
  std::optional<QColor> drawnDotColor_;
  bool wasShown_ = false;
};

}  // namespace corvane
