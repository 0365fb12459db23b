#pragma once

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <memory>

#include "app/AppLanguage.h"
#include "platform/HardwareIdentity.h"
#include "platform/ScenePhase.h"
#include "session/AppSession.h"
#include "support/Clock.h"
#include "support/FakeBackend.h"
#include "support/FakeSecretStore.h"
#include "support/Preferences.h"
#include "support/RunSync.h"

namespace corvane::test {

using namespace std::chrono_literals;

inline const QString kBootstrapPath = QStringLiteral("/v1/device/bootstrap");
inline const QString kSignInPath = QStringLiteral("/v1/auth/signin");
inline const QString kSignUpPath = QStringLiteral("/v1/auth/signup");
inline const QString kDevicesPath = QStringLiteral("/v1/devices/list");
inline const QString kUnbindPath = QStringLiteral("/v1/devices/unbind");
inline const QString kTicketsPath = QStringLiteral("/v1/support/tickets");
inline const QString kReferralPath = QStringLiteral("/v1/referral/me");

class FixedHardware final : public HardwareIdentity {
 public:
  std::optional<QString> hardwareSerial() const override { return QStringLiteral("SERIAL-1"); }
};

inline QJsonObject deviceJson() {
  return QJsonObject{{"device_id", "dev"}, {"status", "active"},        {"free_limit_mb", 1024},
                     {"free_used_mb", 24}, {"free_remaining_mb", 1000}, {"suspicious", false}};
}

inline QJsonObject guestBootstrapJson() {
  return QJsonObject{{"ok", true}, {"device", deviceJson()}};
}

inline QJsonObject accountBootstrapJson(const QString& username = QStringLiteral("alice")) {
  return QJsonObject{{"ok", true},
                     {"device", deviceJson()},
                     {"account", QJsonObject{{"user_id", "u1"},
                                             {"username", username},
                                             {"status", "active"}}},
                     {"auth", QJsonObject{{"access_token", "at1"},
                                          {"refresh_token", "rt1"},
                                          {"expires_in", 3600}}}};
}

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
// the device list, the referral overview and tickets with success.
class AccountFixture : public ::testing::Test {
 public:
  AccountFixture() {
    resetCurrentAppLanguageForTesting();
    backend.listen();
    backend.setReply(kBootstrapPath, ScriptedReply::json(200, guestBootstrapJson()));
    backend.setReply(kDevicesPath, ScriptedReply::json(200, devicesJson({})));
    backend.setReply(kReferralPath, ScriptedReply::json(200, QJsonObject{{"ok", true}}));
    backend.setReply(kTicketsPath, ScriptedReply::json(200, QJsonObject{{"ok", true}}));
    CorvaneAPI::Options options;
    options.requestTimeout = 5s;
    auto api = std::make_unique<CorvaneAPI>(backend.baseUrl(), &network, options);
    session = std::make_unique<AppSession>(std::move(api), secrets, hardware, prefs, clock);
    session->setBootstrapPollInterval(10ms);
  }
  ~AccountFixture() override {
    // Detached work must end before the network and the session go.
    waitUntil([this] {
      return !session->isBootstrapping() && !session->isAuthenticating() &&
             !session->isLoadingDevices();
    });
    QTest::qWait(50);
    resetCurrentAppLanguageForTesting();
  }

  // Signs in as `username` with `password`, which the session then keeps in the secret store.
  void signIn(const QString& username = QStringLiteral("alice"),
              const QString& password = QStringLiteral("secret1")) {
    backend.queueReply(kSignInPath, ScriptedReply::json(200, accountBootstrapJson(username)));
    // Later bootstraps keep naming the account.
    backend.setReply(kBootstrapPath, ScriptedReply::json(200, accountBootstrapJson(username)));
    runSync(session->authenticate(username, password, true));
    ASSERT_TRUE(session->isSignedIn()) << session->authError().value_or("").toStdString();
    waitUntil([this] { return !session->isLoadingDevices(); });
  }

  QTemporaryDir dir;
  Preferences prefs{dir.filePath(QStringLiteral("Corvane.conf"))};
  ManualClock clock;
  QNetworkAccessManager network;
  FakeBackend backend;
  FakeSecretStore secrets;
  FixedHardware hardware;
  ScenePhase scene{true};
  std::unique_ptr<AppSession> session;
};

}  // namespace corvane::test
