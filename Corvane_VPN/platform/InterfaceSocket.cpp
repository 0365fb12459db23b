/*
 * Builds raw socket addresses from Qt's types and ties a socket to one interface. The tie tries
 * the device option first and falls back to binding one of the interface's own addresses; the
 * caller learns only whether either worked.
 */
#include "platform/InterfaceSocket.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace corvane {

QByteArray InterfaceSocket::socketAddress(const QHostAddress& address, quint16 port) {
  if (address.protocol() == QAbstractSocket::IPv6Protocol) {
    sockaddr_in6 ipv6{};
    ipv6.sin6_family = AF_INET6;
    ipv6.sin6_port = htons(port);
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    // Q_IPV6ADDR is already in network byte order and is copied as is; toIPv4Address() below
    // returns host order and needs htonl().
    std::memcpy(&ipv6.sin6_addr, &bytes, sizeof ipv6.sin6_addr);
    // A link-local address names its link by number or by interface name ("fe80::1%eth0").
    const QString scope = address.scopeId();
    if (!scope.isEmpty()) {
      bool numeric = false;
      ipv6.sin6_scope_id = scope.toUInt(&numeric);
      // if_nametoindex() returns 0 for an unknown name, which leaves the address without a scope.
      if (!numeric) ipv6.sin6_scope_id = ::if_nametoindex(scope.toLocal8Bit().constData());
    }
    return QByteArray(reinterpret_cast<const char*>(&ipv6), sizeof ipv6);
  }
  sockaddr_in ipv4{};
  ipv4.sin_family = AF_INET;
  ipv4.sin_port = htons(port);
  ipv4.sin_addr.s_addr = htonl(address.toIPv4Address());
  return QByteArray(reinterpret_cast<const char*>(&ipv4), sizeof ipv4);
}

bool InterfaceSocket::bindToInterface(int fd, int family, const QString& interfaceName) {
  const QByteArray name = interfaceName.toLocal8Bit();
  // IFNAMSIZ counts the terminating null, so with its Linux value of 16 a name has at most 15
  // bytes. An empty name would clear a device binding instead of setting one.
  if (name.isEmpty() || name.size() >= IFNAMSIZ) return false;
  if (::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, name.constData(),
                   static_cast<socklen_t>(name.size())) == 0) {
    return true;
  }
  // Without the privilege for SO_BINDTODEVICE, the interface's own address as the source
  // address keeps the route on it in the usual configurations.
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  bool bound = false;
  // The walk stops at the first address that binds; a failed bind moves on to the next entry.
  for (ifaddrs* entry = list; entry != nullptr && !bound; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != family) continue;
    if (name != entry->ifa_name) continue;
    if (family == AF_INET6) {
      sockaddr_in6 local{};
      std::memcpy(&local, entry->ifa_addr, sizeof local);
      // A link-local source cannot reach beyond the link.
      if (IN6_IS_ADDR_LINKLOCAL(&local.sin6_addr)) continue;
      // Port 0 lets the kernel pick a free port.
      local.sin6_port = 0;
      bound = ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    } else {
      sockaddr_in local{};
      std::memcpy(&local, entry->ifa_addr, sizeof local);
      local.sin_port = 0;
      bound = ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    }
  }
  ::freeifaddrs(list);
  return bound;
}

}  // namespace corvane
