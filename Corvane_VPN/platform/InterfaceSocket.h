#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>

namespace corvane {

// What the latency probes' sockets share, the TCP probe in the application and the QUIC probe in
// its own module alike: the peer's socket address, and the tie to the one interface a probe
// measures over.
class InterfaceSocket final {
 public:
  InterfaceSocket() = delete;

  // The sockaddr_in or sockaddr_in6 of address:port.
  static QByteArray socketAddress(const QHostAddress& address, quint16 port);

  // Ties socket `fd` of address family `family` to the interface; false when neither
  // SO_BINDTODEVICE nor binding to one of the interface's addresses is possible.
  static bool bindToInterface(int fd, int family, const QString& interfaceName);
};

}  // namespace corvane
