/*
 * Answers latency probes from values and callbacks that a test sets, and keeps count of what was
 * asked. A direct probe goes one of three ways: it waits on a promise in hanging_ until
 * releaseHangingProbes(), answers without suspending, or answers after a turn of the event loop.
 */
#include "support/FakeLatencyMeasurer.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>

namespace corvane::test {

std::optional<qint64> FakeLatencyMeasurer::answerFor(const VPNRoute& route) const {
  return directAnswer ? directAnswer(route) : std::nullopt;
}

int FakeLatencyMeasurer::releaseHangingProbes() {
  // The list is emptied first because finishing a promise can lead the caller to start another
  // probe, which must join hanging_ and not the list being walked.
  const QList<HangingProbe> ending = std::exchange(hanging_, {});
  for (const HangingProbe& probe : ending) {
    probe.promise->addResult(answerFor(probe.route));
    probe.promise->finish();
  }
  return static_cast<int>(ending.size());
}

QCoro::Task<LatencyMeasurer::Path> FakeLatencyMeasurer::choosePath() {
  ++choosePathCalls;
  co_return path;
}

QCoro::Task<std::optional<qint64>> FakeLatencyMeasurer::measureDirect(VPNRoute route) {
  if (onDirectStart) onDirectStart(route);
  directProbes.append(route);
  ++directInFlight;
  maxDirectInFlight = std::max(maxDirectInFlight, directInFlight);
  std::optional<qint64> value;
  if (holdDirectProbes) {
    auto promise = std::make_shared<QPromise<std::optional<qint64>>>();
    promise->start();
    QFuture<std::optional<qint64>> future = promise->future();
    hanging_.append({route, promise});
    value = co_await future;
  } else if (answerDirectProbesSynchronously) {
    value = answerFor(route);
  } else {
    // A zero timer still suspends, so the caller gets an unfinished task back.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(std::chrono::milliseconds(0));
    co_await timer;
    value = answerFor(route);
  }
  // Reached only after the answer is in, so a held probe counts as in flight until it is released.
  --directInFlight;
  co_return value;
}

QCoro::Task<std::optional<QList<LatencyResult>>> FakeLatencyMeasurer::measureThroughTunnel(
    QList<LatencyTarget> targets) {
  tunnelBatches.append(targets);
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(std::chrono::milliseconds(0));
  co_await timer;
  // Looked up after the suspension, so a tunnelAnswer set just after the call still applies.
  if (!tunnelAnswer) co_return std::nullopt;
  co_return tunnelAnswer(targets);
}

FakeLatencyMeasurer::TunnelAnswer answerEveryTarget(qint64 milliseconds) {
  return [milliseconds](const QList<LatencyTarget>& targets) {
    QList<LatencyResult> results;
    for (const LatencyTarget& target : targets) results.append({target.index, milliseconds});
    return std::optional<QList<LatencyResult>>(results);
  };
}

}  // namespace corvane::test
