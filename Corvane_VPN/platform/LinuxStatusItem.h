#pragma once

#include <QPointer>
#include <QSystemTrayIcon>

#include "platform/StatusItem.h"

namespace corvane {

// The status item as a system-tray icon (StatusNotifierItem or XEmbed, whichever Qt finds).
class LinuxStatusItem final : public StatusItem {
  Q_OBJECT
 public:
  explicit LinuxStatusItem(QObject* parent = nullptr);
  ~LinuxStatusItem() override;
  Q_DISABLE_COPY_MOVE(LinuxStatusItem)

  bool isAvailable() const override;
  void setImage(const QImage& image) override;
  void setToolTip(const QString& text) override;
  void setMenu(QMenu* menu) override;
  void showMenu() override;
  void show() override;
  void remove() override;
  QRect geometry() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QSystemTrayIcon tray_;
  QPointer<QMenu> menu_;
};

}  // namespace corvane
