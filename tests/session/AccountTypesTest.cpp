/*
 * Checks how the account request and answer types are written to and read from JSON. Sample
 * objects are joined into whole answers, often with one part altered, and expectDecodeOutcomes
 * compares either success or the exact path of the faulty field. Further tests read decoded
 * values, compare request bytes and send answers through toJson and fromJson again. Optional keys
 * may be missing or null and are then left out when written, while missing required keys and wrong
 * types are errors.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "session/AccountTypes.h"
#include "support/StrictJsonError.h"

namespace corvane {
namespace {

// Carries the optional keys as well as the required device_id, current and status, so a round trip
// covers them too.
const QByteArray kFullDevice = R"({"device_id":"d2","current":false,"online":true,
  "status":"bound","bound_at":"2025-01-02T03:04:05Z","last_seen_at":"2025-03-01T00:00:00.5Z",
  "platform":"windows","app_version":"2.1 build 40","os_version":"10.0.19045",
  "device_status":"active"})";

const QByteArray kInvitee = R"({"display_name":"bob","slot_number":1,"status":"bound",
  "bound_at":"2025-01-05T00:00:00Z","first_payment_bonus_days":7,
  "first_payment_bonus_granted_at":"2025-01-06T00:00:00Z"})";

const QByteArray kBoundReferral = R"({"type":"user","code":"ABC123","display_name":"carol",
  "status":"bound","bound_at":"2025-01-01T00:00:00Z","first_payment_bonus_eligible":true,
  "first_payment_bonus_days":7,"first_payment_bonus_granted_at":"2025-01-09T00:00:00Z"})";

// An empty boundReferral leaves the key out, while the text "null" writes it with a null value.
// The two reward_days_total values differ on purpose, 14 inside inviter_summary and 21 at the top
// level, so that mixing them up is noticed.
QByteArray referralMeAnswer(const QByteArray& boundReferral, const QByteArray& invitees = "[]") {
  QByteArray body = R"({"ok":true,"account":{"username":"alice"},"referral_code":"XYZ789",)";
  if (!boundReferral.isEmpty()) body += R"("bound_referral":)" + boundReferral + ",";
  return body + R"("inviter_summary":{"invited_count":1,"max_invitees":5,"remaining_slots":4,)" +
         R"("reward_days_total":14,"invitees":)" + invitees + R"(},"reward_days_total":21})";
}

const QByteArray kHistoryItem = R"({"reward_id":"r1","reward_type":"inviter_reward",
  "invitee_display_name":"bob","source_plan_days":30,"reward_days":7,"status":"reversed",
  "granted_at":"2025-02-01T00:00:00Z","reversed_at":"2025-02-03T00:00:00Z","reverse_reason":"refund"})";

struct DecodeCase {
  const char* name;
  QByteArray body;
  // The path names nested keys with dots and list entries with an index from 0, as in
  // "devices[1].current".
  const char* errorPath;  // nullptr: decodes
};

// T is any answer type with a static fromJson. An error of another type is not caught here and
// fails the calling test.
template <typename T>
void expectDecodeOutcomes(const std::initializer_list<DecodeCase>& cases) {
  for (const DecodeCase& row : cases) {
    try {
      T::fromJson(row.body);
      // Reached only when decoding succeeded, so a row that expects an error path fails here.
      EXPECT_EQ(row.errorPath, nullptr) << row.name << " decoded";
    } catch (const StrictJsonError& error) {
      // An unexpected error ends the function at once, so the rows after it are not run.
      ASSERT_NE(row.errorPath, nullptr) << row.name << ": " << error.what();
      EXPECT_EQ(error.path(), QString::fromUtf8(row.errorPath)) << row.name << ": " << error.what();
    }
  }
}

TEST(AccountTypesTest, DeviceListEdgeCases) {
  // The devices key is required even when ok is false; an empty list is enough. Types are strict,
  // so 1 is not accepted for a boolean, whereas null for the optional online counts as absent. In
  // the third row the first device is complete, which puts the error at index 1.
  expectDecodeOutcomes<DevicesListResponse>({
      {"refused without devices", R"({"ok":false,"error":"unauthorized"})", "devices"},
      {"refused with empty devices", R"({"ok":false,"error":"unauthorized","devices":[]})",
       nullptr},
      {"device without current",
       R"({"ok":true,"devices":[)" + kFullDevice + R"(,{"device_id":"d1","status":"bound"}]})",
       "devices[1].current"},
      {"current as 1", R"({"ok":true,"devices":[{"device_id":"d1","current":1,"status":"x"}]})",
       "devices[0].current"},
      {"online null",
       R"({"ok":true,"devices":[{"device_id":"d1","current":true,"status":"x","online":null}]})",
       nullptr},
      {"online as text",
       R"({"ok":true,"devices":[{"device_id":"d1","current":true,"status":"x","online":"yes"}]})",
       "devices[0].online"},
  });
  // A refusal is ordinary data and not a decoding error, so the caller has to look at ok and
  // error.
  const auto refused =
      DevicesListResponse::fromJson(R"({"ok":false,"error":"unauthorized","devices":[]})");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, QStringLiteral("unauthorized"));
}

TEST(AccountTypesTest, DeviceWithOnlyRequiredKeysHasEveryOtherFieldEmpty) {
  const BoundDevice device =
      BoundDevice::fromJson(R"({"device_id":"d1","current":true,"status":"bound"})");
  // Members not named in the initializer keep their defaults, so the comparison also shows that no
  // other field was filled in.
  EXPECT_EQ(device, (BoundDevice{.deviceID = "d1", .current = true, .status = "bound"}));
  EXPECT_EQ(device.id(), QStringLiteral("d1"));
  // Three keys mean that the empty fields are left out and not written as null.
  EXPECT_EQ(QJsonDocument::fromJson(device.toJson()).object().size(), 3);
}

TEST(AccountTypesTest, ReferralMeAnswerEdgeCases) {
  // replace() changes its array in place, so the shared constants are copied first. Each search
  // text is picked to hit one spot: "21}" matches just the top-level total, since the inner one is
  // 14, and "true" occurs once in kBoundReferral.
  expectDecodeOutcomes<ReferralMeResponse>({
      {"bound", referralMeAnswer(kBoundReferral, "[" + kInvitee + "]"), nullptr},
      {"without inviter_summary",
       R"({"ok":true,"account":{"username":"a"},"referral_code":"X","reward_days_total":0})",
       "inviter_summary"},
      {"without account username", referralMeAnswer("").replace(R"({"username":"alice"})", "{}"),
       "account.username"},
      {"second invitee without bound_at",
       referralMeAnswer(
           "", "[" + kInvitee + "," +
                   QByteArray(kInvitee).replace(R"("bound_at":"2025-01-05T00:00:00Z",)", "") + "]"),
       "inviter_summary.invitees[1].bound_at"},
      {"bound referral eligibility as text",
       referralMeAnswer(QByteArray(kBoundReferral).replace("true", "\"true\"")),
       "bound_referral.first_payment_bonus_eligible"},
      {"reward days with fraction", referralMeAnswer("").replace("21}", "21.5}"),
       "reward_days_total"},
  });
  // A missing key and an explicit null both mean that no referral is bound.
  for (const QByteArray& notBound : {referralMeAnswer(""), referralMeAnswer("null")}) {
    EXPECT_FALSE(ReferralMeResponse::fromJson(notBound).boundReferral) << notBound.constData();
  }
  const auto bound =
      ReferralMeResponse::fromJson(referralMeAnswer(kBoundReferral, "[" + kInvitee + "]"));
  ASSERT_TRUE(bound.boundReferral);
  EXPECT_EQ(bound.boundReferral->displayName, QStringLiteral("carol"));
  EXPECT_EQ(bound.inviterSummary.invitees.at(0).slotNumber, 1);
  // 21 is the top-level total and 14 below is the inviter's own; both use the same key name at
  // different levels.
  EXPECT_EQ(bound.rewardDaysTotal, 21);
  EXPECT_EQ(bound.inviterSummary.rewardDaysTotal, 14);
}

TEST(AccountTypesTest, ReferralHistoryEdgeCases) {
  // The search text starts with the quote before reward_days, so source_plan_days is left alone.
  // The items key is required even when a cursor is present.
  expectDecodeOutcomes<ReferralHistoryResponse>({
      {"reward days as text",
       R"({"ok":true,"items":[)" +
           QByteArray(kHistoryItem).replace("\"reward_days\":7", "\"reward_days\":\"7\"") + "]}",
       "items[0].reward_days"},
      {"no items", R"({"ok":true,"next_cursor":"c"})", "items"},
      {"cursor as number", R"({"ok":true,"items":[],"next_cursor":5})", "next_cursor"},
  });
  const auto last =
      ReferralHistoryResponse::fromJson(R"({"ok":true,"items":[)" + kHistoryItem + "]}");
  // Without next_cursor there are no further pages. An empty items list does not mean the same, as
  // the answer below still has a cursor.
  EXPECT_FALSE(last.nextCursor);
  EXPECT_EQ(last.items.at(0).id(), QStringLiteral("r1"));
  // Timestamps stay as the text that was received and are not turned into dates.
  EXPECT_EQ(last.items.at(0).reversedAt, QStringLiteral("2025-02-03T00:00:00Z"));
  const auto more =
      ReferralHistoryResponse::fromJson(R"({"ok":true,"items":[],"next_cursor":"p2"})");
  EXPECT_EQ(more.nextCursor, QStringLiteral("p2"));
}

TEST(AccountTypesTest, RequestsWriteExactlyTheirKeys) {
  struct Case {
    const char* name;
    QByteArray json;
    QByteArray expected;
  };
  // The bytes are compared exactly. QJsonObject sorts its keys, so the expected text is
  // alphabetical and not in member order. An unset cursor or log is left out, and the spaces
  // around the bind code are kept. The ticket rows need the json delimiter because the text (1)
  // followed by a quote would end a plain raw string. Inside it, \n is the two-character JSON
  // escape for the real line break in diagnosticLog.
  const Case cases[] = {
      {"device list", DeviceListRequest{.deviceID = "d1"}.toJson(), R"({"device_id":"d1"})"},
      {"referral me", ReferralDeviceRequest{.deviceID = "d1"}.toJson(), R"({"device_id":"d1"})"},
      {"unbind", DeviceUnbindRequest{.deviceID = "d1", .targetDeviceID = "d2"}.toJson(),
       R"({"device_id":"d1","target_device_id":"d2"})"},
      {"bind code unchanged", ReferralBindRequest{.deviceID = "d1", .code = " abc "}.toJson(),
       R"({"code":" abc ","device_id":"d1"})"},
      {"first history page", ReferralHistoryRequest{.deviceID = "d1", .limit = 20}.toJson(),
       R"({"device_id":"d1","limit":20})"},
      {"next history page",
       ReferralHistoryRequest{.deviceID = "d1", .limit = 20, .cursor = "p2"}.toJson(),
       R"({"cursor":"p2","device_id":"d1","limit":20})"},
      {"ticket without log",
       SupportTicketRequest{.deviceID = "d1",
                            .category = "support",
                            .email = "a@example.com",
                            .message = "Hi",
                            .appVersion = "1.0.0 (1)",
                            .platform = "macos"}
           .toJson(),
       R"json({"app_version":"1.0.0 (1)","category":"support","device_id":"d1","email":"a@example.com","message":"Hi","platform":"macos"})json"},
      {"bug with log",
       SupportTicketRequest{.deviceID = "d1",
                            .category = "bug",
                            .email = "a@example.com",
                            .message = "Broken",
                            .diagnosticLog = "line 1\nline 2",
                            .appVersion = "1.0.0 (1)",
                            .platform = "macos"}
           .toJson(),
       R"json({"app_version":"1.0.0 (1)","category":"bug","device_id":"d1","diagnostic_log":"line 1\nline 2","email":"a@example.com","message":"Broken","platform":"macos"})json"},
  };
  for (const Case& row : cases) {
    EXPECT_EQ(row.json, row.expected) << row.name;
  }
}

TEST(AccountTypesTest, AnswersSurviveEncodeAndDecode) {
  // The second device has only required keys, so the comparison covers filled and absent optionals
  // together.
  const auto devices =
      DevicesListResponse::fromJson(R"({"ok":true,"devices":[)" + kFullDevice +
                                    R"(,{"device_id":"d1","current":true,"status":"b"}]})");
  EXPECT_EQ(DevicesListResponse::fromJson(devices.toJson()), devices);
  // The second invitee shows that status and bound_at are enough, and its "t" passes because
  // timestamps are not parsed.
  const auto bound = ReferralMeResponse::fromJson(
      referralMeAnswer(kBoundReferral, "[" + kInvitee + ",{\"status\":\"s\",\"bound_at\":\"t\"}]"));
  EXPECT_EQ(ReferralMeResponse::fromJson(bound.toJson()), bound);
  const auto unbound = ReferralMeResponse::fromJson(referralMeAnswer("null"));
  // A null that was read is not written back as null; the key disappears, and decoding the result
  // still gives an equal value.
  EXPECT_FALSE(unbound.toJson().contains("bound_referral"));
  EXPECT_EQ(ReferralMeResponse::fromJson(unbound.toJson()), unbound);
  // The second item leaves out the invitee name, plan days and reversal fields, so these must stay
  // absent after the round trip.
  const auto history = ReferralHistoryResponse::fromJson(
      R"({"ok":true,"items":[)" + kHistoryItem +
      R"(,{"reward_id":"r2","reward_type":"invitee_first_payment_bonus","reward_days":3,"status":"granted","granted_at":"t"}],"next_cursor":"c"})");
  EXPECT_EQ(ReferralHistoryResponse::fromJson(history.toJson()), history);
}

}  // namespace
}  // namespace corvane
