#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QtGlobal>
#include <chrono>

#include "LatencyMeasurement.h"

namespace corvane::provider {

// Runs the clients' latency measurements within a budget of open probe sockets, so that no
// client can make the provider run out of files and every client is answered in turn.
//
// A client has at most `perClient` requests accepted (running or waiting); a request beyond that
// is answered at once, every target with the error "busy". Accepted requests run while the
// probes in flight stay within `probesInFlight`; the others wait, and the next to run is the
// oldest request of a client with the fewest running (then the fewest accepted), so that a client
// asking now and then is not held behind one that asks without pause.
class MeasurementQueue final {
  Q_DISABLE_COPY_MOVE(MeasurementQueue)

 public:
  struct Limits {
    int perClient = 2;
    int probesInFlight = 64;
  };
  using Done = LatencyMeasurement::Done;

  explicit MeasurementQueue(Limits limits);
  ~MeasurementQueue();

  // Measures `request` (it has passed LatencyMeasurement::isValidRequest) for `client` and calls
  // `done` with the response. False when the request is refused: `done` has then been called.
  bool submit(const QObject* client, const QJsonObject& request,
              std::chrono::milliseconds perTargetTimeout, Done done);

  // Ends the client's running measurements, closing their sockets, and drops its waiting
  // requests; their `done` is not called.
  void forget(const QObject* client);

 private:
  struct Waiting {
    const QObject* client;
    QJsonObject request;
    std::chrono::milliseconds perTargetTimeout;
    Done done;
  };
  struct Running {
    const QObject* client;
    int probes;
    QPointer<LatencyMeasurement> measurement;  // null until start() has returned it
  };

  void startWaiting();
  void start(Waiting waiting);
  void finished(quint64 id, const Done& done, const QJsonObject& response);
  int runningFor(const QObject* client) const;
  int waitingFor(const QObject* client) const;

  Limits limits_;
  QList<Waiting> waiting_;  // oldest first
  QHash<quint64, Running> running_;
  quint64 nextId_ = 0;
  int probesInFlight_ = 0;
};

}  // namespace corvane::provider
