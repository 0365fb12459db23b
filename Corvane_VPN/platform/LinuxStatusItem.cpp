#include "platform/LinuxStatusItem.h"

#include <QIcon>
#include <QPixmap>

namespace corvane {

LinuxStatusItem::LinuxStatusItem(QObject* parent) : StatusItem(parent) {
  connect(&tray_, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            switch (reason) {
              case QSystemTrayIcon::Trigger:
              case QSystemTrayIcon::DoubleClick:
                emit primaryClicked();
                break;
              case QSystemTrayIcon::Context:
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

void LinuxStatusItem::setMenu(QMenu* menu) { tray_.setContextMenu(menu); }

void LinuxStatusItem::show() { tray_.show(); }

void LinuxStatusItem::remove() { tray_.hide(); }

QRect LinuxStatusItem::geometry() const { return tray_.geometry(); }

}  // namespace corvane
