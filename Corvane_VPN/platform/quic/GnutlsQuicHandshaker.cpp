/*
 * Turns each handshake request into a QuicProbe that uses the credentials built once in the
 * constructor. The callback is connected before the probe starts, and the caller owns the returned
 * probe, so destroying it abandons the handshake.
 */
#include "platform/quic/GnutlsQuicHandshaker.h"

#include "platform/quic/QuicProbe.h"

namespace corvane {

GnutlsQuicHandshaker::GnutlsQuicHandshaker(const QString& extraCaFile)
    : credentials_(QuicProbe::makeCredentials(extraCaFile)) {}

GnutlsQuicHandshaker::~GnutlsQuicHandshaker() = default;

std::unique_ptr<QObject> GnutlsQuicHandshaker::start(QString serverName, QHostAddress address,
                                                     quint16 port, QString interfaceName,
                                                     std::function<void(bool)> finished) {
  auto probe = std::make_unique<QuicProbe>(std::move(serverName), std::move(address), port,
                                           std::move(interfaceName), credentials_);
  // The probe is the connection's context: once it is destroyed, nothing more is reported.
  QObject::connect(probe.get(), &QuicProbe::finished, probe.get(), std::move(finished));
  // Only queues the set-up, so the callback cannot run before the caller holds the probe.
  probe->start();
  return probe;
}

}  // namespace corvane
