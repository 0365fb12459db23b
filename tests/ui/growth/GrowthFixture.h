#pragma once

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <chrono>

#include "support/ScreenServiceFakes.h"
#include "support/SessionTestBed.h"

namespace corvane::test {

inline const QString kReferralMePath = QStringLiteral("/v1/referral/me");
inline const QString kReferralHistoryPath = QStringLiteral("/v1/referral/history");
inline const QString kReferralBindPath = QStringLiteral("/v1/referral/bind");
inline const QString kPlansPath = QStringLiteral("/v1/plans");

inline QJsonObject planJson(const char* code, const char* name, const char* tier, qint64 cents,
                            std::optional<qint64> days, std::optional<qint64> trafficMB = {}) {
  QJsonObject plan{{"code", code},         {"name", name},      {"tier", tier},
                   {"price_cents", cents}, {"currency", "USD"}, {"device_limit", 3},
                   {"concurrent_limit", 2}};
  if (days) plan.insert(QStringLiteral("duration_days"), *days);
  if (trafficMB) plan.insert(QStringLiteral("traffic_limit_mb"), *trafficMB);
  return plan;
}

// The catalogue of the screens' tests: free, and four paid plans listed out of order.
inline QJsonObject plansJson() {
  return QJsonObject{
      {"ok", true},
      {"version", "v1"},
      {"free", QJsonObject{{"quota_mb", 500}}},
      {"plans", QJsonArray{planJson("free", "Free", "free", 0, std::nullopt, 500),
                           planJson("pro_year", "Pro Yearly", "pro", 4999, 365),
                           planJson("pro_month", "Pro Monthly", "pro", 999, 30, 102400),
                           planJson("pro_week", "Pro Weekly", "pro", 299, 7),
                           planJson("pro_quarter", "Pro Quarterly", "pro", 2499, 90)}},
      {"features", QJsonObject{{"auth_enabled", true}, {"iap_enabled", false}}}};
}

inline QJsonObject referralMeJson(const QString& code, bool bound) {
  QJsonObject body{{"ok", true},
                   {"account", QJsonObject{{"username", "alice1"}}},
                   {"referral_code", code},
                   {"inviter_summary", QJsonObject{{"invited_count", 3},
                                                   {"max_invitees", 10},
                                                   {"remaining_slots", 7},
                                                   {"reward_days_total", 12},
                                                   {"invitees", QJsonArray{}}}},
                   {"reward_days_total", 19}};
  if (bound) {
    body.insert(QStringLiteral("bound_referral"),
                QJsonObject{{"type", "user"},
                            {"code", "wxyz5678"},
                            {"status", "active"},
                            {"bound_at", "2026-01-02T00:00:00Z"},
                            {"first_payment_bonus_eligible", true},
                            {"first_payment_bonus_days", 7}});
  }
  return body;
}

inline QJsonObject rewardJson(int index, bool reversed = false) {
  QJsonObject item{{"reward_id", QStringLiteral("r%1").arg(index)},
                   {"reward_type", index % 2 ? "inviter_reward" : "invitee_first_payment_bonus"},
                   {"reward_days", 5},
                   {"status", reversed ? "reversed" : "granted"},
                   {"granted_at", "2026-01-10T08:00:00.250Z"}};
  if (reversed) item.insert(QStringLiteral("reversed_at"), QStringLiteral("2026-02-03T08:00:00Z"));
  return item;
}

// `count` rewards numbered from `first`, and a cursor when `next` is given.
inline QJsonObject historyJson(int first, int count, std::optional<QString> next) {
  QJsonArray items;
  for (int i = first; i < first + count; ++i) items.append(rewardJson(i));
  QJsonObject body{{"ok", true}, {"items", items}};
  if (next) body.insert(QStringLiteral("next_cursor"), *next);
  return body;
}

// A real session over a loopback backend that answers the referral and plan requests, and the
// fakes the screens are handed.
class GrowthFixture : public SessionTestBed, public ScreenServiceFakes {
 public:
  GrowthFixture() {
    backend.setReply(kPlansPath, ScriptedReply::json(200, plansJson()));
    backend.setReply(kReferralMePath, ScriptedReply::json(200, referralMeJson("abcd1234", false)));
    backend.setReply(kReferralHistoryPath, ScriptedReply::json(200, historyJson(1, 3, {})));
    backend.setReply(kReferralBindPath, ScriptedReply::json(200, referralMeJson("abcd1234", true)));
    backend.setReply(kBootstrapPath, ScriptedReply::json(200, signedInBootstrapJson("alice1")));
  }
  // The short waits end first, and whatever they let run on (a sign-in and its referral load)
  // ends before the session goes.
  ~GrowthFixture() {
    delay.finishAll();
    waitUntil([this] {
      return !session->isAuthenticating() && !session->isLoadingReferral() &&
             !session->isLoadingReferralHistory();
    });
  }

  // Signs in as `username` (none: an account without a user name) and forgets the requests the
  // sign-in made.
  void signIn(const QString& username = QStringLiteral("alice1")) {
    backend.queueReply(kSignInPath, ScriptedReply::json(200, signedInBootstrapJson(username)));
    runSync(session->authenticate(QStringLiteral("alice1"), QStringLiteral("secret1"), true));
    waitUntil([this] { return !session->isLoadingReferral() && !session->isAuthenticating(); });
    backend.clearRequests();
  }

  // Moves the short waits on and lets the coroutines they end run.
  void advance(std::chrono::milliseconds by) { delay.advance(by); }
};

}  // namespace corvane::test
