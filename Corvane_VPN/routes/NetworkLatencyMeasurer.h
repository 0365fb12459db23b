#pragma once

#include <memory>
#include <optional>

#include "platform/PhysicalNetwork.h"
#include "routes/LatencyMeasurer.h"
#include "routes/TunnelLatencyClient.h"

namespace corvane {

class DirectLatencyNetwork;

// The speed test's measurements over the real network: through the provider of the connected
// tunnel when there is one, else with this process's own probes over the physical interface.
class NetworkLatencyMeasurer final : public LatencyMeasurer {
 public:
  NetworkLatencyMeasurer(TunnelLatencyClient::Locator& tunnels, DirectLatencyNetwork& direct);
  Q_DISABLE_COPY_MOVE(NetworkLatencyMeasurer)

  QCoro::Task<Path> choosePath() override;
  QCoro::Task<std::optional<qint64>> measureDirect(VPNRoute route) override;
  QCoro::Task<std::optional<QList<LatencyResult>>> measureThroughTunnel(
      QList<LatencyTarget> targets) override;

 private:
  TunnelLatencyClient::Locator& tunnels_;
  DirectLatencyNetwork& direct_;
  // What the last choosePath() found; one speed test runs at a time.
  std::optional<TunnelLatencyClient> client_;
  std::optional<NetworkInterface> interface_;
  // Expires with this object, for the waits that may outlast it.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace corvane
