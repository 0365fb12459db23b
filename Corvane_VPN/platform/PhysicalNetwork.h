#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

namespace corvane {

// The kind of link an interface runs over.
enum class InterfaceType { wired, wifi, cellular, other, loopback };

// One network interface of this machine, named as the kernel names it ("eth0", "wlp2s0").
struct NetworkInterface {
  QString name;
  InterfaceType type = InterfaceType::other;

  friend bool operator==(const NetworkInterface&, const NetworkInterface&) = default;
};

// What the machine can reach the outside world through.
struct NetworkPath {
  // True when at least one interface of the list carries a default route.
  bool satisfied = false;
  // The up interfaces that carry a default route, best route first. Interfaces of type
  // `other` (tunnels, PPP, IPsec) and `loopback` are never listed.
  QList<NetworkInterface> availableInterfaces;

  friend bool operator==(const NetworkPath&, const NetworkPath&) = default;
};

// Watches the routes out of this machine. Lives on the GUI thread.
class PhysicalNetwork : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Starts watching. The first pathChanged() follows from the event loop (never from inside
  // start()); later ones follow whenever the path changes. Further calls do nothing.
  virtual void start() = 0;

 signals:
  void pathChanged(const corvane::NetworkPath& path);
};

}  // namespace corvane

Q_DECLARE_METATYPE(corvane::NetworkPath)
