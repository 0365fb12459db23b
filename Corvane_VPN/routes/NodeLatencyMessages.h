#pragma once

// The latency messages exchanged with the tunnel provider: a request for up to 20 nodes and the
// provider's answer. Keys are the field names (lower camel case); optional fields are left out
// when they hold no value and read as none when missing or null.

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

#include "support/StrictJsonPath.h"

namespace corvane {

// The operation every latency request and answer names.
inline constexpr char kPhysicalLatencyOperation[] = "physical-latency-v1";

// One node to measure.
struct NodeLatencyTarget {
  qint64 index = 0;   // "index": the caller's number for the target, echoed in its result
  QString host;       // "host": name or address literal
  quint16 port = 0;   // "port"
  bool quic = false;  // "quic": measure a QUIC handshake instead of a TCP connect

  static NodeLatencyTarget decode(const QJsonValue& value, const StrictJsonPath& path);
  QJsonObject toJsonObject() const;
  friend bool operator==(const NodeLatencyTarget&, const NodeLatencyTarget&) = default;
};

struct NodeLatencyRequest {
  QString operation;                 // "operation"
  QList<NodeLatencyTarget> targets;  // "targets"

  // The request may be sent: the operation is "physical-latency-v1"; 1 to 20 targets; no index
  // twice; every port non-zero and every host 1 to 253 bytes of UTF-8.
  bool isValid() const;

  static NodeLatencyRequest decode(const QJsonValue& value, const StrictJsonPath& path);
  static NodeLatencyRequest fromJson(const QByteArray& body);
  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const NodeLatencyRequest&, const NodeLatencyRequest&) = default;
};

// The answer for one target.
struct NodeLatencyResult {
  qint64 index = 0;                    // "index"
  std::optional<qint64> milliseconds;  // "milliseconds": none when not measured
  std::optional<QString> error;        // "error": the provider's reason, passed on unread

  static NodeLatencyResult decode(const QJsonValue& value, const StrictJsonPath& path);
  QJsonObject toJsonObject() const;
  friend bool operator==(const NodeLatencyResult&, const NodeLatencyResult&) = default;
};

struct NodeLatencyResponse {
  QString operation;                     // "operation"
  std::optional<QString> interfaceName;  // "interfaceName": for the log only
  QList<NodeLatencyResult> results;      // "results", in the provider's order

  static NodeLatencyResponse decode(const QJsonValue& value, const StrictJsonPath& path);
  static NodeLatencyResponse fromJson(const QByteArray& body);
  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const NodeLatencyResponse&, const NodeLatencyResponse&) = default;
};

}  // namespace corvane
