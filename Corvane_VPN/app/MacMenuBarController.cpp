/*
 * Connects a status item, a popover and a small menu to the application state. Clicks on the item
 * open or close the popover or show the menu, and the quit paths all meet in quitApplication. Each
 * announced state change leads, one event loop turn later, to a comparison of the dot's colour,
 * and the picture is drawn again only if that colour differs. The picture itself is composed in
 * memory from a tinted SVG shape and the dot.
 */
#include "app/MacMenuBarController.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>
#include <QTimer>

#include "app/MacAppState.h"
#include "platform/PopoverWindow.h"
#include "platform/StatusItem.h"
#include "tunnel/VPNController.h"

namespace corvane {

namespace {

constexpr char kMenuBarIconPath[] = ":/corvane/assets/MenuBarIcon.svg";
// Centred in the 24-point item, this leaves margins of 3.5 points at the sides and 5 above and
// below.
constexpr QSizeF kArtworkSize{17, 14};
// Drawn at twice the logical size so that the picture stays sharp on dense screens.
constexpr qreal kDrawnPixelRatio = 2.0;

const QColor kConnectedGreen = QColor::fromRgb(52, 199, 89);
const QColor kIdleGrey = QColor::fromRgb(142, 142, 147);

QColor withDotAlpha(QColor color) {
  color.setAlphaF(MacMenuBarController::kDotAlpha);
  return color;
}

}  // namespace

MacMenuBarController::MacMenuBarController(MacAppState& appState,
                                           std::unique_ptr<StatusItem> statusItem,
                                           std::unique_ptr<PopoverWindow> popover, QObject* parent)
    : QObject(parent),
      appState_(appState),
      statusItem_(std::move(statusItem)),
      popover_(std::move(popover)) {
  // Status item.
  statusItem_->setToolTip(QStringLiteral("Corvane VPN"));
  connect(statusItem_.get(), &StatusItem::primaryClicked, this,
          &MacMenuBarController::handlePrimaryClick);
  connect(statusItem_.get(), &StatusItem::menuRequested, this,
          &MacMenuBarController::handleMenuRequest);
  // No colour is recorded yet, so this first call always draws and the item has its picture before
  // it is shown.
  updateConnectionDot();

  // Popover.
  connect(popover_.get(), &PopoverWindow::shown, this, [this] {
    // Read before the flag is set, so exactly one showing in the life of this object reports true.
    const bool firstTime = !wasShown_;
    wasShown_ = true;
    emit rootViewShown(firstTime);
  });
  connect(popover_.get(), &PopoverWindow::windowClosedByUser, this,
          &MacMenuBarController::quitApplication);
  // The menu's "Quit" key works wherever the focus is in the popover or the window.
  connect(popover_.get(), &PopoverWindow::quitKeyPressed, this,
          &MacMenuBarController::quitApplication);

  // Menu.
  QAction* open = contextMenu_.addAction(QStringLiteral("Open Corvane VPN"));
  open->setObjectName(QStringLiteral("openCorvane"));
  connect(open, &QAction::triggered, this, &MacMenuBarController::openCorvane);
  contextMenu_.addSeparator();
  QAction* quit = contextMenu_.addAction(QStringLiteral("Quit"));
  quit->setObjectName(QStringLiteral("quitApplication"));
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  connect(quit, &QAction::triggered, this, &MacMenuBarController::quitApplication);
  // The item gets only a pointer; the menu stays a member of this class, and the destructor has to
  // take the pointer back.
  statusItem_->setMenu(&contextMenu_);
  statusItem_->show();

  // Observation. One more turn of the event loop lets the announced change land before the dot
  // reads the status; the context object drops the turn when the controller is gone.
  connect(&appState_, &MacAppState::changed, this,
          [this] { QTimer::singleShot(0, this, &MacMenuBarController::updateConnectionDot); });
}

MacMenuBarController::~MacMenuBarController() {
  // Members are destroyed in reverse order of declaration, so the menu goes before the status
  // item. Detaching it first keeps the item from holding a pointer to a destroyed menu.
  statusItem_->setMenu(nullptr);
  statusItem_->remove();
}

QColor MacMenuBarController::connectionDotColor() const {
  // Every status other than connected, including those on the way there, shows grey.
  const bool connected = appState_.vpn().status() == VPNConnectionStatus::connected;
  return withDotAlpha(connected ? kConnectedGreen : kIdleGrey);
}

// Positions are in logical points and the image carries the pixel ratio: at 2.0 the 24-point item
// becomes 48 × 48 pixels. Both images start transparent, so only the shape and the dot cover what
// lies behind the item.
QImage MacMenuBarController::drawStatusImage(const QColor& dotColor, qreal devicePixelRatio) {
  const QSize pixels = QSizeF(kItemSize * devicePixelRatio, kItemSize * devicePixelRatio).toSize();
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(devicePixelRatio);
  image.fill(Qt::transparent);
  const QPalette palette = QGuiApplication::palette();

  // The artwork is a template: only its shape counts; it takes the desktop's text colour.
  QImage artwork(pixels, QImage::Format_ARGB32_Premultiplied);
  artwork.setDevicePixelRatio(devicePixelRatio);
  artwork.fill(Qt::transparent);
  {
    // The inner scope ends this painter before the finished artwork is drawn into the other image.
    QPainter painter(&artwork);
    painter.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer renderer(QString::fromLatin1(kMenuBarIconPath));
    const QRectF place((kItemSize - kArtworkSize.width()) / 2,
                       (kItemSize - kArtworkSize.height()) / 2, kArtworkSize.width(),
                       kArtworkSize.height());
    renderer.render(&painter, place);
    // SourceIn keeps the alpha already drawn and replaces the colour, so the fill tints the shape
    // and leaves its surroundings transparent.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(0, 0, kItemSize, kItemSize), palette.color(QPalette::WindowText));
  }

  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.drawImage(QPointF(0, 0), artwork);
  // A 6 × 6 dot with a 1-point ring in the window colour that sets it off from the artwork.
  const QRectF dot(kDotRect);
  painter.setPen(Qt::NoPen);
  painter.setBrush(palette.color(QPalette::Window));
  painter.drawEllipse(dot);
  // Source replaces the window colour instead of blending with it, so the dot keeps its own alpha
  // of 0.82 in the result. Shrinking the 6-point circle by 1 on each side leaves a 4-point dot
  // inside the ring.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.setBrush(dotColor);
  painter.drawEllipse(dot.adjusted(1, 1, -1, -1));
  return image;
}

void MacMenuBarController::updateConnectionDot() {
  const QColor color = connectionDotColor();
  if (drawnDotColor_ == color) return;
  // Remembered before drawing; a later call with the same colour then returns early without
  // rendering the SVG again.
  drawnDotColor_ = color;
  statusItem_->setImage(drawStatusImage(color, kDrawnPixelRatio));
}

bool MacMenuBarController::presentWithoutStatusArea() {
  if (statusItem_->isAvailable()) return false;
  popover_->showAsWindow();
  return true;
}

void MacMenuBarController::handlePrimaryClick() {
  if (popover_->isShown()) {
    popover_->close();
    return;
  }
  showPopover();
}

void MacMenuBarController::handleMenuRequest() {
  popover_->close();
  statusItem_->showMenu();
}

void MacMenuBarController::openCorvane() {
  // The delay lets the menu action's handler return before the popover takes over. If this object
  // is destroyed first, the call is dropped.
  QTimer::singleShot(0, this, &MacMenuBarController::showPopover);
}

void MacMenuBarController::quitApplication() { QCoreApplication::quit(); }

// The geometry is read at each showing, so the popover follows an item that has moved.
void MacMenuBarController::showPopover() { popover_->showNear(statusItem_->geometry()); }

}  // namespace corvane
