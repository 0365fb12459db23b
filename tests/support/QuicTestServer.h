#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

#include "support/TestCertificates.h"

namespace corvane::test {

// Debian's ngtcp2 example server (gtlsserver, package ngtcp2-server) on 127.0.0.1 with the given
// certificate, its debug output kept for inspection. Stopped on destruction.
class QuicTestServer final {
 public:
  explicit QuicTestServer(const TestCertificates& certificates);
  ~QuicTestServer();

  // Whether the server is installed here; tests without it skip.
  static bool isAvailable();
  // A free UDP port on 127.0.0.1 (free at the moment of asking).
  static quint16 freeUdpPort();
  // A UDP socket bound to 127.0.0.1 on a port of the system's choice, written to `port`; the
  // caller closes it.
  static int bindLoopbackUdp(quint16& port);

  bool started() const { return started_; }
  quint16 port() const { return port_; }
  // Everything the server has printed so far.
  QByteArray log();

 private:
  quint16 port_;
  QProcess process_;
  QByteArray log_;
  bool started_ = false;

  Q_DISABLE_COPY_MOVE(QuicTestServer)
};

}  // namespace corvane::test
