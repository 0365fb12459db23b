#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

#include "platform/LatencyProbe.h"
#include "platform/PhysicalNetwork.h"

namespace corvane {

// Names the physical interface that direct latency probes use, so that they bypass a VPN
// tunnel, and runs the probes over it. The app creates one and hands it to the speed test; it
// starts watching the network with the first physicalInterface() call and never stops.
class DirectLatencyNetwork final : public QObject {
  Q_OBJECT

 public:
  DirectLatencyNetwork(PhysicalNetwork& network, LatencyProbe& probe, QObject* parent = nullptr);

  // The physical interface of the latest path, or none when the path is not satisfied or has no
  // qualifying interface (logged as "unavailable"). Before the first path arrives it checks
  // every 20 ms, 30 times, and gives none without a log when nothing arrived.
  QCoro::Task<std::optional<NetworkInterface>> physicalInterface();

  // Connect time to host:port over `interface` in whole milliseconds, or none (see LatencyProbe).
  QCoro::Task<std::optional<qint64>> testTCPConnectionLatency(QString host, qint64 port,
                                                              NetworkInterface interface);
  // QUIC handshake time to host:port over `interface`, or none (see LatencyProbe).
  QCoro::Task<std::optional<qint64>> testQUICConnectionLatency(QString host, qint64 port,
                                                               NetworkInterface interface);

  // The first interface of a satisfied path that is wired, Wi-Fi or cellular and whose name does
  // not begin with "utun", "ipsec" or "ppp" (other VPNs' tunnels); the path's order decides.
  static std::optional<NetworkInterface> choosePhysicalInterface(const NetworkPath& path);

 private:
  void applyPath(const NetworkPath& path);

  PhysicalNetwork& network_;
  LatencyProbe& probe_;
  bool monitoring_ = false;
  std::optional<NetworkInterface> interface_;
  bool receivedPath_ = false;

  Q_DISABLE_COPY_MOVE(DirectLatencyNetwork)
};

}  // namespace corvane
