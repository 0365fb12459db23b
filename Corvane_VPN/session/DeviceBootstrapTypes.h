#pragma once

// Bodies of device activation and authentication, and the two records kept in the secret store.
// Decoders take a JSON value (or a whole body with fromJson) and throw StrictJsonError naming the
// failing key path; encoders write only the keys listed beside each field.

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

#include "support/StrictJsonPath.h"

namespace corvane {

// Sent to POST "/v1/device/bootstrap". Encoded only.
struct DeviceBootstrapRequest {
  QString deviceID;                 // "device_id"
  std::optional<QString> idfvHash;  // "idfv_hash"; this client never sets it
  QString appVersion;               // "app_version"
  QString platform;                 // "platform"; always "macos"
  QString osVersion;                // "os_version"

  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const DeviceBootstrapRequest&, const DeviceBootstrapRequest&) = default;
};

struct AuthSessionResponse {
  QString accessToken;               // "access_token"
  QString refreshToken;              // "refresh_token"
  qint64 expiresIn = 0;              // "expires_in", seconds
  std::optional<QString> tokenType;  // "token_type"

  static AuthSessionResponse decode(const QJsonValue& value, const StrictJsonPath& path);
  static AuthSessionResponse fromJson(const QByteArray& body);
  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const AuthSessionResponse&, const AuthSessionResponse&) = default;
};

struct BootstrapDevice {
  QString deviceID;                   // "device_id"
  QString status;                     // "status"; "blocked" denies use of the VPN
  qint64 freeLimitMB = 0;             // "free_limit_mb"
  qint64 freeUsedMB = 0;              // "free_used_mb"
  qint64 freeRemainingMB = 0;         // "free_remaining_mb"
  bool suspicious = false;            // "suspicious"
  std::optional<QString> riskReason;  // "risk_reason"

  static BootstrapDevice decode(const QJsonValue& value, const StrictJsonPath& path);
  static BootstrapDevice fromJson(const QByteArray& body);
  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const BootstrapDevice&, const BootstrapDevice&) = default;
};

struct BootstrapAccount {
  QString userID;                   // "user_id"
  std::optional<QString> username;  // "username"
  std::optional<QString> email;     // "email"
  QString status;                   // "status"

  static BootstrapAccount decode(const QJsonValue& value, const StrictJsonPath& path);
  static BootstrapAccount fromJson(const QByteArray& body);
  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const BootstrapAccount&, const BootstrapAccount&) = default;
};

struct BootstrapPlan {
  QString code;                          // "code"; "free" marks the free plan
  QString name;                          // "name"
  QString tier;                          // "tier"; "pro" gives pro access
  std::optional<qint64> trafficLimitMB;  // "traffic_limit_mb"
  qint64 deviceLimit = 0;                // "device_limit"
  qint64 concurrentLimit = 0;            // "concurrent_limit"

  static BootstrapPlan decode(const QJsonValue& value, const StrictJsonPath& path);
  static BootstrapPlan fromJson(const QByteArray& body);
  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const BootstrapPlan&, const BootstrapPlan&) = default;
};

struct BootstrapSubscription {
  QString id;                            // "id"
  QString status;                        // "status"
  QString startsAt;                      // "starts_at", ISO 8601 text as received
  QString endsAt;                        // "ends_at", ISO 8601 text as received
  qint64 trafficUsedMB = 0;              // "traffic_used_mb"
  std::optional<qint64> trafficQuotaMB;  // "traffic_quota_mb"; no value means no quota

  static BootstrapSubscription decode(const QJsonValue& value, const StrictJsonPath& path);
  static BootstrapSubscription fromJson(const QByteArray& body);
  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const BootstrapSubscription&, const BootstrapSubscription&) = default;
};

