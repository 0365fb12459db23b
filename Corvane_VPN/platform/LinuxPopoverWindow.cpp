/*
 * Shows one QQuickView either as a panel placed beside an anchor or as an ordinary window, and
 * mode_ records which of the two applies. Both ways of showing set the flags first and then go
 * through present(). A panel that loses the focus is hidden and starts a timer, which isShown()
 * consults; showing or closing explicitly clears that timer.
 */
#include "platform/LinuxPopoverWindow.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <algorithm>
#include <chrono>

namespace corvane {

namespace {

using namespace std::chrono_literals;

// A click on the status item first takes the focus from the panel, which hides it; the click
// that follows must then close rather than reopen it.
constexpr auto kFocusLossGrace = 300ms;
constexpr int kAnchorGap = 4;
constexpr QKeyCombination kQuitKey(Qt::ControlModifier, Qt::Key_Q);

constexpr Qt::WindowFlags kPanelFlags =
    Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
constexpr Qt::WindowFlags kWindowFlags =
    Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint;

}  // namespace

LinuxPopoverWindow::LinuxPopoverWindow(QSize size, QObject* parent)
    : PopoverWindow(parent), size_(size) {
  view_.setTitle(QStringLiteral("Corvane VPN"));
  view_.setFlags(kPanelFlags);
  view_.setResizeMode(QQuickView::SizeRootObjectToView);
  view_.resize(size_);
  // Equal minimum and maximum sizes keep the framed window from being resized.
  view_.setMinimumSize(size_);
  view_.setMaximumSize(size_);
  view_.installEventFilter(this);
  connect(&view_, &QWindow::activeChanged, this, &LinuxPopoverWindow::handleActiveChanged);
}

// view_ is destroyed after this body has run, when members declared after it are gone, so its last
// events must not reach eventFilter().
LinuxPopoverWindow::~LinuxPopoverWindow() { view_.removeEventFilter(this); }

// The timer must be valid before it is read. A panel hidden 120 ms ago still counts as shown;
// after 300 ms it does not.
bool LinuxPopoverWindow::isShown() const {
  if (view_.isVisible()) return true;
  return hiddenByFocusLoss_.isValid() && hiddenByFocusLoss_.elapsed() < kFocusLossGrace.count();
}

void LinuxPopoverWindow::showNear(const QRect& anchor) {
  hiddenByFocusLoss_.invalidate();
  mode_ = Mode::panel;
  if (view_.flags() != kPanelFlags) view_.setFlags(kPanelFlags);
  const QRect target = anchor.isValid() ? anchor : QRect(QCursor::pos(), QSize(1, 1));
  QScreen* screen = QGuiApplication::screenAt(target.center());
  // screenAt() gives null for a point outside the screens.
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (screen) view_.setPosition(placement(target, size_, screen->availableGeometry()));
  present();
}

void LinuxPopoverWindow::showAsWindow() {
  hiddenByFocusLoss_.invalidate();
  mode_ = Mode::window;
  if (view_.flags() != kWindowFlags) view_.setFlags(kWindowFlags);
  present();
}

void LinuxPopoverWindow::close() {
  hiddenByFocusLoss_.invalidate();
  view_.hide();
}

void LinuxPopoverWindow::present() {
  // Read before show(), so that focusing a visible window again does not emit shown().
  const bool wasVisible = view_.isVisible();
  view_.show();
  view_.raise();
  view_.requestActivate();
  if (!wasVisible) emit shown();
}

void LinuxPopoverWindow::handleActiveChanged() {
  // The visibility test keeps a hide by close() from starting the grace period, so the next click
  // can reopen the panel at once.
  if (mode_ != Mode::panel || view_.isActive() || !view_.isVisible()) return;
  view_.hide();
  hiddenByFocusLoss_.start();
}

bool LinuxPopoverWindow::eventFilter(QObject* watched, QEvent* event) {
  // The event is passed on after the signal, so the window still closes.
  if (watched == &view_ && event->type() == QEvent::Close && mode_ == Mode::window) {
    emit windowClosedByUser();
  }
  // A shortcut of a Qt Quick window never fires in a widget application (the shortcut map wants
  // an active widget), so the key is caught here before the screens see it.
  if (watched == &view_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->keyCombination() == kQuitKey) {
    emit quitKeyPressed();
    return true;
  }
  return PopoverWindow::eventFilter(watched, event);
}

// QRect's right() and bottom() are the last pixel inside, hence the + 1. Anchor (1800, 0, 24x24),
// size 360x500 and free area (0, 24, 1920x1056) give x = 1812 - 180 = 1632, clamped to 1560, and y
// = 24 + 4 = 28.
QPoint LinuxPopoverWindow::placement(const QRect& anchor, QSize size, const QRect& available) {
  int x = anchor.x() + anchor.width() / 2 - size.width() / 2;
  int y = anchor.y() + anchor.height() / 2 < available.y() + available.height() / 2
              ? anchor.bottom() + 1 + kAnchorGap
              : anchor.top() - kAnchorGap - size.height();
  // std::clamp needs an upper bound not below the lower one. The inner max ensures that, and a
  // panel larger than the free area lines up with its left or top edge.
  x = std::clamp(x, available.left(),
                 std::max(available.left(), available.right() + 1 - size.width()));
  y = std::clamp(y, available.top(),
                 std::max(available.top(), available.bottom() + 1 - size.height()));
  return {x, y};
}

}  // namespace corvane
