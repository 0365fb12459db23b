#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

#include "routes/VPNRoute.h"

namespace corvane {

// One route to be measured through the tunnel, named by its position in the speed test's list.
struct LatencyTarget {
  qint64 index = 0;
  QString host;
  quint16 port = 0;
  bool quic = false;

  bool operator==(const LatencyTarget&) const = default;
};

// The measured connect time of one target; no value when it failed or timed out.
struct LatencyResult {
  qint64 index = 0;
  std::optional<qint64> milliseconds;

  bool operator==(const LatencyResult&) const = default;
};

// How the speed test measures connect times. None of the operations fails: every failure shows
// as a missing value.
class LatencyMeasurer {
 public:
  enum class Path {
    tunnel,       // the tunnel is connected: its provider measures, in batches
    direct,       // this process probes over the physical network interface
    unavailable,  // neither a connected tunnel nor a physical interface
  };

  virtual ~LatencyMeasurer() = default;

  // Decides the path of the coming measurements: the tunnel when it is connected, else the
  // physical interface when there is one. Later direct measurements use the interface found here.
  virtual QCoro::Task<Path> choosePath() = 0;

  // The connect time of one route over the physical interface, over QUIC when the route uses it,
  // else TCP. No value on failure or time-out.
  virtual QCoro::Task<std::optional<qint64>> measureDirect(VPNRoute route) = 0;

  // One batch (at most 20 targets) measured by the tunnel's provider. No value when no valid
  // answer came (time-out, failed send, rejected answer); otherwise one result for every target.
  virtual QCoro::Task<std::optional<QList<LatencyResult>>> measureThroughTunnel(
      QList<LatencyTarget> targets) = 0;
};

}  // namespace corvane
