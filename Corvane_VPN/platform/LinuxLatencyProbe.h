#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <memory>

#include "platform/LatencyProbe.h"
#include "support/Clock.h"

struct gnutls_certificate_credentials_st;

namespace corvane {

// Non-blocking sockets on the GUI thread's event loop; names are resolved by QHostInfo on its
// own threads. Each socket is tied to the interface with SO_BINDTODEVICE, or, where that is not
// permitted, bound to the interface's own address of the right family.
class LinuxLatencyProbe final : public LatencyProbe {
 public:
  // QUIC servers are trusted when the system trust store, or `extraCaFile` (PEM, optional),
  // vouches for them. Times are read from `clock`'s steady time, which must outlive the probes.
  explicit LinuxLatencyProbe(const QString& extraCaFile = {},
                             const Clock& clock = SystemClock::shared());
  ~LinuxLatencyProbe() override;

  QCoro::Task<std::optional<qint64>> tcpConnectTime(QString host, qint64 port,
                                                    NetworkInterface via) override;
  QCoro::Task<std::optional<qint64>> quicHandshakeTime(QString host, qint64 port,
                                                       NetworkInterface via) override;

  // The sockaddr_in or sockaddr_in6 of address:port.
  static QByteArray socketAddress(const QHostAddress& address, quint16 port);

  // Ties socket `fd` of address family `family` to the interface; false when neither
  // SO_BINDTODEVICE nor binding to one of the interface's addresses is possible.
  static bool bindToInterface(int fd, int family, const QString& interfaceName);

 private:
  QString extraCaFile_;
  // Loaded with the first QUIC probe: reading the trust store has no place in start-up.
  std::shared_ptr<gnutls_certificate_credentials_st> credentials_;
  const Clock& clock_;

  Q_DISABLE_COPY_MOVE(LinuxLatencyProbe)
};

}  // namespace corvane
