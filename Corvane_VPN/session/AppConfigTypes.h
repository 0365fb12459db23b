#pragma once

// The plan catalogue (GET "/v1/plans") and the node list (GET "/v1/nodes"). Both are decoded from
// the backend and encoded to, and read back from, the preference caches.

#include <QByteArray>
#include <QHashFunctions>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

#include "support/StrictJsonPath.h"

namespace corvane {

struct AppFreeConfig {
  qint64 quotaMB = 0;  // "quota_mb"

  static AppFreeConfig decode(const QJsonValue& value, const StrictJsonPath& path);
  static AppFreeConfig fromJson(const QByteArray& body);
  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const AppFreeConfig&, const AppFreeConfig&) = default;
};

struct AppFeatures {
  bool authEnabled = false;  // "auth_enabled"
  bool iapEnabled = false;   // "iap_enabled"

  static AppFeatures decode(const QJsonValue& value, const StrictJsonPath& path);
  static AppFeatures fromJson(const QByteArray& body);
  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const AppFeatures&, const AppFeatures&) = default;
};

// One plan of the catalogue; identified in lists by its code. Equal (and hashed alike) when all
// nine fields are equal.
struct AppPlan {
  QString code;                          // "code"; "free" is the free plan
  QString name;                          // "name"
  QString tier;                          // "tier"; "free" or a paid tier
  qint64 priceCents = 0;                 // "price_cents"
  QString currency;                      // "currency"
  std::optional<qint64> durationDays;    // "duration_days"
  std::optional<qint64> trafficLimitMB;  // "traffic_limit_mb"; no value means no limit
  qint64 deviceLimit = 0;                // "device_limit"
  qint64 concurrentLimit = 0;            // "concurrent_limit"

  const QString& id() const { return code; }

  static AppPlan decode(const QJsonValue& value, const StrictJsonPath& path);
  static AppPlan fromJson(const QByteArray& body);
  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const AppPlan&, const AppPlan&) = default;
};
size_t qHash(const AppPlan& plan, size_t seed = 0) noexcept;

struct PlansConfigResponse {
  bool ok = false;       // "ok"
  QString version;       // "version"
  AppFreeConfig free;    // "free"
  QList<AppPlan> plans;  // "plans", in the backend's order
  AppFeatures features;  // "features"

  static PlansConfigResponse decode(const QJsonValue& value, const StrictJsonPath& path);
  static PlansConfigResponse fromJson(const QByteArray& body);
  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const PlansConfigResponse&, const PlansConfigResponse&) = default;
};

// Equal (and hashed alike) when all six fields are equal.
struct AppLocation {
  QString locationKey;       // "location_key"
  QString countryCode;       // "country_code"
  QString countryName;       // "country_name"
  QString locationName;      // "location_name"
  bool freeVisible = false;  // "free_visible"
  bool proVisible = false;   // "pro_visible"

  static AppLocation decode(const QJsonValue& value, const StrictJsonPath& path);
  static AppLocation fromJson(const QByteArray& body);
  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const AppLocation&, const AppLocation&) = default;
};
size_t qHash(const AppLocation& location, size_t seed = 0) noexcept;

// One VPN server. Two fields break the key pattern: `protocolName` is "protocol" and
// `displayNameFromAPI` is "display_name".
struct AppNode {
  QString id;                                 // "id"
  QString name;                               // "name"
  QString protocolName;                       // "protocol"
  QString host;                               // "host"
  qint64 port = 0;                            // "port"; any 64-bit value decodes
  QString tier;                               // "tier"; "free" or "pro"
  std::optional<double> remainingGB;          // "remaining_gb"
  std::optional<QString> healthStatus;        // "health_status"
  std::optional<qint64> latencyMS;            // "latency_ms"
  std::optional<QString> countryCode;         // "country_code"
  std::optional<QString> countryName;         // "country_name"
  std::optional<QString> city;                // "city"
  std::optional<QString> displayRegion;       // "display_region"
  std::optional<QString> displayNameFromAPI;  // "display_name"
  std::optional<QString> checkedAt;           // "checked_at", ISO 8601 text as received
  std::optional<QString> locationKey;         // "location_key"
  std::optional<QString> locationName;        // "location_name"
  std::optional<QString> routeGroupKey;       // "route_group_key"

  static AppNode decode(const QJsonValue& value, const StrictJsonPath& path);
  static AppNode fromJson(const QByteArray& body);
  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const AppNode&, const AppNode&) = default;
};

struct NodesConfigResponse {
  bool ok = false;                              // "ok"
  std::optional<QList<AppLocation>> locations;  // "locations"; no value and [] both mean none
  QList<AppNode> nodes;                         // "nodes", in the backend's order

  static NodesConfigResponse decode(const QJsonValue& value, const StrictJsonPath& path);
  static NodesConfigResponse fromJson(const QByteArray& body);
  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const NodesConfigResponse&, const NodesConfigResponse&) = default;
};

}  // namespace corvane
