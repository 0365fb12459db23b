#pragma once

// Bodies of the account's device list, the referral programme and support tickets. Requests are
// encoded only; answers decode and encode with the same keys.

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

#include "support/StrictJsonPath.h"

namespace corvane {

// Sent to POST "/v1/devices/list". Encoded only.
struct DeviceListRequest {
  QString deviceID;  // "device_id"

  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const DeviceListRequest&, const DeviceListRequest&) = default;
};

// One device of the account; identified in lists by its device id.
struct BoundDevice {
  QString deviceID;                     // "device_id"
  bool current = false;                 // "current"
  std::optional<bool> online;           // "online"
  QString status;                       // "status"
  std::optional<QString> boundAt;       // "bound_at"
  std::optional<QString> lastSeenAt;    // "last_seen_at"
  std::optional<QString> platform;      // "platform"
  std::optional<QString> appVersion;    // "app_version"
  std::optional<QString> osVersion;     // "os_version"
  std::optional<QString> deviceStatus;  // "device_status"

  const QString& id() const { return deviceID; }

  static BoundDevice decode(const QJsonValue& value, const StrictJsonPath& path);
  static BoundDevice fromJson(const QByteArray& body);
  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const BoundDevice&, const BoundDevice&) = default;
};

struct DevicesListResponse {
  bool ok = false;               // "ok"
  std::optional<QString> error;  // "error"
  QList<BoundDevice> devices;    // "devices", in the backend's order

  static DevicesListResponse decode(const QJsonValue& value, const StrictJsonPath& path);
  static DevicesListResponse fromJson(const QByteArray& body);
  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const DevicesListResponse&, const DevicesListResponse&) = default;
};

// Sent to POST "/v1/devices/unbind". Encoded only.
struct DeviceUnbindRequest {
  QString deviceID;        // "device_id"
  QString targetDeviceID;  // "target_device_id"

  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const DeviceUnbindRequest&, const DeviceUnbindRequest&) = default;
};

// Sent to POST "/v1/referral/me". Encoded only.
struct ReferralDeviceRequest {
  QString deviceID;  // "device_id"

  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const ReferralDeviceRequest&, const ReferralDeviceRequest&) = default;
};

// Sent to POST "/v1/referral/bind". Encoded only.
struct ReferralBindRequest {
  QString deviceID;  // "device_id"
  QString code;      // "code", passed on unchanged

  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const ReferralBindRequest&, const ReferralBindRequest&) = default;
};

// Sent to POST "/v1/referral/history". Encoded only.
struct ReferralHistoryRequest {
  QString deviceID;               // "device_id"
  qint64 limit = 0;               // "limit"; the client asks for 20
  std::optional<QString> cursor;  // "cursor"; no value for the first page

  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const ReferralHistoryRequest&, const ReferralHistoryRequest&) = default;
};

struct ReferralAccount {
  QString username;  // "username"

  static ReferralAccount decode(const QJsonValue& value, const StrictJsonPath& path);
  static ReferralAccount fromJson(const QByteArray& body);
  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const ReferralAccount&, const ReferralAccount&) = default;
};

struct BoundReferral {
  QString type;                                       // "type"
  QString code;                                       // "code"
  std::optional<QString> displayName;                 // "display_name"
  QString status;                                     // "status"
  QString boundAt;                                    // "bound_at"
  bool firstPaymentBonusEligible = false;             // "first_payment_bonus_eligible"
  std::optional<qint64> firstPaymentBonusDays;        // "first_payment_bonus_days"
  std::optional<QString> firstPaymentBonusGrantedAt;  // "first_payment_bonus_granted_at"

  static BoundReferral decode(const QJsonValue& value, const StrictJsonPath& path);
  static BoundReferral fromJson(const QByteArray& body);
  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const BoundReferral&, const BoundReferral&) = default;
};

