#pragma once

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>

namespace corvane::provider {

// Answers one "physical-latency-v1" request by timing a real TCP connect to every target at once:
// one socket per target, each closed as soon as its target has answered or its time is up.
// Deletes itself after it has called `done` with the response object.
class LatencyMeasurement final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(LatencyMeasurement)

 public:
  using Done = std::function<void(const QJsonObject& response)>;

  // Starts measuring. `request` must already have passed `isValidRequest`.
  static LatencyMeasurement* start(const QJsonObject& request,
                                   std::chrono::milliseconds perTargetTimeout, Done done);

  // Whether `request` is a well-formed latency request of 1 to 20 targets with distinct indexes.
  static bool isValidRequest(const QJsonObject& request);

  // The response to a valid `request` that is not measured: every target with `error`.
  static QJsonObject unmeasured(const QJsonObject& request, const QString& error);

  // Closes every socket at once; `done` is not called. The object deletes itself later.
  void cancel();

 private:
  LatencyMeasurement(Done done, qsizetype targets);
  void record(qint64 index, std::optional<qint64> milliseconds, const QString& error);

  Done done_;
  qsizetype remaining_;
  QJsonArray results_;
};

// The name of the interface that carries the default IPv4 route, or empty when none does.
QString defaultRouteInterface();

}  // namespace corvane::provider
