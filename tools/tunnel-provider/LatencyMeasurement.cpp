#include "LatencyMeasurement.h"

#include <QFile>
#include <QSet>
#include <QTcpSocket>
#include <QTimer>

namespace corvane::provider {

namespace {

constexpr const char* kOperation = "physical-latency-v1";
constexpr qsizetype kMaxTargets = 20;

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
    const qint64 port = target.value("port").toInteger();
    if (port <= 0 || port > 65535 || target.value("host").toString().isEmpty()) return false;
    indexes.insert(target.value("index").toInteger());
  }
  return indexes.size() == targets.size();
}

void LatencyMeasurement::start(const QJsonObject& request,
                               std::chrono::milliseconds perTargetTimeout, Done done) {
  const QJsonArray targets = request.value("targets").toArray();
  auto* measurement = new LatencyMeasurement(std::move(done), targets.size());
  for (const QJsonValue& value : targets) {
    const QJsonObject target = value.toObject();
    const qint64 index = target.value("index").toInteger();
    auto* socket = new QTcpSocket(measurement);
    auto* timer = new QTimer(socket);
    auto clock = std::make_shared<QElapsedTimer>();
    timer->setSingleShot(true);
    QObject::connect(socket, &QTcpSocket::connected, measurement,
                     [measurement, socket, timer, clock, index] {
                       timer->stop();
                       measurement->record(index, clock->elapsed(), {});
                       socket->abort();
                     });
    QObject::connect(socket, &QTcpSocket::errorOccurred, measurement,
                     [measurement, socket, timer, index](QAbstractSocket::SocketError) {
                       if (!timer->isActive()) return;
                       timer->stop();
                       measurement->record(index, std::nullopt, QStringLiteral("connect-failed"));
                       socket->abort();
                     });
    QObject::connect(timer, &QTimer::timeout, measurement, [measurement, socket, index] {
      socket->disconnect(measurement);
      socket->abort();
      measurement->record(index, std::nullopt, QStringLiteral("timeout"));
    });
    clock->start();
    timer->start(perTargetTimeout);
    socket->connectToHost(target.value("host").toString(),
                          static_cast<quint16>(target.value("port").toInteger()));
  }
}

LatencyMeasurement::LatencyMeasurement(Done done, qsizetype targets)
    : done_(std::move(done)), remaining_(targets) {}

void LatencyMeasurement::record(qint64 index, std::optional<qint64> milliseconds,
                                const QString& error) {
  QJsonObject result{{"index", index}};
  if (milliseconds) {
    result.insert("milliseconds", *milliseconds);
  } else {
    result.insert("error", error);
  }
  results_.append(result);
  if (--remaining_ > 0) return;
  QJsonObject response{{"operation", kOperation}, {"results", results_}};
  const QString interface = defaultRouteInterface();
  if (!interface.isEmpty()) response.insert("interfaceName", interface);
  done_(response);
  deleteLater();
}

QString defaultRouteInterface() {
  QFile routes(QStringLiteral("/proc/net/route"));
  if (!routes.open(QIODevice::ReadOnly)) return {};
  routes.readLine();  // column titles
  while (!routes.atEnd()) {
    const QList<QByteArray> columns = routes.readLine().simplified().split(' ');
    if (columns.size() > 2 && columns[1] == "00000000") return QString::fromLatin1(columns[0]);
  }
  return {};
}

}  // namespace corvane::provider
