#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace corvane {

// QUIC client handshakes for the latency probe. The QUIC probe module implements it, so that the
// QUIC and TLS libraries are linked by that module alone and loaded only when the application
// first measures over QUIC (QuicProbeModule). Header only, so that neither side needs a symbol
// of the other but the module's entry point.
class QuicHandshaker {
 public:
  virtual ~QuicHandshaker() = default;

  // Starts one QUIC (version 1) client handshake to address:port over `interfaceName`: ALPN "h3"
  // only, DATAGRAM frames of up to 1200 bytes announced, `serverName` sent as the TLS server name
  // and checked against the server's certificate; the connection is closed as soon as the
  // handshake completes. `finished` is called once, from the event loop and never from inside
  // start(), with whether the handshake completed with "h3" and a trusted certificate; destroying
  // the returned object abandons the handshake, and `finished` is not called after that. No time
  // limit of its own. On the GUI thread.
  virtual std::unique_ptr<QObject> start(QString serverName, QHostAddress address, quint16 port,
                                         QString interfaceName,
                                         std::function<void(bool completed)> finished) = 0;
};

// The module's one entry point: a new handshaker, owned by the caller, that trusts the system
// trust store and, when `extraCaFile` (a UTF-8 path, may be empty) names one, one more PEM file.
using QuicHandshakerFactory = QuicHandshaker* (*)(const char* extraCaFile);
inline constexpr char kQuicHandshakerFactorySymbol[] = "corvane_quic_handshaker_create";

}  // namespace corvane
