/*
 * Converts latency requests and answers between structs and JSON, and checks whether a request
 * keeps its limits. On the way out, toJson() serializes what toJsonObject() builds; on the way in,
 * decode() reads each field through a StrictJsonReader at a path that error reports can name.
 * Decoding and validation are separate steps: a request with 21 targets can be decoded, and only
 * isValid() turns it down.
 */
#include "routes/NodeLatencyMessages.h"

#include <QSet>

#include "support/StrictJson.h"
#include "support/StrictJsonError.h"
#include "support/StrictJsonReader.h"
#include "support/StrictJsonWriter.h"

namespace corvane {

namespace {

constexpr qsizetype kMaxTargets = 20;
constexpr qsizetype kMaxHostBytes = 253;
constexpr qint64 kMaxPort = 65535;

}  // namespace

NodeLatencyTarget NodeLatencyTarget::decode(const QJsonValue& value, const StrictJsonPath& path) {
  const StrictJsonReader reader(value, path);
  const qint64 port = reader.required<qint64>(QLatin1StringView("port"));
  // The port is read as 64 bits and checked before it is narrowed; otherwise 65537 would silently
  // become port 1. Port 0 passes here and is refused by isValid().
  if (port < 0 || port > kMaxPort) {
    throw StrictJsonError(path.key(QStringLiteral("port")),
                          QStringLiteral("not an unsigned 16-bit integer"));
  }
  return NodeLatencyTarget{
      .index = reader.required<qint64>(QLatin1StringView("index")),
      .host = reader.required<QString>(QLatin1StringView("host")),
      .port = static_cast<quint16>(port),
      .quic = reader.required<bool>(QLatin1StringView("quic")),
  };
}

// The keys here and in decode() must stay identical; one renamed on a single side would make
// written messages unreadable to the other.
QJsonObject NodeLatencyTarget::toJsonObject() const {
  return StrictJsonWriter()
      .required(QLatin1StringView("index"), index)
      .required(QLatin1StringView("host"), host)
      .required(QLatin1StringView("port"), static_cast<qint64>(port))
      .required(QLatin1StringView("quic"), quic)
      .object();
}

bool NodeLatencyRequest::isValid() const {
  if (operation != QLatin1StringView(kPhysicalLatencyOperation)) return false;
  if (targets.isEmpty() || targets.size() > kMaxTargets) return false;
  // An answer refers to its target by index alone, so two targets sharing one could not be told
  // apart. Indexes need not be consecutive or sorted: 7, 3, 12 passes.
  QSet<qint64> indexes;
  for (const NodeLatencyTarget& target : targets) {
    if (indexes.contains(target.index)) return false;
    indexes.insert(target.index);
  }
  for (const NodeLatencyTarget& target : targets) {
    // The limit counts encoded bytes, not characters: 127 times "é" is 254 bytes and is refused,
    // although it is only 127 characters long.
    const qsizetype hostBytes = target.host.toUtf8().size();
    if (target.port == 0 || hostBytes == 0 || hostBytes > kMaxHostBytes) return false;
  }
  return true;
}

NodeLatencyRequest NodeLatencyRequest::decode(const QJsonValue& value, const StrictJsonPath& path) {
  const StrictJsonReader reader(value, path);
  return NodeLatencyRequest{
      .operation = reader.required<QString>(QLatin1StringView("operation")),
      .targets = reader.required<QList<NodeLatencyTarget>>(QLatin1StringView("targets")),
  };
}

// A request returned from here has not been through isValid(); a caller that depends on the limits
// has to call it.
NodeLatencyRequest NodeLatencyRequest::fromJson(const QByteArray& body) {
  return StrictJson::decode<NodeLatencyRequest>(body);
}

QJsonObject NodeLatencyRequest::toJsonObject() const {
  return StrictJsonWriter()
      .required(QLatin1StringView("operation"), operation)
      .required(QLatin1StringView("targets"), targets)
      .object();
}

QByteArray NodeLatencyRequest::toJson() const { return StrictJson::serialize(toJsonObject()); }

// milliseconds and error are read independently, so a result may carry both or neither. A missing
// time stays distinct from a measured 0.
NodeLatencyResult NodeLatencyResult::decode(const QJsonValue& value, const StrictJsonPath& path) {
  const StrictJsonReader reader(value, path);
  return NodeLatencyResult{
      .index = reader.required<qint64>(QLatin1StringView("index")),
      .milliseconds = reader.optional<qint64>(QLatin1StringView("milliseconds")),
      .error = reader.optional<QString>(QLatin1StringView("error")),
  };
}

QJsonObject NodeLatencyResult::toJsonObject() const {
  return StrictJsonWriter()
      .required(QLatin1StringView("index"), index)
      .optional(QLatin1StringView("milliseconds"), milliseconds)
      .optional(QLatin1StringView("error"), error)
      .object();
}

// Comparing the operation name, or the result indexes with those of the request, is left to the
// caller.
NodeLatencyResponse NodeLatencyResponse::decode(const QJsonValue& value,
                                                const StrictJsonPath& path) {
  const StrictJsonReader reader(value, path);
  return NodeLatencyResponse{
      .operation = reader.required<QString>(QLatin1StringView("operation")),
      .interfaceName = reader.optional<QString>(QLatin1StringView("interfaceName")),
      .results = reader.required<QList<NodeLatencyResult>>(QLatin1StringView("results")),
  };
}

NodeLatencyResponse NodeLatencyResponse::fromJson(const QByteArray& body) {
  return StrictJson::decode<NodeLatencyResponse>(body);
}

// results is written even when the list is empty, because decode() reads it as a required field.
QJsonObject NodeLatencyResponse::toJsonObject() const {
  return StrictJsonWriter()
      .required(QLatin1StringView("operation"), operation)
      .optional(QLatin1StringView("interfaceName"), interfaceName)
      .required(QLatin1StringView("results"), results)
      .object();
}

QByteArray NodeLatencyResponse::toJson() const { return StrictJson::serialize(toJsonObject()); }

}  // namespace corvane
