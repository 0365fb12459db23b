#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

#include "platform/PhysicalNetwork.h"

namespace corvane {

// Measures how long it takes to reach a host over one given interface, bypassing any other
// route (a VPN tunnel included). Called on the GUI thread; never blocks it.
class LatencyProbe {
 public:
  virtual ~LatencyProbe() = default;

  // Whole milliseconds (truncated) from the call until a TCP connection to host:port over
  // `via` is established, measured on a monotonic clock and including name resolution. None
  // when the port is outside 1–65535, the host does not resolve, every address refuses or
  // fails, or no connection is established within 0.5 s. Completes exactly once, at the latest
  // 0.5 s after the call plus scheduling delay; the connection is closed before it completes.
  virtual QCoro::Task<std::optional<qint64>> tcpConnectTime(QString host, qint64 port,
                                                            NetworkInterface via) = 0;

  // The same for a QUIC handshake: ALPN "h3" (mandatory), DATAGRAM frames of up to 1200 bytes,
  // `host` as the TLS server name, the server certificate verified against the trusted CAs.
  // A handshake that fails for any reason (untrusted certificate, no "h3") gives none.
  virtual QCoro::Task<std::optional<qint64>> quicHandshakeTime(QString host, qint64 port,
                                                               NetworkInterface via) = 0;
};

}  // namespace corvane
