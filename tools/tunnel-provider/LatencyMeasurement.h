#pragma once

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>

namespace corvane::provider {

// Answers one "physical-latency-v1" request by timing a real TCP connect to every target at once.
// Deletes itself after it has called `done` with the response object.
class LatencyMeasurement final : public QObject {
  Q_OBJECT

 public:
  using Done = std::function<void(const QJsonObject& response)>;

  // Starts measuring. `request` must already have passed `isValidRequest`.
  static void start(const QJsonObject& request, std::chrono::milliseconds perTargetTimeout,
                    Done done);

  // Whether `request` is a well-formed latency request of 1 to 20 targets with distinct indexes.
  static bool isValidRequest(const QJsonObject& request);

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
