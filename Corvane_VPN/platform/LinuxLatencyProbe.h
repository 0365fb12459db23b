#pragma once

#include <QString>

#include "platform/LatencyProbe.h"
#include "platform/QuicProbeModule.h"
#include "support/Clock.h"

namespace corvane {

// Non-blocking sockets on the GUI thread's event loop; names are resolved by QHostInfo on its
// own threads. Each socket is tied to the interface with SO_BINDTODEVICE, or, where that is not
// permitted, bound to the interface's own address of the right family.
class LinuxLatencyProbe final : public LatencyProbe {
 public:
  // QUIC servers are trusted when the system trust store, or `extraCaFile` (PEM, optional),
  // vouches for them. Times are read from `clock`'s steady time, which must outlive the probes.
  // QUIC handshakes come from the module at `quicModulePath`, opened with the first QUIC probe;
  // without it, every QUIC probe gives none.
  explicit LinuxLatencyProbe(const QString& extraCaFile = {},
                             const Clock& clock = SystemClock::shared(),
                             const QString& quicModulePath = applicationQuicModulePath());
  ~LinuxLatencyProbe() override;

  QCoro::Task<std::optional<qint64>> tcpConnectTime(QString host, qint64 port,
                                                    NetworkInterface via) override;
  QCoro::Task<std::optional<qint64>> quicHandshakeTime(QString host, qint64 port,
                                                       NetworkInterface via) override;

  // Where the running application's QUIC probe module is (InstallLocation).
  static QString applicationQuicModulePath();

 private:
  // Opened with the first QUIC probe: neither its libraries nor the trust store have a place in
  // start-up.
  QuicProbeModule quic_;
  const Clock& clock_;

  Q_DISABLE_COPY_MOVE(LinuxLatencyProbe)
};

}  // namespace corvane
