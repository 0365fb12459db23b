/*
 * Measures route latency either through a connected tunnel's client or with direct probes,
 * depending on what choosePath() stored. A call to choosePath() must finish first: it leaves at
 * most one of client_ and interface_ set, and the method belonging to the empty one returns no
 * value.
 */
#include "routes/NetworkLatencyMeasurer.h"

#include "routes/DirectLatencyNetwork.h"

namespace corvane {

NetworkLatencyMeasurer::NetworkLatencyMeasurer(TunnelLatencyClient::Locator& tunnels,
                                               DirectLatencyNetwork& direct)
    : tunnels_(tunnels), direct_(direct) {}

QCoro::Task<LatencyMeasurer::Path> NetworkLatencyMeasurer::choosePath() {
  // The waits below can outlast this object (a speed test running while the app quits); what
  // they found is then dropped instead of being written into freed memory.
  const std::weak_ptr<const bool> alive = alive_;
  // Both are cleared before the first wait, so a measurement started meanwhile finds neither
  // instead of an outdated choice.
  client_.reset();
  interface_.reset();
  std::optional<TunnelLatencyClient> client = co_await tunnels_.current();
  if (alive.expired()) co_return Path::unavailable;
  client_ = std::move(client);
  // interface_ stays empty on this branch, so measureDirect() gives no value while the tunnel is
  // the chosen path.
  if (client_) co_return Path::tunnel;
  std::optional<NetworkInterface> physical = co_await direct_.physicalInterface();
  if (alive.expired()) co_return Path::unavailable;
  interface_ = std::move(physical);
  co_return interface_ ? Path::direct : Path::unavailable;
}

QCoro::Task<std::optional<qint64>> NetworkLatencyMeasurer::measureDirect(VPNRoute route) {
  if (!interface_) co_return std::nullopt;
  const NetworkInterface via = *interface_;
  if (route.usesQUIC()) {
    co_return co_await direct_.testQUICConnectionLatency(route.host, route.port, via);
  }
  co_return co_await direct_.testTCPConnectionLatency(route.host, route.port, via);
}

QCoro::Task<std::optional<QList<LatencyResult>>> NetworkLatencyMeasurer::measureThroughTunnel(
    QList<LatencyTarget> targets) {
  if (!client_) co_return std::nullopt;
  QList<NodeLatencyTarget> request;
  request.reserve(targets.size());
  for (const LatencyTarget& target : targets) {
    // The braces fill NodeLatencyTarget by position, so the order of its fields matters here.
    request.append({target.index, target.host, target.port, target.quic});
  }
  // measure() runs on this copy, which lives in the coroutine until the answer comes, even if
  // choosePath() resets client_ meanwhile. No member is used after the wait, so alive_ need not be
  // checked.
  const TunnelLatencyClient client = *client_;
  const std::optional<NodeLatencyResponse> response = co_await client.measure(std::move(request));
  if (!response) co_return std::nullopt;
  QList<LatencyResult> results;
  results.reserve(response->results.size());
  // Results keep the order of the answer and are matched to targets by index; the error text is
  // dropped.
  for (const NodeLatencyResult& result : response->results) {
    results.append({result.index, result.milliseconds});
  }
  co_return results;
}

}  // namespace corvane
