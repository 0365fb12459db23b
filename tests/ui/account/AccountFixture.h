#pragma once

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <chrono>

#include "support/Detach.h"
#include "support/ScreenServiceFakes.h"
#include "support/SessionTestBed.h"

namespace corvane::test {

using namespace std::chrono_literals;

inline const QString kSignUpPath = QStringLiteral("/v1/auth/signup");
inline const QString kDevicesPath = QStringLiteral("/v1/devices/list");
inline const QString kUnbindPath = QStringLiteral("/v1/devices/unbind");
inline const QString kTicketsPath = QStringLiteral("/v1/support/tickets");
inline const QString kReferralPath = QStringLiteral("/v1/referral/me");

inline QJsonObject boundDeviceJson(const QString& id, bool current, const QJsonObject& extra = {}) {
  QJsonObject device{{"device_id", id}, {"current", current}, {"status", "active"}};
  for (auto it = extra.begin(); it != extra.end(); ++it) device.insert(it.key(), it.value());
  return device;
}

inline QJsonObject devicesJson(const QJsonArray& devices) {
  return QJsonObject{{"ok", true}, {"devices", devices}};
}

inline QJsonObject errorJson(const char* code) { return QJsonObject{{"ok", false}, {"error", code}}; }

// An account session over a fake backend on 127.0.0.1 that answers the bootstrap as a guest and
// the device list, the referral overview and tickets with success, and the fakes the account
// screens are handed.
class AccountFixture : public ::testing::Test, public SessionTestBed, public ScreenServiceFakes {
 public:
  AccountFixture() {
    backend.setReply(kBootstrapPath, ScriptedReply::json(200, guestBootstrapJson()));
    backend.setReply(kDevicesPath, ScriptedReply::json(200, devicesJson({})));
    backend.setReply(kReferralPath, ScriptedReply::json(200, QJsonObject{{"ok", true}}));
    backend.setReply(kTicketsPath, ScriptedReply::json(200, QJsonObject{{"ok", true}}));
  }
  ~AccountFixture() override {
    // Detached work must end before the network and the session go; waits on the short delays
    // end now rather than with the delay.
    delay.finishAll();
    waitUntil([this] {
      return !session->isBootstrapping() && !session->isAuthenticating() &&
             !session->isLoadingDevices() && runningDetachedTasks() <= detachedBefore_;
    });
  }

  // Signs in as `username` with `password`, which the session then keeps in the secret store.
  void signIn(const QString& username = QStringLiteral("alice"),
              const QString& password = QStringLiteral("secret1")) {
    backend.queueReply(kSignInPath, ScriptedReply::json(200, signedInBootstrapJson(username)));
    // Later bootstraps keep naming the account.
    backend.setReply(kBootstrapPath, ScriptedReply::json(200, signedInBootstrapJson(username)));
    runSync(session->authenticate(username, password, true));
    ASSERT_TRUE(session->isSignedIn()) << session->authError().value_or("").toStdString();
    waitUntil([this] { return !session->isLoadingDevices(); });
  }

 private:
  const int detachedBefore_ = runningDetachedTasks();
};

}  // namespace corvane::test
