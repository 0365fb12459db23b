/*
 * Converts the bootstrap, sign-in and account types between structs and JSON. For reading,
 * fromJson() passes raw bytes to StrictJson, and decode() picks the members through a
 * StrictJsonReader, which is given the path of the value. For writing, toJsonObject() names the
 * members and toJson() serialises them. Pure request bodies only write, while types that are
 * answers or are stored do both, so their two key lists have to agree. Backend bodies use
 * snake_case keys, StoredAuthSession camelCase ones.
 */
#include "session/DeviceBootstrapTypes.h"

#include <QTimeZone>
#include <cmath>

#include "support/StrictJson.h"
#include "support/StrictJsonReader.h"
#include "support/StrictJsonWriter.h"

namespace corvane {

// `idfvHash` is the one member that may be absent; the others are written in every request.
QJsonObject DeviceBootstrapRequest::toJsonObject() const {
  return StrictJsonWriter()
      .required(QLatin1StringView("device_id"), deviceID)
      .optional(QLatin1StringView("idfv_hash"), idfvHash)
      .required(QLatin1StringView("app_version"), appVersion)
      .required(QLatin1StringView("platform"), platform)
      .required(QLatin1StringView("os_version"), osVersion)
      .object();
}

QByteArray DeviceBootstrapRequest::toJson() const { return StrictJson::serialize(toJsonObject()); }

AuthSessionResponse AuthSessionResponse::decode(const QJsonValue& value,
                                                const StrictJsonPath& path) {
  const StrictJsonReader reader(value, path);
  // Designated initialisers must follow the order in which the struct declares its fields, so a
  // new field goes in at the same position here as in the type. They are also evaluated in that
  // order. The same holds for the other decoders below.
  return AuthSessionResponse{
      .accessToken = reader.required<QString>(QLatin1StringView("access_token")),
      .refreshToken = reader.required<QString>(QLatin1StringView("refresh_token")),
      .expiresIn = reader.required<qint64>(QLatin1StringView("expires_in")),
      .tokenType = reader.optional<QString>(QLatin1StringView("token_type")),
  };
}

AuthSessionResponse AuthSessionResponse::fromJson(const QByteArray& body) {
  return StrictJson::decode<AuthSessionResponse>(body);
}

QJsonObject AuthSessionResponse::toJsonObject() const {
  return StrictJsonWriter()
      .required(QLatin1StringView("access_token"), accessToken)
      .required(QLatin1StringView("refresh_token"), refreshToken)
      .required(QLatin1StringView("expires_in"), expiresIn)
      .optional(QLatin1StringView("token_type"), tokenType)
      .object();
}

QByteArray AuthSessionResponse::toJson() const { return StrictJson::serialize(toJsonObject()); }

// Only "risk_reason" may be absent. The three traffic numbers are read independently and not
// checked against each other: limit 500, used 120 and remaining 300 is taken as sent, although 500
// - 120 is 380.
BootstrapDevice BootstrapDevice::decode(const QJsonValue& value, const StrictJsonPath& path) {
  const StrictJsonReader reader(value, path);
  return BootstrapDevice{
      .deviceID = reader.required<QString>(QLatin1StringView("device_id")),
      .status = reader.required<QString>(QLatin1StringView("status")),
      .freeLimitMB = reader.required<qint64>(QLatin1StringView("free_limit_mb")),
      .freeUsedMB = reader.required<qint64>(QLatin1StringView("free_used_mb")),
      .freeRemainingMB = reader.required<qint64>(QLatin1StringView("free_remaining_mb")),
      .suspicious = reader.required<bool>(QLatin1StringView("suspicious")),
      .riskReason = reader.optional<QString>(QLatin1StringView("risk_reason")),
  };
}

BootstrapDevice BootstrapDevice::fromJson(const QByteArray& body) {
  return StrictJson::decode<BootstrapDevice>(body);
}

QJsonObject BootstrapDevice::toJsonObject() const {
  return StrictJsonWriter()
      .required(QLatin1StringView("device_id"), deviceID)
      .required(QLatin1StringView("status"), status)
      .required(QLatin1StringView("free_limit_mb"), freeLimitMB)
      .required(QLatin1StringView("free_used_mb"), freeUsedMB)
      .required(QLatin1StringView("free_remaining_mb"), freeRemainingMB)
      .required(QLatin1StringView("suspicious"), suspicious)
      .optional(QLatin1StringView("risk_reason"), riskReason)
      .object();
}

QByteArray BootstrapDevice::toJson() const { return StrictJson::serialize(toJsonObject()); }

// Only the identifier and the status are certain to be there. Code that shows a name must cope
// with both `username` and `email` being absent.
BootstrapAccount BootstrapAccount::decode(const QJsonValue& value, const StrictJsonPath& path) {
  const StrictJsonReader reader(value, path);
  return BootstrapAccount{
      .userID = reader.required<QString>(QLatin1StringView("user_id")),
      .username = reader.optional<QString>(QLatin1StringView("username")),
      .email = reader.optional<QString>(QLatin1StringView("email")),
      .status = reader.required<QString>(QLatin1StringView("status")),
  };
}

BootstrapAccount BootstrapAccount::fromJson(const QByteArray& body) {
  return StrictJson::decode<BootstrapAccount>(body);
}

QJsonObject BootstrapAccount::toJsonObject() const {
  return StrictJsonWriter()
      .required(QLatin1StringView("user_id"), userID)
      .optional(QLatin1StringView("username"), username)
      .optional(QLatin1StringView("email"), email)
      .required(QLatin1StringView("status"), status)
      .object();
}

QByteArray BootstrapAccount::toJson() const { return StrictJson::serialize(toJsonObject()); }

// The traffic limit stays an optional, so an absent limit and a limit of 0 remain two different
// values. The device and concurrent limits have no such absent state.
BootstrapPlan BootstrapPlan::decode(const QJsonValue& value, const StrictJsonPath& path) {
  const StrictJsonReader reader(value, path);
  return BootstrapPlan{
      .code = reader.required<QString>(QLatin1StringView("code")),
      .name = reader.required<QString>(QLatin1StringView("name")),
      .tier = reader.required<QString>(QLatin1StringView("tier")),
      .trafficLimitMB = reader.optional<qint64>(QLatin1StringView("traffic_limit_mb")),
      .deviceLimit = reader.required<qint64>(QLatin1StringView("device_limit")),
      .concurrentLimit = reader.required<qint64>(QLatin1StringView("concurrent_limit")),
  };
}

BootstrapPlan BootstrapPlan::fromJson(const QByteArray& body) {
  return StrictJson::decode<BootstrapPlan>(body);
}

QJsonObject BootstrapPlan::toJsonObject() const {
  return StrictJsonWriter()
      .required(QLatin1StringView("code"), code)
      .required(QLatin1StringView("name"), name)
      .required(QLatin1StringView("tier"), tier)
      .optional(QLatin1StringView("traffic_limit_mb"), trafficLimitMB)
      .required(QLatin1StringView("device_limit"), deviceLimit)
      .required(QLatin1StringView("concurrent_limit"), concurrentLimit)
      .object();
}

QByteArray BootstrapPlan::toJson() const { return StrictJson::serialize(toJsonObject()); }

// Both dates are kept as the text received. A malformed date therefore does not fail here but only
// where the text is parsed. As with the plan's limit, an absent quota is not the same as 0.
BootstrapSubscription BootstrapSubscription::decode(const QJsonValue& value,
                                                    const StrictJsonPath& path) {
  const StrictJsonReader reader(value, path);
  return BootstrapSubscription{
      .id = reader.required<QString>(QLatin1StringView("id")),
      .status = reader.required<QString>(QLatin1StringView("status")),
      .startsAt = reader.required<QString>(QLatin1StringView("starts_at")),
      .endsAt = reader.required<QString>(QLatin1StringView("ends_at")),
      .trafficUsedMB = reader.required<qint64>(QLatin1StringView("traffic_used_mb")),
      .trafficQuotaMB = reader.optional<qint64>(QLatin1StringView("traffic_quota_mb")),
  };
}

BootstrapSubscription BootstrapSubscription::fromJson(const QByteArray& body) {
  return StrictJson::decode<BootstrapSubscription>(body);
}

QJsonObject BootstrapSubscription::toJsonObject() const {
  return StrictJsonWriter()
      .required(QLatin1StringView("id"), id)
      .required(QLatin1StringView("status"), status)
      .required(QLatin1StringView("starts_at"), startsAt)
      .required(QLatin1StringView("ends_at"), endsAt)
      .required(QLatin1StringView("traffic_used_mb"), trafficUsedMB)
      .optional(QLatin1StringView("traffic_quota_mb"), trafficQuotaMB)
      .object();
}

QByteArray BootstrapSubscription::toJson() const { return StrictJson::serialize(toJsonObject()); }

// "device" is required whatever "ok" says, which is why CorvaneAPI looks for a refusal with the
// smaller APIErrorResponse first. "auth" has to stay optional: BootstrapCache stores the answer
// without it, and such an entry must decode again.
DeviceBootstrapResponse DeviceBootstrapResponse::decode(const QJsonValue& value,
                                                        const StrictJsonPath& path) {
  const StrictJsonReader reader(value, path);
  return DeviceBootstrapResponse{
      .ok = reader.required<bool>(QLatin1StringView("ok")),
      .error = reader.optional<QString>(QLatin1StringView("error")),
      .auth = reader.optional<AuthSessionResponse>(QLatin1StringView("auth")),
      .device = reader.required<BootstrapDevice>(QLatin1StringView("device")),
      .account = reader.optional<BootstrapAccount>(QLatin1StringView("account")),
      .plan = reader.optional<BootstrapPlan>(QLatin1StringView("plan")),
      .subscription = reader.optional<BootstrapSubscription>(QLatin1StringView("subscription")),
  };
}

DeviceBootstrapResponse DeviceBootstrapResponse::fromJson(const QByteArray& body) {
  return StrictJson::decode<DeviceBootstrapResponse>(body);
}

// BootstrapCache stores this type across restarts. If a key is renamed or a new required member is
// added, entries written earlier no longer decode, and the cache then treats them as absent.
QJsonObject DeviceBootstrapResponse::toJsonObject() const {
  return StrictJsonWriter()
      .required(QLatin1StringView("ok"), ok)
      .optional(QLatin1StringView("error"), error)
      .optional(QLatin1StringView("auth"), auth)
      .required(QLatin1StringView("device"), device)
      .optional(QLatin1StringView("account"), account)
      .optional(QLatin1StringView("plan"), plan)
      .optional(QLatin1StringView("subscription"), subscription)
      .object();
}

QByteArray DeviceBootstrapResponse::toJson() const { return StrictJson::serialize(toJsonObject()); }

// There is no "error" member, so an answer that decodes gives no reason for a refusal. "auth" is
// required, which means a decoded answer has a full set of tokens to replace the old ones.
AuthRefreshResponse AuthRefreshResponse::decode(const QJsonValue& value,
                                                const StrictJsonPath& path) {
  const StrictJsonReader reader(value, path);
  return AuthRefreshResponse{
      .ok = reader.required<bool>(QLatin1StringView("ok")),
      .auth = reader.required<AuthSessionResponse>(QLatin1StringView("auth")),
  };
}

AuthRefreshResponse AuthRefreshResponse::fromJson(const QByteArray& body) {
  return StrictJson::decode<AuthRefreshResponse>(body);
}

QJsonObject AuthRefreshResponse::toJsonObject() const {
  return StrictJsonWriter()
      .required(QLatin1StringView("ok"), ok)
      .required(QLatin1StringView("auth"), auth)
      .object();
}

QByteArray AuthRefreshResponse::toJson() const { return StrictJson::serialize(toJsonObject()); }

// Sign-up, sign-in and sign-out share this body, so username and password can be left absent by
// the caller. Nothing here checks that a sign-in has both. The device identifier is written each
// time.
QJsonObject AuthRequest::toJsonObject() const {
  return StrictJsonWriter()
      .optional(QLatin1StringView("username"), username)
      .optional(QLatin1StringView("password"), password)
      .required(QLatin1StringView("device_id"), deviceID)
      .optional(QLatin1StringView("idfv_hash"), idfvHash)
      .object();
}

QByteArray AuthRequest::toJson() const { return StrictJson::serialize(toJsonObject()); }

// Both members are optional, so the body of a successful call can be read this way too and simply
// has no `error`. That lets checkOKEnvelope() look at an answer before its real type is decoded.
APIErrorResponse APIErrorResponse::decode(const QJsonValue& value, const StrictJsonPath& path) {
  const StrictJsonReader reader(value, path);
  return APIErrorResponse{
      .ok = reader.optional<bool>(QLatin1StringView("ok")),
      .error = reader.optional<QString>(QLatin1StringView("error")),
  };
}

APIErrorResponse APIErrorResponse::fromJson(const QByteArray& body) {
  return StrictJson::decode<APIErrorResponse>(body);
}

QJsonObject APIErrorResponse::toJsonObject() const {
  return StrictJsonWriter()
      .optional(QLatin1StringView("ok"), ok)
      .optional(QLatin1StringView("error"), error)
      .object();
}

QByteArray APIErrorResponse::toJson() const { return StrictJson::serialize(toJsonObject()); }

// The body holds the new password but not the current one; the access token goes separately, in
// the request header. `signOutCurrentDevice` is written even when it is false, so the choice is
// explicit.
QJsonObject ChangePasswordRequest::toJsonObject() const {
  return StrictJsonWriter()
      .required(QLatin1StringView("device_id"), deviceID)
      .required(QLatin1StringView("new_password"), newPassword)
      .required(QLatin1StringView("sign_out_current_device"), signOutCurrentDevice)
      .object();
}

QByteArray ChangePasswordRequest::toJson() const { return StrictJson::serialize(toJsonObject()); }

// Unlike AuthRequest, the password is a required member here and goes out in addition to the
// access token in the header.
QJsonObject DeleteAccountRequest::toJsonObject() const {
  return StrictJsonWriter()
      .required(QLatin1StringView("device_id"), deviceID)
      .required(QLatin1StringView("password"), password)
      .object();
}

QByteArray DeleteAccountRequest::toJson() const { return StrictJson::serialize(toJsonObject()); }

namespace {

// About 3,000 years either side of the reference date: far beyond any token's life, and small
// enough that milliseconds stay exact in a double, so a stored date reads back unchanged.
constexpr double kMaxAbsoluteDateSeconds = 1e11;

}  // namespace

// Reads the form that toJsonObject() below writes and AuthTokenStore keeps: the date is a count of
// seconds from the reference date, negative for earlier dates, with milliseconds as the fraction.
StoredAuthSession StoredAuthSession::decode(const QJsonValue& value, const StrictJsonPath& path) {
  const StrictJsonReader reader(value, path);
  StoredAuthSession session{
      .accessToken = reader.required<QString>(QLatin1StringView("accessToken")),
      .refreshToken = reader.required<QString>(QLatin1StringView("refreshToken")),
      .expiresAt = {},
  };
  const double seconds = reader.required<double>(QLatin1StringView("expiresAt"));
  // Written as a negated "<=" so that NaN is refused too: every comparison with NaN is false,
  // while a plain ">" test would let it through. The check has to come before llround(), whose
  // result is unspecified for values that do not fit.
  if (!(std::abs(seconds) <= kMaxAbsoluteDateSeconds)) {
    throw StrictJsonError(path.key(QLatin1StringView("expiresAt")),
                          QStringLiteral("date out of range"));
  }
  // Rounding, not truncation, gives back the exact millisecond: 1.005 * 1000.0 is slightly below
  // 1005 in a double, and a cast would make it 1004. The date is built in UTC, so it does not
  // depend on the machine's time zone.
  session.expiresAt = QDateTime::fromMSecsSinceEpoch(
      kReferenceDateMSecs + std::llround(seconds * 1000.0), QTimeZone::utc());
  return session;
}

StoredAuthSession StoredAuthSession::fromJson(const QByteArray& body) {
  return StrictJson::decode<StoredAuthSession>(body);
}

QJsonObject StoredAuthSession::toJsonObject() const {
  // The inverse of decode(): the difference is taken in whole milliseconds and divided last, so
  // 1500 ms after the reference date is written as 1.5 and read back as 1500. `expiresAt` must be
  // a valid date within decode()'s range, or the saved session will not load as it was.
  const double seconds =
      static_cast<double>(expiresAt.toMSecsSinceEpoch() - kReferenceDateMSecs) / 1000.0;
  return StrictJsonWriter()
      .required(QLatin1StringView("accessToken"), accessToken)
      .required(QLatin1StringView("refreshToken"), refreshToken)
      .required(QLatin1StringView("expiresAt"), seconds)
      .object();
}

QByteArray StoredAuthSession::toJson() const { return StrictJson::serialize(toJsonObject()); }

// Both members are required, so an item that lacks either one yields no credential at all instead
// of half of one.
AccountPasswordCredential AccountPasswordCredential::decode(const QJsonValue& value,
                                                            const StrictJsonPath& path) {
  const StrictJsonReader reader(value, path);
  return AccountPasswordCredential{
      .username = reader.required<QString>(QLatin1StringView("username")),
      .password = reader.required<QString>(QLatin1StringView("password")),
  };
}

AccountPasswordCredential AccountPasswordCredential::fromJson(const QByteArray& body) {
  return StrictJson::decode<AccountPasswordCredential>(body);
}

QJsonObject AccountPasswordCredential::toJsonObject() const {
  return StrictJsonWriter()
      .required(QLatin1StringView("username"), username)
      .required(QLatin1StringView("password"), password)
      .object();
}

// The bytes hold the password as readable text, so treat them as a secret and keep them out of
// logs.
QByteArray AccountPasswordCredential::toJson() const {
  return StrictJson::serialize(toJsonObject());
}

}  // namespace corvane
