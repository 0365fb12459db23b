/*
 * Writes the configuration request as JSON and converts its answer between JSON and structs in
 * both directions. Decoding runs from the outside in: the response's reader asks for the node and
 * the limits, and the node's reader for the config map and the health. Encoding builds one object
 * per struct, and toJson() serializes just what toJsonObject() returns. Both directions spell
 * their keys by hand, so a key changed in one must be changed in the other for an encoded value to
 * read back.
 */
#include "session/VPNConfigTypes.h"

#include "support/StrictJson.h"
#include "support/StrictJsonReader.h"
#include "support/StrictJsonWriter.h"

namespace corvane {

// Whether an optional field is written depends on the optional, not on its content:
// preferredNodeIDs holding an empty list still sends "preferred_node_ids": [], while an unset one
// leaves the key out. The request has no decode(), so no round trip would reveal a misspelt key.
QJsonObject VPNConfigRequest::toJsonObject() const {
  return StrictJsonWriter()
      .required(QLatin1StringView("device_id"), deviceID)
      .required(QLatin1StringView("selection_mode"), selectionMode)
      .optional(QLatin1StringView("preferred_tier"), preferredTier)
      .optional(QLatin1StringView("preferred_location_key"), preferredLocationKey)
      .optional(QLatin1StringView("preferred_node_id"), preferredNodeID)
      .optional(QLatin1StringView("preferred_node_ids"), preferredNodeIDs)
      .object();
}

QByteArray VPNConfigRequest::toJson() const { return StrictJson::serialize(toJsonObject()); }

VPNConfigNodeHealth VPNConfigNodeHealth::decode(const QJsonValue& value,
                                                const StrictJsonPath& path) {
  const StrictJsonReader reader(value, path);
  // Braced initializers run left to right and designated ones must follow the declaration order,
  // so the fields are read in the order the struct declares them. If a read throws, no half-filled
  // struct gets out.
  return VPNConfigNodeHealth{
      .status = reader.optional<QString>(QLatin1StringView("status")),
      .latencyMS = reader.optional<qint64>(QLatin1StringView("latency_ms")),
      .exitIP = reader.optional<QString>(QLatin1StringView("exit_ip")),
      .countryCode = reader.optional<QString>(QLatin1StringView("country_code")),
      .city = reader.optional<QString>(QLatin1StringView("city")),
      .displayRegion = reader.optional<QString>(QLatin1StringView("display_region")),
      .locationKey = reader.optional<QString>(QLatin1StringView("location_key")),
      .locationName = reader.optional<QString>(QLatin1StringView("location_name")),
      .checkedAt = reader.optional<QString>(QLatin1StringView("checked_at")),
  };
}

// Starts from raw bytes, where decode() needs a value already parsed and the path that names it in
// errors.
VPNConfigNodeHealth VPNConfigNodeHealth::fromJson(const QByteArray& body) {
  return StrictJson::decode<VPNConfigNodeHealth>(body);
}

// Each field is optional, so a key that differs from the one in decode() would raise no error on
// reading back; the field would just come out unset.
QJsonObject VPNConfigNodeHealth::toJsonObject() const {
  return StrictJsonWriter()
      .optional(QLatin1StringView("status"), status)
      .optional(QLatin1StringView("latency_ms"), latencyMS)
      .optional(QLatin1StringView("exit_ip"), exitIP)
      .optional(QLatin1StringView("country_code"), countryCode)
      .optional(QLatin1StringView("city"), city)
      .optional(QLatin1StringView("display_region"), displayRegion)
      .optional(QLatin1StringView("location_key"), locationKey)
      .optional(QLatin1StringView("location_name"), locationName)
      .optional(QLatin1StringView("checked_at"), checkedAt)
      .object();
}

QByteArray VPNConfigNodeHealth::toJson() const { return StrictJson::serialize(toJsonObject()); }

// Only tier and health may be missing. Config values stay JSONValue, so a 64-bit integer inside
// them is not rounded through a double.
VPNConfigNode VPNConfigNode::decode(const QJsonValue& value, const StrictJsonPath& path) {
  const StrictJsonReader reader(value, path);
  return VPNConfigNode{
      .id = reader.required<QString>(QLatin1StringView("id")),
      .name = reader.required<QString>(QLatin1StringView("name")),
      .protocolName = reader.required<QString>(QLatin1StringView("protocol")),
      .host = reader.required<QString>(QLatin1StringView("host")),
      .port = reader.required<qint64>(QLatin1StringView("port")),
      .tier = reader.optional<QString>(QLatin1StringView("tier")),
      .config = reader.required<QMap<QString, JSONValue>>(QLatin1StringView("config")),
      .health = reader.optional<VPNConfigNodeHealth>(QLatin1StringView("health")),
  };
}

VPNConfigNode VPNConfigNode::fromJson(const QByteArray& body) {
  return StrictJson::decode<VPNConfigNode>(body);
}

// An empty config is still written, as {}, because decode() requires the key.
QJsonObject VPNConfigNode::toJsonObject() const {
  return StrictJsonWriter()
      .required(QLatin1StringView("id"), id)
      .required(QLatin1StringView("name"), name)
      .required(QLatin1StringView("protocol"), protocolName)
      .required(QLatin1StringView("host"), host)
      .required(QLatin1StringView("port"), port)
      .optional(QLatin1StringView("tier"), tier)
      .required(QLatin1StringView("config"), config)
      .optional(QLatin1StringView("health"), health)
      .object();
}

QByteArray VPNConfigNode::toJson() const { return StrictJson::serialize(toJsonObject()); }

// Unset and 0 differ: {} leaves freeRemainingMB unset, {"free_remaining_mb": 0} gives 0, so test
// the optional before using the number.
VPNConfigLimits VPNConfigLimits::decode(const QJsonValue& value, const StrictJsonPath& path) {
  const StrictJsonReader reader(value, path);
  return VPNConfigLimits{
      .freeRemainingMB = reader.optional<qint64>(QLatin1StringView("free_remaining_mb")),
  };
}

VPNConfigLimits VPNConfigLimits::fromJson(const QByteArray& body) {
  return StrictJson::decode<VPNConfigLimits>(body);
}

QJsonObject VPNConfigLimits::toJsonObject() const {
  return StrictJsonWriter()
      .optional(QLatin1StringView("free_remaining_mb"), freeRemainingMB)
      .object();
}

QByteArray VPNConfigLimits::toJson() const { return StrictJson::serialize(toJsonObject()); }

// The ok flag is stored, not acted on: an answer with "ok": false must still carry plan and node
// to decode, and the caller has to check the flag.
VPNConfigResponse VPNConfigResponse::decode(const QJsonValue& value, const StrictJsonPath& path) {
  const StrictJsonReader reader(value, path);
  return VPNConfigResponse{
      .ok = reader.required<bool>(QLatin1StringView("ok")),
      .plan = reader.required<QString>(QLatin1StringView("plan")),
      .node = reader.required<VPNConfigNode>(QLatin1StringView("node")),
      .limits = reader.optional<VPNConfigLimits>(QLatin1StringView("limits")),
  };
}

VPNConfigResponse VPNConfigResponse::fromJson(const QByteArray& body) {
  return StrictJson::decode<VPNConfigResponse>(body);
}

QJsonObject VPNConfigResponse::toJsonObject() const {
  return StrictJsonWriter()
      .required(QLatin1StringView("ok"), ok)
      .required(QLatin1StringView("plan"), plan)
      .required(QLatin1StringView("node"), node)
      .optional(QLatin1StringView("limits"), limits)
      .object();
}

QByteArray VPNConfigResponse::toJson() const { return StrictJson::serialize(toJsonObject()); }

}  // namespace corvane
