#pragma once

#include <memory>

#include "platform/QuicHandshaker.h"

struct gnutls_certificate_credentials_st;

namespace corvane {

// The QUIC probe module's handshaker: each handshake is a QuicProbe, and all share one set of
// TLS credentials, read from the trust store when the handshaker is made.
class GnutlsQuicHandshaker final : public QuicHandshaker {
 public:
  explicit GnutlsQuicHandshaker(const QString& extraCaFile);
  ~GnutlsQuicHandshaker() override;

  std::unique_ptr<QObject> start(QString serverName, QHostAddress address, quint16 port,
                                 QString interfaceName,
                                 std::function<void(bool completed)> finished) override;

 private:
  std::shared_ptr<gnutls_certificate_credentials_st> credentials_;

  Q_DISABLE_COPY_MOVE(GnutlsQuicHandshaker)
};

}  // namespace corvane
