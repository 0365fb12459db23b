#pragma once

// The VPN configuration call: POST "/v1/vpn/config". The node's protocol settings arrive as
// free-form JSON (JSONValue) that the tunnel configuration copies into its document.

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

#include "session/JSONValue.h"
#include "support/StrictJsonPath.h"

namespace corvane {

// Encoded only. Automatic selection: "device_id", "selection_mode": "auto" and
// "preferred_node_ids" (also when empty). A chosen route: "device_id", "selection_mode":
// "location", "preferred_tier" and, when the route has one, "preferred_location_key".
struct VPNConfigRequest {
  QString deviceID;                                // "device_id"
  QString selectionMode;                           // "selection_mode"; "auto" or "location"
  std::optional<QString> preferredTier;            // "preferred_tier"
  std::optional<QString> preferredLocationKey;     // "preferred_location_key"
  std::optional<QString> preferredNodeID;          // "preferred_node_id"; never set by the client
  std::optional<QList<QString>> preferredNodeIDs;  // "preferred_node_ids"; written even when empty

  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const VPNConfigRequest&, const VPNConfigRequest&) = default;
};

// Every field optional.
struct VPNConfigNodeHealth {
  std::optional<QString> status;         // "status"
  std::optional<qint64> latencyMS;       // "latency_ms"
  std::optional<QString> exitIP;         // "exit_ip"
  std::optional<QString> countryCode;    // "country_code"
  std::optional<QString> city;           // "city"
  std::optional<QString> displayRegion;  // "display_region"
  std::optional<QString> locationKey;    // "location_key"
  std::optional<QString> locationName;   // "location_name"
  std::optional<QString> checkedAt;      // "checked_at", ISO 8601 text as received

  static VPNConfigNodeHealth decode(const QJsonValue& value, const StrictJsonPath& path);
  static VPNConfigNodeHealth fromJson(const QByteArray& body);
  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const VPNConfigNodeHealth&, const VPNConfigNodeHealth&) = default;
};

struct VPNConfigNode {
  QString id;                                 // "id"
  QString name;                               // "name"
  QString protocolName;                       // "protocol"
  QString host;                               // "host"
  qint64 port = 0;                            // "port"
  std::optional<QString> tier;                // "tier"
  QMap<QString, JSONValue> config;            // "config": a JSON object, {} allowed, null not
  std::optional<VPNConfigNodeHealth> health;  // "health"

  static VPNConfigNode decode(const QJsonValue& value, const StrictJsonPath& path);
  static VPNConfigNode fromJson(const QByteArray& body);
  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const VPNConfigNode&, const VPNConfigNode&) = default;
};

struct VPNConfigLimits {
  std::optional<qint64> freeRemainingMB;  // "free_remaining_mb"

  static VPNConfigLimits decode(const QJsonValue& value, const StrictJsonPath& path);
  static VPNConfigLimits fromJson(const QByteArray& body);
  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const VPNConfigLimits&, const VPNConfigLimits&) = default;
};

struct VPNConfigResponse {
  bool ok = false;                        // "ok"
  QString plan;                           // "plan"
  VPNConfigNode node;                     // "node"
  std::optional<VPNConfigLimits> limits;  // "limits"

  static VPNConfigResponse decode(const QJsonValue& value, const StrictJsonPath& path);
  static VPNConfigResponse fromJson(const QByteArray& body);
  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const VPNConfigResponse&, const VPNConfigResponse&) = default;
};

}  // namespace corvane
