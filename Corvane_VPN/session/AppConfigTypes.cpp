/*
 * Maps the plan catalogue and the node list between JSON and plain structs. Each type carries the
 * same four functions: fromJson hands the bytes to StrictJson, decode builds the struct from one
 * JSON value, toJsonObject lists the same keys for writing, and toJson serializes that object. The
 * two response types sit on top and use the smaller types for their fields. A key has to be
 * spelled alike, and be required or optional alike, in decode and toJsonObject, or what one side
 * writes no longer fits what the other reads.
 */
#include "session/AppConfigTypes.h"

#include "support/StrictJson.h"
#include "support/StrictJsonReader.h"
#include "support/StrictJsonWriter.h"

namespace corvane {

// Takes a value that is already parsed, so the type can stand alone or inside another, as under
// the "free" key of PlansConfigResponse.
AppFreeConfig AppFreeConfig::decode(const QJsonValue& value, const StrictJsonPath& path) {
  const StrictJsonReader reader(value, path);
  // Designated initializers must follow the order of the struct's declaration; C++20 rejects any
  // other. They are also evaluated in that order, so the keys are read from top to bottom.
  return AppFreeConfig{
      .quotaMB = reader.required<qint64>(QLatin1StringView("quota_mb")),
  };
}

AppFreeConfig AppFreeConfig::fromJson(const QByteArray& body) {
  return StrictJson::decode<AppFreeConfig>(body);
}

QJsonObject AppFreeConfig::toJsonObject() const {
  return StrictJsonWriter().required(QLatin1StringView("quota_mb"), quotaMB).object();
}

// Built on toJsonObject, so a key added there reaches the byte form with no change here.
QByteArray AppFreeConfig::toJson() const { return StrictJson::serialize(toJsonObject()); }

AppFeatures AppFeatures::decode(const QJsonValue& value, const StrictJsonPath& path) {
  const StrictJsonReader reader(value, path);
  // Both members are set explicitly, so the false defaults of the struct apply to a
  // default-constructed AppFeatures and do not stand in for a key here.
  return AppFeatures{
      .authEnabled = reader.required<bool>(QLatin1StringView("auth_enabled")),
      .iapEnabled = reader.required<bool>(QLatin1StringView("iap_enabled")),
  };
}

AppFeatures AppFeatures::fromJson(const QByteArray& body) {
  return StrictJson::decode<AppFeatures>(body);
}

// A new switch needs a line here and one in decode. The code still compiles without them, and the
// value is then lost on the way through the cache.
QJsonObject AppFeatures::toJsonObject() const {
  return StrictJsonWriter()
      .required(QLatin1StringView("auth_enabled"), authEnabled)
      .required(QLatin1StringView("iap_enabled"), iapEnabled)
      .object();
}

QByteArray AppFeatures::toJson() const { return StrictJson::serialize(toJsonObject()); }

// Seven fields are required and two optional. The optionals keep "no value" apart from 0: a plan
// without a traffic limit and a plan limited to 0 MB are opposites.
AppPlan AppPlan::decode(const QJsonValue& value, const StrictJsonPath& path) {
  const StrictJsonReader reader(value, path);
  return AppPlan{
      .code = reader.required<QString>(QLatin1StringView("code")),
      .name = reader.required<QString>(QLatin1StringView("name")),
      .tier = reader.required<QString>(QLatin1StringView("tier")),
      .priceCents = reader.required<qint64>(QLatin1StringView("price_cents")),
      .currency = reader.required<QString>(QLatin1StringView("currency")),
      .durationDays = reader.optional<qint64>(QLatin1StringView("duration_days")),
      .trafficLimitMB = reader.optional<qint64>(QLatin1StringView("traffic_limit_mb")),
      .deviceLimit = reader.required<qint64>(QLatin1StringView("device_limit")),
      .concurrentLimit = reader.required<qint64>(QLatin1StringView("concurrent_limit")),
  };
}

AppPlan AppPlan::fromJson(const QByteArray& body) { return StrictJson::decode<AppPlan>(body); }

// The two optional fields are passed on as optionals. A number put in place of a missing limit
// would come back from the cache as a real limit.
QJsonObject AppPlan::toJsonObject() const {
  return StrictJsonWriter()
      .required(QLatin1StringView("code"), code)
      .required(QLatin1StringView("name"), name)
      .required(QLatin1StringView("tier"), tier)
      .required(QLatin1StringView("price_cents"), priceCents)
      .required(QLatin1StringView("currency"), currency)
      .optional(QLatin1StringView("duration_days"), durationDays)
      .optional(QLatin1StringView("traffic_limit_mb"), trafficLimitMB)
      .required(QLatin1StringView("device_limit"), deviceLimit)
      .required(QLatin1StringView("concurrent_limit"), concurrentLimit)
      .object();
}

QByteArray AppPlan::toJson() const { return StrictJson::serialize(toJsonObject()); }

PlansConfigResponse PlansConfigResponse::decode(const QJsonValue& value,
                                                const StrictJsonPath& path) {
  const StrictJsonReader reader(value, path);
  // An ok of false is stored like any other value and does not stop the read: the remaining keys
  // are still asked for, and judging ok is left to the user of the struct.
  return PlansConfigResponse{
      .ok = reader.required<bool>(QLatin1StringView("ok")),
      .version = reader.required<QString>(QLatin1StringView("version")),
      .free = reader.required<AppFreeConfig>(QLatin1StringView("free")),
      .plans = reader.required<QList<AppPlan>>(QLatin1StringView("plans")),
      .features = reader.required<AppFeatures>(QLatin1StringView("features")),
  };
}

PlansConfigResponse PlansConfigResponse::fromJson(const QByteArray& body) {
  return StrictJson::decode<PlansConfigResponse>(body);
}

// The version has to survive the cache: AppSession::loadPlansConfig compares it with the fetched
// one and keeps the held catalogue while the two are equal.
QJsonObject PlansConfigResponse::toJsonObject() const {
  return StrictJsonWriter()
      .required(QLatin1StringView("ok"), ok)
      .required(QLatin1StringView("version"), version)
      .required(QLatin1StringView("free"), free)
      .required(QLatin1StringView("plans"), plans)
      .required(QLatin1StringView("features"), features)
      .object();
}

QByteArray PlansConfigResponse::toJson() const { return StrictJson::serialize(toJsonObject()); }

AppLocation AppLocation::decode(const QJsonValue& value, const StrictJsonPath& path) {
  const StrictJsonReader reader(value, path);
  // The two visibility switches are read independently of each other; a location with both set to
  // false is still a valid entry.
  return AppLocation{
      .locationKey = reader.required<QString>(QLatin1StringView("location_key")),
      .countryCode = reader.required<QString>(QLatin1StringView("country_code")),
      .countryName = reader.required<QString>(QLatin1StringView("country_name")),
      .locationName = reader.required<QString>(QLatin1StringView("location_name")),
      .freeVisible = reader.required<bool>(QLatin1StringView("free_visible")),
      .proVisible = reader.required<bool>(QLatin1StringView("pro_visible")),
  };
}

AppLocation AppLocation::fromJson(const QByteArray& body) {
  return StrictJson::decode<AppLocation>(body);
}

QJsonObject AppLocation::toJsonObject() const {
  return StrictJsonWriter()
      .required(QLatin1StringView("location_key"), locationKey)
      .required(QLatin1StringView("country_code"), countryCode)
      .required(QLatin1StringView("country_name"), countryName)
      .required(QLatin1StringView("location_name"), locationName)
      .required(QLatin1StringView("free_visible"), freeVisible)
      .required(QLatin1StringView("pro_visible"), proVisible)
      .object();
}

QByteArray AppLocation::toJson() const { return StrictJson::serialize(toJsonObject()); }

// Six fields are required and twelve optional, so a node without measurements or place names can
// be represented. A missing latency stays distinct from a latency of 0, and a missing city from an
// empty one.
AppNode AppNode::decode(const QJsonValue& value, const StrictJsonPath& path) {
  const StrictJsonReader reader(value, path);
  return AppNode{
      .id = reader.required<QString>(QLatin1StringView("id")),
      .name = reader.required<QString>(QLatin1StringView("name")),
      .protocolName = reader.required<QString>(QLatin1StringView("protocol")),
      .host = reader.required<QString>(QLatin1StringView("host")),
      .port = reader.required<qint64>(QLatin1StringView("port")),
      .tier = reader.required<QString>(QLatin1StringView("tier")),
      .remainingGB = reader.optional<double>(QLatin1StringView("remaining_gb")),
      .healthStatus = reader.optional<QString>(QLatin1StringView("health_status")),
      .latencyMS = reader.optional<qint64>(QLatin1StringView("latency_ms")),
      .countryCode = reader.optional<QString>(QLatin1StringView("country_code")),
      .countryName = reader.optional<QString>(QLatin1StringView("country_name")),
      .city = reader.optional<QString>(QLatin1StringView("city")),
      .displayRegion = reader.optional<QString>(QLatin1StringView("display_region")),
      .displayNameFromAPI = reader.optional<QString>(QLatin1StringView("display_name")),
      .checkedAt = reader.optional<QString>(QLatin1StringView("checked_at")),
      .locationKey = reader.optional<QString>(QLatin1StringView("location_key")),
      .locationName = reader.optional<QString>(QLatin1StringView("location_name")),
      .routeGroupKey = reader.optional<QString>(QLatin1StringView("route_group_key")),
  };
}

AppNode AppNode::fromJson(const QByteArray& body) { return StrictJson::decode<AppNode>(body); }

// Keeps decode's split into required and optional fields. Moving a field from one group to the
// other means changing both functions and the member's type.
QJsonObject AppNode::toJsonObject() const {
  return StrictJsonWriter()
      .required(QLatin1StringView("id"), id)
      .required(QLatin1StringView("name"), name)
      .required(QLatin1StringView("protocol"), protocolName)
      .required(QLatin1StringView("host"), host)
      .required(QLatin1StringView("port"), port)
      .required(QLatin1StringView("tier"), tier)
      .optional(QLatin1StringView("remaining_gb"), remainingGB)
      .optional(QLatin1StringView("health_status"), healthStatus)
      .optional(QLatin1StringView("latency_ms"), latencyMS)
      .optional(QLatin1StringView("country_code"), countryCode)
      .optional(QLatin1StringView("country_name"), countryName)
      .optional(QLatin1StringView("city"), city)
      .optional(QLatin1StringView("display_region"), displayRegion)
      .optional(QLatin1StringView("display_name"), displayNameFromAPI)
      .optional(QLatin1StringView("checked_at"), checkedAt)
      .optional(QLatin1StringView("location_key"), locationKey)
      .optional(QLatin1StringView("location_name"), locationName)
      .optional(QLatin1StringView("route_group_key"), routeGroupKey)
      .object();
}

QByteArray AppNode::toJson() const { return StrictJson::serialize(toJsonObject()); }

NodesConfigResponse NodesConfigResponse::decode(const QJsonValue& value,
                                                const StrictJsonPath& path) {
  const StrictJsonReader reader(value, path);
  return NodesConfigResponse{
      .ok = reader.required<bool>(QLatin1StringView("ok")),
      .locations = reader.optional<QList<AppLocation>>(QLatin1StringView("locations")),
      .nodes = reader.required<QList<AppNode>>(QLatin1StringView("nodes")),
  };
}

NodesConfigResponse NodesConfigResponse::fromJson(const QByteArray& body) {
  return StrictJson::decode<NodesConfigResponse>(body);
}

// Hands locations over as the optional it is: a struct without locations and one with an empty
// list are unequal under operator==, and the difference is not flattened here.
QJsonObject NodesConfigResponse::toJsonObject() const {
  return StrictJsonWriter()
      .required(QLatin1StringView("ok"), ok)
      .optional(QLatin1StringView("locations"), locations)
      .required(QLatin1StringView("nodes"), nodes)
      .object();
}

QByteArray NodesConfigResponse::toJson() const { return StrictJson::serialize(toJsonObject()); }

// Covers the same nine fields as the defaulted operator==, so equal plans hash alike. A field
// added to AppPlan joins the comparison by itself but must be added here by hand; forgetting it
// costs only extra collisions.
size_t qHash(const AppPlan& plan, size_t seed) noexcept {
  // Each optional goes in as two values, the number or -1 and whether there is one. A plan without
  // a duration gives -1 and false, a plan with a stored -1 gives -1 and true, so the hash input
  // differs.
  return qHashMulti(seed, plan.code, plan.name, plan.tier, plan.priceCents, plan.currency,
                    plan.durationDays.value_or(-1), plan.durationDays.has_value(),
                    plan.trafficLimitMB.value_or(-1), plan.trafficLimitMB.has_value(),
                    plan.deviceLimit, plan.concurrentLimit);
}

// Two entries that share a location_key but differ in one visibility switch are unequal, and the
// hash takes in the same difference.
size_t qHash(const AppLocation& location, size_t seed) noexcept {
  return qHashMulti(seed, location.locationKey, location.countryCode, location.countryName,
                    location.locationName, location.freeVisible, location.proVisible);
}

}  // namespace corvane
