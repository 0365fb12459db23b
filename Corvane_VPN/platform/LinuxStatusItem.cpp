#include "platform/LinuxStatusItem.h"

#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QWidget>

namespace corvane {

namespace {

// Qt's own window for an XEmbed tray icon. On a right press it pops the menu up at once and only
// then reports the click, so the press is taken from it: the receiver of menuRequested closes the
// popover first and then shows the menu.
constexpr char kEmbeddedTrayWindowName[] = "QSystemTrayIconSys";

}  // namespace

LinuxStatusItem::LinuxStatusItem(QObject* parent) : StatusItem(parent) {
  connect(&tray_, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            switch (reason) {
              case QSystemTrayIcon::Trigger:
              case QSystemTrayIcon::DoubleClick:
                emit primaryClicked();
                break;
              case QSystemTrayIcon::Context:
                // A StatusNotifierItem host that asks the item to show its menu.
                emit menuRequested();
                break;
              default:
                break;
            }
          });
}

LinuxStatusItem::~LinuxStatusItem() { tray_.hide(); }

bool LinuxStatusItem::isAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void LinuxStatusItem::setImage(const QImage& image) {
  tray_.setIcon(QIcon(QPixmap::fromImage(image)));
}

void LinuxStatusItem::setToolTip(const QString& text) { tray_.setToolTip(text); }

void LinuxStatusItem::setMenu(QMenu* menu) {
  menu_ = menu;
  // StatusNotifierItem hosts show the exported menu themselves.
  tray_.setContextMenu(menu);
}

void LinuxStatusItem::showMenu() {
  if (!menu_) return;
  const QRect item = tray_.geometry();
  menu_->popup(item.isValid() ? item.bottomLeft() : QCursor::pos());
}

void LinuxStatusItem::show() {
  tray_.show();
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->objectName() == QLatin1String(kEmbeddedTrayWindowName)) {
      window->installEventFilter(this);
    }
  }
}

void LinuxStatusItem::remove() { tray_.hide(); }

QRect LinuxStatusItem::geometry() const { return tray_.geometry(); }

bool LinuxStatusItem::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton &&
      watched->objectName() == QLatin1String(kEmbeddedTrayWindowName)) {
    emit menuRequested();
    return true;
  }
  return StatusItem::eventFilter(watched, event);
}

}  // namespace corvane
