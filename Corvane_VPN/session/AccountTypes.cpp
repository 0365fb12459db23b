/*
 * Translates the account, referral and support bodies between C++ structs and JSON. Incoming bytes
 * enter through fromJson, which names the struct type to StrictJson::decode; a struct's own decode
 * picks its fields out of one JSON value by key and asks the reader for nested structs and lists
 * by their types. Outgoing data goes the other way: toJsonObject collects the fields and toJson
 * serializes that object. No state is shared between calls, and no order of calls is needed. In
 * the answers a key stands in both decode and toJsonObject, so renaming one means changing both.
 */
#include "session/AccountTypes.h"

#include "support/StrictJson.h"
#include "support/StrictJsonReader.h"
#include "support/StrictJsonWriter.h"

namespace corvane {

QJsonObject DeviceListRequest::toJsonObject() const {
  return StrictJsonWriter().required(QLatin1StringView("device_id"), deviceID).object();
}

// Goes through toJsonObject, so the byte form and the object form cannot drift apart.
QByteArray DeviceListRequest::toJson() const { return StrictJson::serialize(toJsonObject()); }

BoundDevice BoundDevice::decode(const QJsonValue& value, const StrictJsonPath& path) {
  const StrictJsonReader reader(value, path);
  // The designated initializers must keep the order in which the struct declares its fields, and
  // they run in that order. A field added to the struct without a line here still compiles and
  // silently keeps its default.
  return BoundDevice{
      .deviceID = reader.required<QString>(QLatin1StringView("device_id")),
      .current = reader.required<bool>(QLatin1StringView("current")),
      .online = reader.optional<bool>(QLatin1StringView("online")),
      .status = reader.required<QString>(QLatin1StringView("status")),
      .boundAt = reader.optional<QString>(QLatin1StringView("bound_at")),
      .lastSeenAt = reader.optional<QString>(QLatin1StringView("last_seen_at")),
      .platform = reader.optional<QString>(QLatin1StringView("platform")),
      .appVersion = reader.optional<QString>(QLatin1StringView("app_version")),
      .osVersion = reader.optional<QString>(QLatin1StringView("os_version")),
      .deviceStatus = reader.optional<QString>(QLatin1StringView("device_status")),
  };
}

BoundDevice BoundDevice::fromJson(const QByteArray& body) {
  return StrictJson::decode<BoundDevice>(body);
}

// `online` has three states: true, false and no value. An optional holding false counts as
// present, so code testing `if (online)` asks whether the state is known, not whether the device
// is online.
QJsonObject BoundDevice::toJsonObject() const {
  return StrictJsonWriter()
      .required(QLatin1StringView("device_id"), deviceID)
      .required(QLatin1StringView("current"), current)
      .optional(QLatin1StringView("online"), online)
      .required(QLatin1StringView("status"), status)
      .optional(QLatin1StringView("bound_at"), boundAt)
      .optional(QLatin1StringView("last_seen_at"), lastSeenAt)
      .optional(QLatin1StringView("platform"), platform)
      .optional(QLatin1StringView("app_version"), appVersion)
      .optional(QLatin1StringView("os_version"), osVersion)
      .optional(QLatin1StringView("device_status"), deviceStatus)
      .object();
}

QByteArray BoundDevice::toJson() const { return StrictJson::serialize(toJsonObject()); }

DevicesListResponse DevicesListResponse::decode(const QJsonValue& value,
                                                const StrictJsonPath& path) {
  // `ok` does not steer the decoding: `devices` is required with either value, and `error` may be
  // present or absent with either. A false `ok` comes back as a normal result, so callers have to
  // look at it themselves.
  const StrictJsonReader reader(value, path);
  return DevicesListResponse{
      .ok = reader.required<bool>(QLatin1StringView("ok")),
      .error = reader.optional<QString>(QLatin1StringView("error")),
      .devices = reader.required<QList<BoundDevice>>(QLatin1StringView("devices")),
  };
}

DevicesListResponse DevicesListResponse::fromJson(const QByteArray& body) {
  return StrictJson::decode<DevicesListResponse>(body);
}

QJsonObject DevicesListResponse::toJsonObject() const {
  return StrictJsonWriter()
      .required(QLatin1StringView("ok"), ok)
      .optional(QLatin1StringView("error"), error)
      .required(QLatin1StringView("devices"), devices)
      .object();
}

QByteArray DevicesListResponse::toJson() const { return StrictJson::serialize(toJsonObject()); }

// Both ids are plain strings, so swapping them compiles and gives a well-formed body with the
// wrong meaning; name the fields when filling the struct. Equal ids are passed on too, as nothing
// compares them here.
QJsonObject DeviceUnbindRequest::toJsonObject() const {
  return StrictJsonWriter()
      .required(QLatin1StringView("device_id"), deviceID)
      .required(QLatin1StringView("target_device_id"), targetDeviceID)
      .object();
}

QByteArray DeviceUnbindRequest::toJson() const { return StrictJson::serialize(toJsonObject()); }

// The body has the same single key as DeviceListRequest, but the separate type keeps one request
// from being passed or compared where the other is expected.
QJsonObject ReferralDeviceRequest::toJsonObject() const {
  return StrictJsonWriter().required(QLatin1StringView("device_id"), deviceID).object();
}

QByteArray ReferralDeviceRequest::toJson() const { return StrictJson::serialize(toJsonObject()); }

// The code is neither trimmed nor case-folded here, so " AB12" keeps its leading space; any
// tidying has to happen before the struct is filled.
QJsonObject ReferralBindRequest::toJsonObject() const {
  return StrictJsonWriter()
      .required(QLatin1StringView("device_id"), deviceID)
      .required(QLatin1StringView("code"), code)
      .object();
}

QByteArray ReferralBindRequest::toJson() const { return StrictJson::serialize(toJsonObject()); }

// `limit` is handed to the writer even when left at its default of 0, so callers must set it. For
// paging, the `nextCursor` of one ReferralHistoryResponse becomes the `cursor` of the next
// request, until an answer brings none.
QJsonObject ReferralHistoryRequest::toJsonObject() const {
  return StrictJsonWriter()
      .required(QLatin1StringView("device_id"), deviceID)
      .required(QLatin1StringView("limit"), limit)
      .optional(QLatin1StringView("cursor"), cursor)
      .object();
}

QByteArray ReferralHistoryRequest::toJson() const { return StrictJson::serialize(toJsonObject()); }

ReferralAccount ReferralAccount::decode(const QJsonValue& value, const StrictJsonPath& path) {
  const StrictJsonReader reader(value, path);
  return ReferralAccount{
      .username = reader.required<QString>(QLatin1StringView("username")),
  };
}

ReferralAccount ReferralAccount::fromJson(const QByteArray& body) {
  return StrictJson::decode<ReferralAccount>(body);
}

QJsonObject ReferralAccount::toJsonObject() const {
  return StrictJsonWriter().required(QLatin1StringView("username"), username).object();
}

QByteArray ReferralAccount::toJson() const { return StrictJson::serialize(toJsonObject()); }

BoundReferral BoundReferral::decode(const QJsonValue& value, const StrictJsonPath& path) {
  // Unlike in BoundDevice, `bound_at` is required here. Of the bonus fields, the eligibility flag
  // must be there while the days and the grant time may be absent, so an eligible referral without
  // a grant time decodes normally.
  const StrictJsonReader reader(value, path);
  return BoundReferral{
      .type = reader.required<QString>(QLatin1StringView("type")),
      .code = reader.required<QString>(QLatin1StringView("code")),
      .displayName = reader.optional<QString>(QLatin1StringView("display_name")),
      .status = reader.required<QString>(QLatin1StringView("status")),
      .boundAt = reader.required<QString>(QLatin1StringView("bound_at")),
      .firstPaymentBonusEligible =
          reader.required<bool>(QLatin1StringView("first_payment_bonus_eligible")),
      .firstPaymentBonusDays =
          reader.optional<qint64>(QLatin1StringView("first_payment_bonus_days")),
      .firstPaymentBonusGrantedAt =
          reader.optional<QString>(QLatin1StringView("first_payment_bonus_granted_at")),
  };
}

BoundReferral BoundReferral::fromJson(const QByteArray& body) {
  return StrictJson::decode<BoundReferral>(body);
}

// Zero bonus days and no value are different: an optional holding 0 is present, and the two
// compare unequal under ==. Reading the field with value_or(0) would merge them.
QJsonObject BoundReferral::toJsonObject() const {
  return StrictJsonWriter()
      .required(QLatin1StringView("type"), type)
      .required(QLatin1StringView("code"), code)
      .optional(QLatin1StringView("display_name"), displayName)
      .required(QLatin1StringView("status"), status)
      .required(QLatin1StringView("bound_at"), boundAt)
      .required(QLatin1StringView("first_payment_bonus_eligible"), firstPaymentBonusEligible)
      .optional(QLatin1StringView("first_payment_bonus_days"), firstPaymentBonusDays)
      .optional(QLatin1StringView("first_payment_bonus_granted_at"), firstPaymentBonusGrantedAt)
      .object();
}

QByteArray BoundReferral::toJson() const { return StrictJson::serialize(toJsonObject()); }

ReferralInvitee ReferralInvitee::decode(const QJsonValue& value, const StrictJsonPath& path) {
  // The name and the slot number may both be absent, so neither can be relied on to identify an
  // invitee in a list; just `status` and `bound_at` are required.
  const StrictJsonReader reader(value, path);
  return ReferralInvitee{
      .displayName = reader.optional<QString>(QLatin1StringView("display_name")),
      .slotNumber = reader.optional<qint64>(QLatin1StringView("slot_number")),
      .status = reader.required<QString>(QLatin1StringView("status")),
      .boundAt = reader.required<QString>(QLatin1StringView("bound_at")),
      .firstPaymentBonusDays =
          reader.optional<qint64>(QLatin1StringView("first_payment_bonus_days")),
      .firstPaymentBonusGrantedAt =
          reader.optional<QString>(QLatin1StringView("first_payment_bonus_granted_at")),
  };
}

ReferralInvitee ReferralInvitee::fromJson(const QByteArray& body) {
  return StrictJson::decode<ReferralInvitee>(body);
}

QJsonObject ReferralInvitee::toJsonObject() const {
  return StrictJsonWriter()
      .optional(QLatin1StringView("display_name"), displayName)
      .optional(QLatin1StringView("slot_number"), slotNumber)
      .required(QLatin1StringView("status"), status)
      .required(QLatin1StringView("bound_at"), boundAt)
      .optional(QLatin1StringView("first_payment_bonus_days"), firstPaymentBonusDays)
      .optional(QLatin1StringView("first_payment_bonus_granted_at"), firstPaymentBonusGrantedAt)
      .object();
}

QByteArray ReferralInvitee::toJson() const { return StrictJson::serialize(toJsonObject()); }

ReferralInviterSummary ReferralInviterSummary::decode(const QJsonValue& value,
                                                      const StrictJsonPath& path) {
  // The counts are taken as sent and not worked out from each other. With max_invitees 10,
  // invited_count 3 and remaining_slots 5, the struct keeps 5 rather than 7. Likewise the length
  // of `invitees` is not compared with `invited_count`.
  const StrictJsonReader reader(value, path);
  return ReferralInviterSummary{
      .invitedCount = reader.required<qint64>(QLatin1StringView("invited_count")),
      .maxInvitees = reader.required<qint64>(QLatin1StringView("max_invitees")),
      .remainingSlots = reader.required<qint64>(QLatin1StringView("remaining_slots")),
      .rewardDaysTotal = reader.required<qint64>(QLatin1StringView("reward_days_total")),
      .invitees = reader.required<QList<ReferralInvitee>>(QLatin1StringView("invitees")),
  };
}

ReferralInviterSummary ReferralInviterSummary::fromJson(const QByteArray& body) {
  return StrictJson::decode<ReferralInviterSummary>(body);
}

// Encodes the stored numbers, so editing `invitees` in memory leaves `invitedCount` and
// `remainingSlots` as they were; change them together.
QJsonObject ReferralInviterSummary::toJsonObject() const {
  return StrictJsonWriter()
      .required(QLatin1StringView("invited_count"), invitedCount)
      .required(QLatin1StringView("max_invitees"), maxInvitees)
      .required(QLatin1StringView("remaining_slots"), remainingSlots)
      .required(QLatin1StringView("reward_days_total"), rewardDaysTotal)
      .required(QLatin1StringView("invitees"), invitees)
      .object();
}

QByteArray ReferralInviterSummary::toJson() const { return StrictJson::serialize(toJsonObject()); }

ReferralMeResponse ReferralMeResponse::decode(const QJsonValue& value, const StrictJsonPath& path) {
  // `reward_days_total` occurs at two levels, here and inside `inviter_summary`, and the two are
  // not compared: 30 here and 14 inside are both kept. The account and the summary are required
  // parts of the answer.
  const StrictJsonReader reader(value, path);
  return ReferralMeResponse{
      .ok = reader.required<bool>(QLatin1StringView("ok")),
      .account = reader.required<ReferralAccount>(QLatin1StringView("account")),
      .referralCode = reader.required<QString>(QLatin1StringView("referral_code")),
      .boundReferral = reader.optional<BoundReferral>(QLatin1StringView("bound_referral")),
      .inviterSummary =
          reader.required<ReferralInviterSummary>(QLatin1StringView("inviter_summary")),
      .rewardDaysTotal = reader.required<qint64>(QLatin1StringView("reward_days_total")),
  };
}

ReferralMeResponse ReferralMeResponse::fromJson(const QByteArray& body) {
  return StrictJson::decode<ReferralMeResponse>(body);
}

QJsonObject ReferralMeResponse::toJsonObject() const {
  return StrictJsonWriter()
      .required(QLatin1StringView("ok"), ok)
      .required(QLatin1StringView("account"), account)
      .required(QLatin1StringView("referral_code"), referralCode)
      .optional(QLatin1StringView("bound_referral"), boundReferral)
      .required(QLatin1StringView("inviter_summary"), inviterSummary)
      .required(QLatin1StringView("reward_days_total"), rewardDaysTotal)
      .object();
}

QByteArray ReferralMeResponse::toJson() const { return StrictJson::serialize(toJsonObject()); }

ReferralHistoryItem ReferralHistoryItem::decode(const QJsonValue& value,
                                                const StrictJsonPath& path) {
  // Times stay text as sent, so sorting or formatting them by date needs a conversion first.
  // `status` is not checked against the optional fields: an item can say "reversed" and carry
  // neither a time nor a reason, which code showing them has to handle.
  const StrictJsonReader reader(value, path);
  return ReferralHistoryItem{
      .rewardID = reader.required<QString>(QLatin1StringView("reward_id")),
      .rewardType = reader.required<QString>(QLatin1StringView("reward_type")),
      .inviteeDisplayName = reader.optional<QString>(QLatin1StringView("invitee_display_name")),
      .sourcePlanDays = reader.optional<qint64>(QLatin1StringView("source_plan_days")),
      .rewardDays = reader.required<qint64>(QLatin1StringView("reward_days")),
      .status = reader.required<QString>(QLatin1StringView("status")),
      .grantedAt = reader.required<QString>(QLatin1StringView("granted_at")),
      .reversedAt = reader.optional<QString>(QLatin1StringView("reversed_at")),
      .reverseReason = reader.optional<QString>(QLatin1StringView("reverse_reason")),
  };
}

ReferralHistoryItem ReferralHistoryItem::fromJson(const QByteArray& body) {
  return StrictJson::decode<ReferralHistoryItem>(body);
}

// A reward of 7 days without a known source plan has `rewardDays` 7 and no `sourcePlanDays`, which
// is not the same as a source plan of 0 days.
QJsonObject ReferralHistoryItem::toJsonObject() const {
  return StrictJsonWriter()
      .required(QLatin1StringView("reward_id"), rewardID)
      .required(QLatin1StringView("reward_type"), rewardType)
      .optional(QLatin1StringView("invitee_display_name"), inviteeDisplayName)
      .optional(QLatin1StringView("source_plan_days"), sourcePlanDays)
      .required(QLatin1StringView("reward_days"), rewardDays)
      .required(QLatin1StringView("status"), status)
      .required(QLatin1StringView("granted_at"), grantedAt)
      .optional(QLatin1StringView("reversed_at"), reversedAt)
      .optional(QLatin1StringView("reverse_reason"), reverseReason)
      .object();
}

QByteArray ReferralHistoryItem::toJson() const { return StrictJson::serialize(toJsonObject()); }

ReferralHistoryResponse ReferralHistoryResponse::decode(const QJsonValue& value,
                                                        const StrictJsonPath& path) {
  // Whether more pages follow is told by `nextCursor` alone, not by the number of items: an empty
  // `items` array can still come with a cursor.
  const StrictJsonReader reader(value, path);
  return ReferralHistoryResponse{
      .ok = reader.required<bool>(QLatin1StringView("ok")),
      .items = reader.required<QList<ReferralHistoryItem>>(QLatin1StringView("items")),
      .nextCursor = reader.optional<QString>(QLatin1StringView("next_cursor")),
  };
}

ReferralHistoryResponse ReferralHistoryResponse::fromJson(const QByteArray& body) {
  return StrictJson::decode<ReferralHistoryResponse>(body);
}

QJsonObject ReferralHistoryResponse::toJsonObject() const {
  return StrictJsonWriter()
      .required(QLatin1StringView("ok"), ok)
      .required(QLatin1StringView("items"), items)
      .optional(QLatin1StringView("next_cursor"), nextCursor)
      .object();
}

QByteArray ReferralHistoryResponse::toJson() const { return StrictJson::serialize(toJsonObject()); }

// Leave `diagnosticLog` without a value when no log is attached, since an optional holding an
// empty string counts as present. `platform` and `category` start as empty text in the struct and
// are written as given, so the caller has to fill them.
QJsonObject SupportTicketRequest::toJsonObject() const {
  return StrictJsonWriter()
      .required(QLatin1StringView("device_id"), deviceID)
      .required(QLatin1StringView("category"), category)
      .required(QLatin1StringView("email"), email)
      .required(QLatin1StringView("message"), message)
      .optional(QLatin1StringView("diagnostic_log"), diagnosticLog)
      .required(QLatin1StringView("app_version"), appVersion)
      .required(QLatin1StringView("platform"), platform)
      .object();
}

// Builds the object anew on each call and changes no field, so the same struct can be encoded
// again for a repeated send.
QByteArray SupportTicketRequest::toJson() const { return StrictJson::serialize(toJsonObject()); }

}  // namespace corvane
