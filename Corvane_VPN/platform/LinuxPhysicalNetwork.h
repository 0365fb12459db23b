#pragma once

#include <QString>
#include <QTimer>
#include <memory>

#include "platform/PhysicalNetwork.h"

class QSocketNotifier;

namespace corvane {

// Reads the default routes from the kernel's routing tables (/proc/net/route and
// /proc/net/ipv6_route), types each interface from /sys/class/net, and re-reads on every
// rtnetlink link or route change (or every few seconds when rtnetlink is not available).
class LinuxPhysicalNetwork final : public PhysicalNetwork {
  Q_OBJECT

 public:
  // The two directories are parameters so that a test can point them at a prepared tree.
  explicit LinuxPhysicalNetwork(QString procNetDir = QStringLiteral("/proc/net"),
                                QString sysClassNetDir = QStringLiteral("/sys/class/net"),
                                QObject* parent = nullptr);
  ~LinuxPhysicalNetwork() override;

  void start() override;

  // The current path as the two directories describe it.
  static NetworkPath readPath(const QString& procNetDir, const QString& sysClassNetDir);
  // The type of one interface from its /sys/class/net entry.
  static InterfaceType readType(const QString& sysClassNetDir, const QString& name);

 private:
  void refresh();
  void drainNetlink();

  QString procNetDir_;
  QString sysClassNetDir_;
  bool started_ = false;
  bool delivered_ = false;
  NetworkPath last_;
  int netlinkFd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  QTimer coalesce_;
  QTimer poll_;

  Q_DISABLE_COPY_MOVE(LinuxPhysicalNetwork)
};

}  // namespace corvane
