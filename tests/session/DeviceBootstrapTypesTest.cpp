/*
 * Exercises the session's JSON types in both directions: bytes into structs through fromJson() and
 * structs into bytes through toJson(). The edge cases start from one complete answer, change a
 * fragment of it with replaced(), and match the path carried by StrictJsonError, so a row shows
 * both that decoding fails and at which field. Encoding is checked by key lists, by searching the
 * bytes or by exact bytes, and round trips compare whole structs with operator==. The tests share
 * only the constant body and two helpers, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTimeZone>

#include "session/DeviceBootstrapTypes.h"
#include "support/StrictJsonError.h"

namespace corvane {
namespace {

// Parses with Qt itself and not with the types under test, so an encoder error cannot hide behind
// a matching decoder error. Only top-level keys are returned. Input that is not a JSON object
// gives an empty list. Sorting lets callers compare against an alphabetical list.
QStringList keysOf(const QByteArray& json) {
  QStringList keys = QJsonDocument::fromJson(json).object().keys();
  keys.sort();
  return keys;
}

// A full bootstrap answer; cases replace one fragment of it.
const QByteArray kFullBootstrap = R"({
  "ok": true,
  "error": "none",
  "auth": {"access_token": "at", "refresh_token": "rt", "expires_in": 3600, "token_type": "Bearer"},
  "device": {"device_id": "dev-1", "status": "active", "free_limit_mb": 1024,
             "free_used_mb": 24, "free_remaining_mb": 1000, "suspicious": false,
             "risk_reason": "vpn-hop"},
  "account": {"user_id": "u1", "username": "alice", "email": "a@example.com", "status": "active"},
  "plan": {"code": "pro_month", "name": "Pro", "tier": "pro", "traffic_limit_mb": 500000,
           "device_limit": 5, "concurrent_limit": 2},
  "subscription": {"id": "s1", "status": "active", "starts_at": "2025-01-01T00:00:00Z",
                   "ends_at": "2025-02-01T00:00:00.250Z", "traffic_used_mb": 12,
                   "traffic_quota_mb": 90000}
})";

// Works on a copy, so the shared body stays intact. The fragment must match byte for byte, spaces
// and line breaks included; without the check, a stale fragment would leave the body unchanged and
// its row would test the full answer. Every occurrence is replaced: "status": "active" alone would
// hit device, account and subscription, so a fragment has to be long enough to be unique.
QByteArray replaced(const char* from, const char* to) {
  QByteArray body = kFullBootstrap;
  EXPECT_TRUE(body.contains(from)) << from;
  return body.replace(from, to);
}

// Gives every optional part a value, which makes this the reference that the edge cases below
// depart from.
TEST(DeviceBootstrapTypesTest, FullBootstrapAnswerDecodesEveryField) {
  const DeviceBootstrapResponse answer = DeviceBootstrapResponse::fromJson(kFullBootstrap);
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.error, QStringLiteral("none"));
  // ASSERT and not EXPECT, here and for the other optional parts: the lines after it dereference
  // the optional, so the test has to stop when it is empty.
  ASSERT_TRUE(answer.auth);
  EXPECT_EQ(answer.auth->accessToken, QStringLiteral("at"));
  EXPECT_EQ(answer.auth->refreshToken, QStringLiteral("rt"));
  EXPECT_EQ(answer.auth->expiresIn, 3600);
  EXPECT_EQ(answer.auth->tokenType, QStringLiteral("Bearer"));
  EXPECT_EQ(answer.device.deviceID, QStringLiteral("dev-1"));
  EXPECT_EQ(answer.device.freeLimitMB, 1024);
  EXPECT_EQ(answer.device.freeUsedMB, 24);
  EXPECT_EQ(answer.device.freeRemainingMB, 1000);
  EXPECT_FALSE(answer.device.suspicious);
  EXPECT_EQ(answer.device.riskReason, QStringLiteral("vpn-hop"));
  ASSERT_TRUE(answer.account);
  EXPECT_EQ(answer.account->userID, QStringLiteral("u1"));
  EXPECT_EQ(answer.account->username, QStringLiteral("alice"));
  ASSERT_TRUE(answer.plan);
  EXPECT_EQ(answer.plan->trafficLimitMB, 500000);
  EXPECT_EQ(answer.plan->concurrentLimit, 2);
  ASSERT_TRUE(answer.subscription);
  // The date stays text exactly as received, including the .250 fraction; no date conversion takes
  // place here.
  EXPECT_EQ(answer.subscription->endsAt, QStringLiteral("2025-02-01T00:00:00.250Z"));
  EXPECT_EQ(answer.subscription->trafficQuotaMB, 90000);
}

// Separates three kinds of field. A required one fails when absent or null, an optional one
// decodes in both cases, and either kind fails on a value of the wrong type. There is no coercion,
// so 1 or "true" is not a bool and "3600" is not a number.
TEST(DeviceBootstrapTypesTest, BootstrapAnswerEdgeCases) {
  struct Case {
    const char* name;
    QByteArray body;
    // An empty string is a real expectation too: the error belongs to the body as a whole and not
    // to a field.
    const char* errorPath;  // nullptr: decodes
  };
  // Rows that swap an object for null or [] add a dummy key "x" to take over the old contents,
  // which keeps the body valid JSON. Whole numbers count by value and not by spelling: 3600.0,
  // 443.0 and 1e3 decode, 3600.5 does not. 9223372036854775808 is one above the largest signed
  // 64-bit value, so it must be refused and not wrapped or clamped. Keys are matched with their
  // case, so "Device": 3 is just another unknown key and does not disturb "device".
  const Case cases[] = {
      {"no device even with ok true",
       replaced(R"("device": {"device_id": "dev-1", "status": "active", "free_limit_mb": 1024,
             "free_used_mb": 24, "free_remaining_mb": 1000, "suspicious": false,
             "risk_reason": "vpn-hop"},)",
                ""),
       "device"},
      {"device null", replaced(R"("device": {)", R"("device": null, "x": {)"), "device"},
      {"device not an object", replaced(R"("device": {)", R"("device": [], "x": {)"), "device"},
      {"no ok", replaced(R"("ok": true,)", ""), "ok"},
      {"ok as 1", replaced(R"("ok": true)", R"("ok": 1)"), "ok"},
      {"ok as text", replaced(R"("ok": true)", R"("ok": "true")"), "ok"},
      {"error as number", replaced(R"("error": "none")", R"("error": 7)"), "error"},
      {"error null", replaced(R"("error": "none")", R"("error": null)"), nullptr},
      {"no account",
       replaced(
           R"("account": {"user_id": "u1", "username": "alice", "email": "a@example.com", "status": "active"},)",
           ""),
       nullptr},
      {"account null", replaced(R"("account": {)", R"("account": null, "x": {)"), nullptr},
      {"account without user_id", replaced(R"("user_id": "u1", )", ""), "account.user_id"},
      {"unknown keys",
       replaced(R"("ok": true,)", R"("ok": true, "future": {"a": [1]}, "Device": 3,)"), nullptr},
      {"expires_in with fraction", replaced(R"("expires_in": 3600)", R"("expires_in": 3600.5)"),
       "auth.expires_in"},
      {"expires_in as text", replaced(R"("expires_in": 3600)", R"("expires_in": "3600")"),
       "auth.expires_in"},
      {"expires_in 3600.0", replaced(R"("expires_in": 3600)", R"("expires_in": 3600.0)"), nullptr},
      {"expires_in 2^63", replaced(R"("expires_in": 3600)", R"("expires_in": 9223372036854775808)"),
       "auth.expires_in"},
      {"token_type null", replaced(R"("token_type": "Bearer")", R"("token_type": null)"), nullptr},
      {"free_limit_mb null", replaced(R"("free_limit_mb": 1024)", R"("free_limit_mb": null)"),
       "device.free_limit_mb"},
      {"suspicious as 0", replaced(R"("suspicious": false)", R"("suspicious": 0)"),
       "device.suspicious"},
      {"free_remaining_mb 443.0",
       replaced(R"("free_remaining_mb": 1000)", R"("free_remaining_mb": 443.0)"), nullptr},
      {"plan without traffic limit", replaced(R"("traffic_limit_mb": 500000,)", ""), nullptr},
      {"plan device_limit 1e3", replaced(R"("device_limit": 5)", R"("device_limit": 1e3)"),
       nullptr},
      {"subscription without ends_at", replaced(R"("ends_at": "2025-02-01T00:00:00.250Z",)", ""),
       "subscription.ends_at"},
      {"subscription quota null",
       replaced(R"("traffic_quota_mb": 90000)", R"("traffic_quota_mb": null)"), nullptr},
      {"body is an array", "[]", ""},
      {"body is a web page", "<html>502</html>", ""},
  };
  for (const Case& row : cases) {
    // The try sits inside the loop so that an expected failure ends only its own row.
    try {
      DeviceBootstrapResponse::fromJson(row.body);
      // Reached only when decoding returned, so a row that names an error path fails here.
      EXPECT_EQ(row.errorPath, nullptr) << row.name << " decoded";
    } catch (const StrictJsonError& error) {
      // Tells an unexpected failure apart from a wrong path, and keeps a null pointer out of the
      // conversion below. It ends the test at once, so later rows do not run.
      ASSERT_NE(row.errorPath, nullptr) << row.name << ": " << error.what();
      EXPECT_EQ(error.path(), QString::fromUtf8(row.errorPath)) << row.name;
    }
  }
}

// Covers both ways to have no value: account is null, while error, auth, plan, subscription and
// risk_reason are absent.
TEST(DeviceBootstrapTypesTest, AbsentOrNullOptionalsDecodeAsNoValue) {
  const auto answer = DeviceBootstrapResponse::fromJson(R"({"ok": false, "account": null,
      "device": {"device_id": "d", "status": "blocked", "free_limit_mb": 0, "free_used_mb": 0,
                 "free_remaining_mb": 0, "suspicious": true}})");
  EXPECT_FALSE(answer.ok);
  // Tests presence and not content: an error decoded as an empty string would count as a value and
  // fail here.
  EXPECT_FALSE(answer.error || answer.auth || answer.account || answer.plan || answer.subscription);
  EXPECT_FALSE(answer.device.riskReason);
  // The null account from the input is not written back. Re-encoding drops it just like the keys
  // that were absent, which leaves two top-level keys.
  EXPECT_EQ(keysOf(answer.toJson()), QStringList({"device", "ok"}));
}

TEST(DeviceBootstrapTypesTest, SubscriptionWithoutQuotaHasNoQuotaKey) {
  // Designated initializers must follow the declaration order of the members, so reordering the
  // struct breaks this code at compile time.
  const BootstrapSubscription subscription{.id = "s",
                                           .status = "active",
                                           .startsAt = "2025-01-01T00:00:00Z",
                                           .endsAt = "2025-02-01T00:00:00Z",
                                           .trafficUsedMB = 3,
                                           .trafficQuotaMB = std::nullopt};
  const QByteArray json = subscription.toJson();
  EXPECT_FALSE(json.contains("traffic_quota_mb")) << json.constData();
  // A plain byte search is enough because none of the values above contains the text "null".
  EXPECT_FALSE(json.contains("null")) << json.constData();
  // The missing key has to come back as no value, not as 0, or the two structs would differ.
  EXPECT_EQ(BootstrapSubscription::fromJson(json), subscription);
}

// Compares raw bytes, so it fixes more than the set of keys: output is compact and keys are in
// alphabetical order, whatever the order of the struct members. An optional without a value leaves
// no key behind, which is how AuthRequest serves both sign-in and sign-out.
TEST(DeviceBootstrapTypesTest, RequestsWriteExactlyTheirKeys) {
  struct Case {
    const char* name;
    QByteArray json;
    QByteArray expected;
  };
  // The first expected text needs the json delimiter because its value holds a bracket followed by
  // a quote, which would end a plain raw string early. In the sign-in row the password is pw"1 in
  // memory, and the backslash in the expected text is the JSON escape.
  const Case cases[] = {
      {"bootstrap never sends idfv_hash",
       DeviceBootstrapRequest{.deviceID = "d1",
                              .idfvHash = std::nullopt,
                              .appVersion = "1.0.0",
                              .platform = "macos",
                              .osVersion = "Debian GNU/Linux 12 (bookworm)"}
           .toJson(),
       R"json({"app_version":"1.0.0","device_id":"d1","os_version":"Debian GNU/Linux 12 (bookworm)","platform":"macos"})json"},
      {"sign-out is only the device",
       AuthRequest{.username = std::nullopt, .password = std::nullopt, .deviceID = "d1"}.toJson(),
       R"({"device_id":"d1"})"},
      {"sign-in", AuthRequest{.username = "alice", .password = "pw\"1", .deviceID = "d1"}.toJson(),
       R"({"device_id":"d1","password":"pw\"1","username":"alice"})"},
      {"change password",
       ChangePasswordRequest{.deviceID = "d1", .newPassword = "n", .signOutCurrentDevice = true}
           .toJson(),
       R"({"device_id":"d1","new_password":"n","sign_out_current_device":true})"},
      {"delete account", DeleteAccountRequest{.deviceID = "d1", .password = "p"}.toJson(),
       R"({"device_id":"d1","password":"p"})"},
  };
  for (const Case& row : cases) {
    EXPECT_EQ(row.json, row.expected) << row.name;
  }
}

// Here both fields are optional, so even {} decodes. Two things still fail: a body that is not a
// JSON object, such as a web page or an array, and a present field of the wrong type.
TEST(DeviceBootstrapTypesTest, ApiErrorResponseReadsAnyObject) {
  struct Case {
    const char* body;
    bool decodes;
    // Optional so that a missing or null ok stays distinct from false; a plain bool would merge
    // them.
    std::optional<bool> ok;
    std::optional<QString> error;
  };
  const Case cases[] = {
      {"{}", true, std::nullopt, std::nullopt},
      {R"({"ok":false,"error":"invalid_credentials","extra":[1]})", true, false,
       QStringLiteral("invalid_credentials")},
      {R"({"ok":null,"error":null})", true, std::nullopt, std::nullopt},
      {R"({"ok":"false"})", false, std::nullopt, std::nullopt},
      {R"({"error":404})", false, std::nullopt, std::nullopt},
      {"<!DOCTYPE html><html><body>Server error</body></html>", false, std::nullopt, std::nullopt},
      {R"(["ok"])", false, std::nullopt, std::nullopt},
  };
  for (const Case& row : cases) {
    try {
      const APIErrorResponse response = APIErrorResponse::fromJson(row.body);
      // Reports a body that decoded against expectation; the catch below covers the opposite case.
      EXPECT_TRUE(row.decodes) << row.body;
      EXPECT_EQ(response.ok, row.ok) << row.body;
      EXPECT_EQ(response.error, row.error) << row.body;
    } catch (const StrictJsonError&) {
      EXPECT_FALSE(row.decodes) << row.body;
    }
  }
}

// The expiry is written as a number of seconds since 2001-01-01 00:00 UTC. For 2025-01-01 that is
// 8,766 days times 86,400 seconds, or 757,382,400. The input is built in UTC, since local time
// would shift the count by the zone offset.
TEST(DeviceBootstrapTypesTest, StoredSessionDateCountsFrom2001) {
  const StoredAuthSession session{
      .accessToken = "at",
      .refreshToken = "rt",
      .expiresAt = QDateTime(QDate(2025, 1, 1), QTime(0, 0), QTimeZone::utc())};
  const QJsonObject object = QJsonDocument::fromJson(session.toJson()).object();
  // 24 years of which 6 are leap years: 8,766 days.
  EXPECT_EQ(object.value("expiresAt").toDouble(), 757'382'400.0);
  EXPECT_EQ(keysOf(session.toJson()), QStringList({"accessToken", "expiresAt", "refreshToken"}));
  // QDateTime compares as a point in time, so this shows that the moment itself survives.
  EXPECT_EQ(StoredAuthSession::fromJson(session.toJson()), session);
}

// The stored number may be zero, negative or fractional, but it must be a number whose date can be
// represented.
TEST(DeviceBootstrapTypesTest, StoredSessionDateForms) {
  struct Case {
    // Pasted into the body unquoted, so a row chooses the JSON type as well: the row with escaped
    // quotes yields text, and text is refused even when it holds digits.
    const char* expiresAt;
    std::optional<qint64> msecsSince1970;  // no value: fails
  };
  // Each expected value is 978,307,200,000, the Unix milliseconds at the start of 2001, plus the
  // seconds times 1,000. For -1.5 that gives 978,307,200,000 - 1,500 = 978,307,198,500. The 1e300
  // rows are valid JSON numbers far beyond 64-bit milliseconds, so they must fail and not
  // overflow.
  const Case cases[] = {
      {"0", 978'307'200'000},          {"757382400.123", 1'735'689'600'123},
      {"-1.5", 978'307'198'500},       {"757382400", 1'735'689'600'000},
      {"\"757382400\"", std::nullopt}, {"null", std::nullopt},
      {"1e300", std::nullopt},         {"-1e300", std::nullopt},
  };
  for (const Case& row : cases) {
    const QByteArray body =
        QByteArray(R"({"accessToken":"a","refreshToken":"r","expiresAt":)") + row.expiresAt + "}";
    try {
      const StoredAuthSession session = StoredAuthSession::fromJson(body);
      ASSERT_TRUE(row.msecsSince1970) << row.expiresAt << " decoded";
      EXPECT_EQ(session.expiresAt.toMSecsSinceEpoch(), *row.msecsSince1970) << row.expiresAt;
      // Encoding must keep the milliseconds: if .123 were lost on the way out, the second decode
      // would give a different session.
      EXPECT_EQ(StoredAuthSession::fromJson(session.toJson()), session) << row.expiresAt;
    } catch (const StrictJsonError& error) {
      EXPECT_FALSE(row.msecsSince1970) << row.expiresAt << ": " << error.what();
      EXPECT_EQ(error.path(), QStringLiteral("expiresAt"));
    }
  }
}

// Decodes, encodes and decodes again, then compares structs and not bytes, so spacing and key
// order in the input do not matter.
TEST(DeviceBootstrapTypesTest, AnswersSurviveEncodeAndDecode) {
  const DeviceBootstrapResponse full = DeviceBootstrapResponse::fromJson(kFullBootstrap);
  EXPECT_EQ(DeviceBootstrapResponse::fromJson(full.toJson()), full);
  // An answer without its tokens is still a complete value: auth is optional here, so the key
  // disappears and the rest decodes to an equal struct.
  DeviceBootstrapResponse cached = full;
  cached.auth.reset();
  EXPECT_FALSE(cached.toJson().contains("\"auth\""));
  EXPECT_EQ(DeviceBootstrapResponse::fromJson(cached.toJson()), cached);

  // token_type is left out on purpose, so the round trip also covers an optional member inside
  // auth.
  const auto refresh = AuthRefreshResponse::fromJson(
      R"({"ok":true,"auth":{"access_token":"a","refresh_token":"r","expires_in":60}})");
  EXPECT_EQ(AuthRefreshResponse::fromJson(refresh.toJson()), refresh);
  // In contrast to the bootstrap answer, a refresh answer without auth is an error.
  EXPECT_THROW(AuthRefreshResponse::fromJson(R"({"ok":true})"), StrictJsonError);

  const auto apiError = APIErrorResponse::fromJson(R"({"ok":false,"error":"x"})");
  EXPECT_EQ(APIErrorResponse::fromJson(apiError.toJson()), apiError);

  const auto credential =
      AccountPasswordCredential::fromJson(R"({"username":"alice","password":"p\u00e4ss \"w\""})");
  EXPECT_EQ(credential.password, QStringLiteral("päss \"w\""));
  EXPECT_EQ(AccountPasswordCredential::fromJson(credential.toJson()), credential);
  EXPECT_THROW(AccountPasswordCredential::fromJson(R"({"username":"alice"})"), StrictJsonError);
}

}  // namespace
}  // namespace corvane
