#include "MeasurementQueue.h"

#include <QJsonArray>
#include <limits>
#include <utility>

namespace corvane::provider {

namespace {

int probesOf(const QJsonObject& request) { return int(request.value("targets").toArray().size()); }

}  // namespace

MeasurementQueue::MeasurementQueue(Limits limits) : limits_(limits) {}

MeasurementQueue::~MeasurementQueue() {
  for (const Running& running : std::as_const(running_)) {
    if (running.measurement) running.measurement->cancel();
  }
}

bool MeasurementQueue::submit(const QObject* client, const QJsonObject& request,
                              std::chrono::milliseconds perTargetTimeout, Done done) {
  if (runningFor(client) + waitingFor(client) >= limits_.perClient) {
    done(LatencyMeasurement::unmeasured(request, QStringLiteral("busy")));
    return false;
  }
  waiting_.append(Waiting{client, request, perTargetTimeout, std::move(done)});
  startWaiting();
  return true;
}

void MeasurementQueue::forget(const QObject* client) {
  waiting_.removeIf([client](const Waiting& waiting) { return waiting.client == client; });
  for (auto it = running_.begin(); it != running_.end();) {
    if (it->client != client) {
      ++it;
      continue;
    }
    probesInFlight_ -= it->probes;
    if (it->measurement) it->measurement->cancel();
    it = running_.erase(it);
  }
  startWaiting();
}

void MeasurementQueue::startWaiting() {
  while (!waiting_.isEmpty()) {
    // Next: the oldest request of the client with the fewest running, then the fewest accepted.
    // A client that asks now and then thus goes before one that always asks for more.
    qsizetype next = -1;
    std::pair<int, int> least{std::numeric_limits<int>::max(), 0};
    for (qsizetype i = 0; i < waiting_.size(); ++i) {
      const int running = runningFor(waiting_[i].client);
      const std::pair<int, int> load{running, running + waitingFor(waiting_[i].client)};
      if (load < least) {
        least = load;
        next = i;
      }
    }
    // The next request waits until it fits, so that none waits for ever behind smaller ones. One
    // larger than the whole budget runs alone.
    const int probes = probesOf(waiting_[next].request);
    if (probesInFlight_ > 0 && probesInFlight_ + probes > limits_.probesInFlight) return;
    start(waiting_.takeAt(next));
  }
}

void MeasurementQueue::start(Waiting waiting) {
  const quint64 id = nextId_++;
  const int probes = probesOf(waiting.request);
  probesInFlight_ += probes;
  running_.insert(id, Running{waiting.client, probes, nullptr});
  // A target that fails at once (a refused loopback port) may finish the measurement before
  // start() returns; the entry is then gone already.
  LatencyMeasurement* measurement =
      LatencyMeasurement::start(waiting.request, waiting.perTargetTimeout,
                                [this, id, done = std::move(waiting.done)](
                                    const QJsonObject& response) { finished(id, done, response); });
  const auto entry = running_.find(id);
  if (entry != running_.end()) entry->measurement = measurement;
}

void MeasurementQueue::finished(quint64 id, const Done& done, const QJsonObject& response) {
  const auto entry = running_.constFind(id);
  if (entry == running_.constEnd()) return;
  probesInFlight_ -= entry->probes;
  running_.erase(entry);
  done(response);
  startWaiting();
}

int MeasurementQueue::runningFor(const QObject* client) const {
  int count = 0;
  for (const Running& running : running_) count += running.client == client ? 1 : 0;
  return count;
}

int MeasurementQueue::waitingFor(const QObject* client) const {
  int count = 0;
  for (const Waiting& waiting : waiting_) count += waiting.client == client ? 1 : 0;
  return count;
}

}  // namespace corvane::provider
