/*
 * Checks a latency request, then gives each target a socket and a timer whose outcomes (connected,
 * failed, timed out) all meet in record(). That method counts down and sends the answer after the
 * last one, so results stand in the order they finished and are matched to targets by index. The
 * measurement owns the sockets and each socket its timer, so deleting it frees them all. An empty
 * `done_` marks a measurement that has finished or been cancelled.
 */
#include "LatencyMeasurement.h"

#include <QFile>
#include <QSet>
#include <QTcpSocket>
#include <QTimer>
#include <utility>

namespace corvane::provider {

namespace {

constexpr const char* kOperation = "physical-latency-v1";
// Bounds the sockets one request opens, as all its targets are probed at once.
constexpr qsizetype kMaxTargets = 20;

QJsonObject response(const QJsonArray& results) {
  return QJsonObject{{"operation", kOperation}, {"results", results}};
}

}  // namespace

bool LatencyMeasurement::isValidRequest(const QJsonObject& request) {
  if (request.value("operation").toString() != QLatin1String(kOperation)) return false;
  const QJsonArray targets = request.value("targets").toArray();
  if (targets.isEmpty() || targets.size() > kMaxTargets) return false;
  QSet<qint64> indexes;
  for (const QJsonValue& value : targets) {
    const QJsonObject target = value.toObject();
    if (!target.value("index").isDouble() || !target.value("host").isString() ||
        !target.value("port").isDouble()) {
      return false;
    }
    // toInteger() gives 0 for a number that isn't whole, so port 443.5 is refused as 0. The 64-bit
    // value is checked before start() narrows it to 16 bits.
    const qint64 port = target.value("port").toInteger();
    if (port <= 0 || port > 65535 || target.value("host").toString().isEmpty()) return false;
    indexes.insert(target.value("index").toInteger());
  }
  // The set drops duplicates: indexes 1, 2, 2 leave two entries for three targets, and the request
  // is refused.
  return indexes.size() == targets.size();
}

QJsonObject LatencyMeasurement::unmeasured(const QJsonObject& request, const QString& error) {
  QJsonArray results;
  for (const QJsonValue& target : request.value("targets").toArray()) {
    results.append(
        QJsonObject{{"index", target.toObject().value("index").toInteger()}, {"error", error}});
  }
  return response(results);
}

LatencyMeasurement* LatencyMeasurement::start(const QJsonObject& request,
                                              std::chrono::milliseconds perTargetTimeout,
                                              Done done) {
  const QJsonArray targets = request.value("targets").toArray();
  // The full count is set before any socket connects, so a target that fails at once can't end the
  // measurement while others are still to be started.
  auto* measurement = new LatencyMeasurement(std::move(done), targets.size());
  for (const QJsonValue& value : targets) {
    const QJsonObject target = value.toObject();
    const qint64 index = target.value("index").toInteger();
    auto* socket = new QTcpSocket(measurement);
    auto* timer = new QTimer(socket);
    auto clock = std::make_shared<QElapsedTimer>();
    timer->setSingleShot(true);
    // Each socket is closed before its result is recorded: the last result may let the next
    // measurement open its sockets.
    QObject::connect(socket, &QTcpSocket::connected, measurement,
                     [measurement, socket, timer, clock, index] {
                       timer->stop();
                       const qint64 elapsed = clock->elapsed();
                       socket->abort();
                       measurement->record(index, elapsed, {});
                     });
    QObject::connect(socket, &QTcpSocket::errorOccurred, measurement,
                     [measurement, socket, timer, index](QAbstractSocket::SocketError) {
                       // The timer doubles as the mark of an undecided target: once it is stopped,
                       // a further error is ignored and the target is counted only once.
                       if (!timer->isActive()) return;
                       timer->stop();
                       socket->abort();
                       measurement->record(index, std::nullopt, QStringLiteral("connect-failed"));
                     });
    QObject::connect(timer, &QTimer::timeout, measurement, [measurement, socket, index] {
      // Disconnected first, so that abort() can't lead to a second result for this target.
      socket->disconnect(measurement);
      socket->abort();
      measurement->record(index, std::nullopt, QStringLiteral("timeout"));
    });
    // Both start before connectToHost(), so a host name lookup counts towards the time. An error
    // raised inside that call also needs the timer active, or the handler would drop it and the
    // count would never reach zero.
    clock->start();
    timer->start(perTargetTimeout);
    socket->connectToHost(target.value("host").toString(),
                          static_cast<quint16>(target.value("port").toInteger()));
  }
  return measurement;
}

void LatencyMeasurement::cancel() {
  // Emptied first, so that record() ignores whatever still arrives before the deferred deletion.
  done_ = nullptr;
  for (QTcpSocket* socket : findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly)) {
    socket->disconnect(this);
    for (QTimer* timer : socket->findChildren<QTimer*>()) timer->stop();
    socket->abort();
  }
  deleteLater();
}

LatencyMeasurement::LatencyMeasurement(Done done, qsizetype targets)
    : done_(std::move(done)), remaining_(targets) {}

void LatencyMeasurement::record(qint64 index, std::optional<qint64> milliseconds,
                                const QString& error) {
  if (!done_) return;
  QJsonObject result{{"index", index}};
  // Tests for presence and not for zero: a connect in under a millisecond is a valid 0.
  if (milliseconds) {
    result.insert("milliseconds", *milliseconds);
  } else {
    result.insert("error", error);
  }
  results_.append(result);
  if (--remaining_ > 0) return;
  QJsonObject answer = response(results_);
  const QString interface = defaultRouteInterface();
  if (!interface.isEmpty()) answer.insert("interfaceName", interface);
  // `done_` is emptied before the call, so a callback that comes back to this object finds it
  // finished; deleteLater() keeps the object alive until control is back in the event loop.
  const Done done = std::exchange(done_, nullptr);
  deleteLater();
  done(answer);
}

QString defaultRouteInterface() {
  QFile routes(QStringLiteral("/proc/net/route"));
  if (!routes.open(QIODevice::ReadOnly)) return {};
  routes.readLine();  // column titles
  while (!routes.atEnd()) {
    const QList<QByteArray> columns = routes.readLine().simplified().split(' ');
    // The second column is the destination in hex, all zeros for the default route. The first such
    // line wins; metrics are not compared.
    if (columns.size() > 2 && columns[1] == "00000000") return QString::fromLatin1(columns[0]);
  }
  return {};
}

}  // namespace corvane::provider