// Answer of the device bootstrap, sign-up and sign-in; the bootstrap cache keeps it with `auth`
// cleared (tokens live only in the secret store).
struct DeviceBootstrapResponse {
  bool ok = false;                                    // "ok"
  std::optional<QString> error;                       // "error"
  std::optional<AuthSessionResponse> auth;            // "auth"
  BootstrapDevice device;                             // "device"
  std::optional<BootstrapAccount> account;            // "account"; present means signed in
  std::optional<BootstrapPlan> plan;                  // "plan"
  std::optional<BootstrapSubscription> subscription;  // "subscription"

  static DeviceBootstrapResponse decode(const QJsonValue& value, const StrictJsonPath& path);
  static DeviceBootstrapResponse fromJson(const QByteArray& body);
  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const DeviceBootstrapResponse&, const DeviceBootstrapResponse&) = default;
};

// Answer of "/v1/auth/refresh".
struct AuthRefreshResponse {
  bool ok = false;           // "ok"
  AuthSessionResponse auth;  // "auth"

  static AuthRefreshResponse decode(const QJsonValue& value, const StrictJsonPath& path);
  static AuthRefreshResponse fromJson(const QByteArray& body);
  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const AuthRefreshResponse&, const AuthRefreshResponse&) = default;
};

// Sent to sign-up, sign-in (username, password, device) and sign-out (device only). Encoded only.
struct AuthRequest {
  std::optional<QString> username;  // "username", lower-cased by the caller
  std::optional<QString> password;  // "password"
  QString deviceID;                 // "device_id"
  std::optional<QString> idfvHash;  // "idfv_hash"; this client never sets it

  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const AuthRequest&, const AuthRequest&) = default;
};

// Read from any answer for the status and success checks. Any JSON object decodes, the empty
// one included.
struct APIErrorResponse {
  std::optional<bool> ok;        // "ok"
  std::optional<QString> error;  // "error"

  static APIErrorResponse decode(const QJsonValue& value, const StrictJsonPath& path);
  static APIErrorResponse fromJson(const QByteArray& body);
  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const APIErrorResponse&, const APIErrorResponse&) = default;
};

// Sent to POST "/v1/auth/change-password". Encoded only.
struct ChangePasswordRequest {
  QString deviceID;                   // "device_id"
  QString newPassword;                // "new_password"
  bool signOutCurrentDevice = false;  // "sign_out_current_device"

  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const ChangePasswordRequest&, const ChangePasswordRequest&) = default;
};

// Sent to POST "/v1/auth/delete-account". Encoded only.
struct DeleteAccountRequest {
  QString deviceID;  // "device_id"
  QString password;  // "password"

  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const DeleteAccountRequest&, const DeleteAccountRequest&) = default;
};

// The token record kept in the secret store. "expiresAt" is a JSON number of seconds (with
// fraction) since 2001-01-01T00:00:00Z, not since 1970; held here in UTC with millisecond
// precision.
struct StoredAuthSession {
  QString accessToken;   // "accessToken"
  QString refreshToken;  // "refreshToken"
  QDateTime expiresAt;   // "expiresAt"

  // 2001-01-01T00:00:00Z in milliseconds since 1970.
  static constexpr qint64 kReferenceDateMSecs = 978'307'200'000;

  static StoredAuthSession decode(const QJsonValue& value, const StrictJsonPath& path);
  static StoredAuthSession fromJson(const QByteArray& body);
  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const StoredAuthSession&, const StoredAuthSession&) = default;
};

// The account credential record kept in the secret store (the password store's `Credential`).
struct AccountPasswordCredential {
  QString username;  // "username", lower-cased
  QString password;  // "password"

  static AccountPasswordCredential decode(const QJsonValue& value, const StrictJsonPath& path);
  static AccountPasswordCredential fromJson(const QByteArray& body);
  QJsonObject toJsonObject() const;
  QByteArray toJson() const;
  friend bool operator==(const AccountPasswordCredential&,
                         const AccountPasswordCredential&) = default;
};

}  // namespace corvane
