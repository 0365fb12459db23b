#pragma once

#include <QCoroTask>
#include <QList>
#include <QPromise>
#include <functional>
#include <memory>
#include <optional>

#include "routes/LatencyMeasurer.h"

namespace corvane::test {

// Stands in for the network. Direct probes hang until the test releases them (or answer at once
// from `directAnswer` when `holdDirectProbes` is off); tunnel batches answer from `tunnelAnswer`
// on the next turn of the event loop. Records everything it was asked.
class FakeLatencyMeasurer final : public LatencyMeasurer {
 public:
  using TunnelAnswer =
      std::function<std::optional<QList<LatencyResult>>(const QList<LatencyTarget>&)>;

  Path path = Path::direct;
  bool holdDirectProbes = true;
  // With holdDirectProbes off: answer without suspending, as a probe that fails at once may.
  bool answerDirectProbesSynchronously = false;
  // The value a direct probe of `route` gives; none when unset.
  std::function<std::optional<qint64>(const VPNRoute&)> directAnswer;
  // Called as each direct probe starts, before it counts as in flight.
  std::function<void(const VPNRoute&)> onDirectStart;
  TunnelAnswer tunnelAnswer;

  int choosePathCalls = 0;
  QList<VPNRoute> directProbes;  // in the order they started
  int directInFlight = 0;
  int maxDirectInFlight = 0;
  QList<QList<LatencyTarget>> tunnelBatches;  // in the order they were sent

  // Completes every probe that hangs right now with `directAnswer` (none when unset), as
  // time-outs would. Probes started by these completions keep hanging. Returns how many ended.
  int releaseHangingProbes();
  int hangingProbes() const { return static_cast<int>(hanging_.size()); }

  QCoro::Task<Path> choosePath() override;
  QCoro::Task<std::optional<qint64>> measureDirect(VPNRoute route) override;
  QCoro::Task<std::optional<QList<LatencyResult>>> measureThroughTunnel(
      QList<LatencyTarget> targets) override;

 private:
  struct HangingProbe {
    VPNRoute route;
    std::shared_ptr<QPromise<std::optional<qint64>>> promise;
  };
  std::optional<qint64> answerFor(const VPNRoute& route) const;

  QList<HangingProbe> hanging_;
};

// Every target of the batch measured at `milliseconds`.
FakeLatencyMeasurer::TunnelAnswer answerEveryTarget(qint64 milliseconds);

}  // namespace corvane::test