struct ReferralInvitee {
  std::optional<QString> displayName;                 // "display_name"
  std::optional<qint64> slotNumber;                   // "slot_number"
  QString status;                                     // "status"
  QString boundAt;                                    // "bound_at"
  std::optional<qint64> firstPaymentBonusDays;        // "first_payment_bonus_days"
  std::optional<QString> firstPaymentBonusGrantedAt;  // "first_payment_bonus_granted_at"

  static ReferralInvitee decode(const QJsonValue& value, const StrictJsonPath& path);
  static ReferralInvitee fromJson(const QByteArray& body);
  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const ReferralInvitee&, const ReferralInvitee&) = default;
};

struct ReferralInviterSummary {
  qint64 invitedCount = 0;          // "invited_count"
  qint64 maxInvitees = 0;           // "max_invitees"
  qint64 remainingSlots = 0;        // "remaining_slots"
  qint64 rewardDaysTotal = 0;       // "reward_days_total"
  QList<ReferralInvitee> invitees;  // "invitees"

  static ReferralInviterSummary decode(const QJsonValue& value, const StrictJsonPath& path);
  static ReferralInviterSummary fromJson(const QByteArray& body);
  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const ReferralInviterSummary&, const ReferralInviterSummary&) = default;
};

// Answer of "/v1/referral/me" and "/v1/referral/bind".
struct ReferralMeResponse {
  bool ok = false;                             // "ok"
  ReferralAccount account;                     // "account"
  QString referralCode;                        // "referral_code"
  std::optional<BoundReferral> boundReferral;  // "bound_referral"; no value means not bound
  ReferralInviterSummary inviterSummary;       // "inviter_summary"
  qint64 rewardDaysTotal = 0;                  // "reward_days_total"

  static ReferralMeResponse decode(const QJsonValue& value, const StrictJsonPath& path);
  static ReferralMeResponse fromJson(const QByteArray& body);
  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const ReferralMeResponse&, const ReferralMeResponse&) = default;
};

// One reward; identified in lists by its reward id.
struct ReferralHistoryItem {
  QString rewardID;                           // "reward_id"
  QString rewardType;                         // "reward_type"
  std::optional<QString> inviteeDisplayName;  // "invitee_display_name"
  std::optional<qint64> sourcePlanDays;       // "source_plan_days"
  qint64 rewardDays = 0;                      // "reward_days"
  QString status;                             // "status"; "reversed" marks a reward taken back
  QString grantedAt;                          // "granted_at"
  std::optional<QString> reversedAt;          // "reversed_at"
  std::optional<QString> reverseReason;       // "reverse_reason"

  const QString& id() const { return rewardID; }

  static ReferralHistoryItem decode(const QJsonValue& value, const StrictJsonPath& path);
  static ReferralHistoryItem fromJson(const QByteArray& body);
  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const ReferralHistoryItem&, const ReferralHistoryItem&) = default;
};

// Answer of "/v1/referral/history"; no cursor on the last page.
struct ReferralHistoryResponse {
  bool ok = false;                    // "ok"
  QList<ReferralHistoryItem> items;   // "items"
  std::optional<QString> nextCursor;  // "next_cursor"

  static ReferralHistoryResponse decode(const QJsonValue& value, const StrictJsonPath& path);
  static ReferralHistoryResponse fromJson(const QByteArray& body);
  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const ReferralHistoryResponse&, const ReferralHistoryResponse&) = default;
};

// Sent to POST "/v1/support/tickets". Encoded only.
struct SupportTicketRequest {
  QString deviceID;                      // "device_id"
  QString category;                      // "category"; "bug" or "support"
  QString email;                         // "email"
  QString message;                       // "message"
  std::optional<QString> diagnosticLog;  // "diagnostic_log"; left out when not attached
  QString appVersion;                    // "app_version", with the build number
  QString platform;                      // "platform"; always "macos"

  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const SupportTicketRequest&, const SupportTicketRequest&) = default;
};

}  // namespace corvane
