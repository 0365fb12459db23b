#pragma once

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <chrono>
#include <memory>

#include "l10n/AppLanguage.h"
#include "app/AppSettings.h"
#include "platform/AppGroupContainer.h"
#include "platform/HardwareIdentity.h"
#include "session/AppSession.h"
#include "support/Clock.h"
#include "support/FakeBackend.h"
#include "support/FakeSecretStore.h"
#include "support/Preferences.h"
#include "support/RunSync.h"
#include "tunnel/DiagnosticsLog.h"

namespace corvane::test {

inline const QString kBootstrapPath = QStringLiteral("/v1/device/bootstrap");
inline const QString kSignInPath = QStringLiteral("/v1/auth/signin");

// The device part of every bootstrap answer.
inline QJsonObject deviceJson() {
  return QJsonObject{{"device_id", "dev"}, {"status", "active"},        {"free_limit_mb", 1024},
                     {"free_used_mb", 24}, {"free_remaining_mb", 1000}, {"suspicious", false}};
}

inline QJsonObject guestBootstrapJson() {
  return QJsonObject{{"ok", true}, {"device", deviceJson()}};
}

// The bootstrap or sign-in answer of an account named `username` (none: an account without a
// user name), with the access token "at1" and the refresh token "rt1".
inline QJsonObject signedInBootstrapJson(const QString& username = QStringLiteral("alice1")) {
  QJsonObject account{{"user_id", "u1"}, {"status", "active"}};
  if (!username.isEmpty()) account.insert(QStringLiteral("username"), username);
  return QJsonObject{
      {"ok", true},
      {"device", deviceJson()},
      {"account", account},
      {"auth",
       QJsonObject{{"access_token", "at1"}, {"refresh_token", "rt1"}, {"expires_in", 3600}}}};
}

// An AppSession against a FakeBackend on 127.0.0.1, with settings, preferences and a diagnostics
// log in a temporary directory: what the account, growth and support screens work with. The app
// language starts and ends as the default.
class SessionTestBed {
 public:
  class FixedHardware final : public HardwareIdentity {
   public:
    std::optional<QString> hardwareSerial() const override { return QStringLiteral("SERIAL-1"); }
  };

  // A request the backend holds back fails after `requestTimeout`.
  explicit SessionTestBed(std::chrono::milliseconds requestTimeout = std::chrono::seconds(5))
      : requestTimeout_(requestTimeout) {
    resetCurrentAppLanguageForTesting();
    backend.listen();
    remakeSession();
  }
  ~SessionTestBed() { resetCurrentAppLanguageForTesting(); }

  // A fresh session, as at a launch: it loads the device identifier anew.
  void remakeSession() {
    CorvaneAPI::Options options;
    options.requestTimeout = requestTimeout_;
    options.nodesTimeout = std::chrono::seconds(5);
    session.reset();
    session = std::make_unique<AppSession>(
        std::make_unique<CorvaneAPI>(backend.baseUrl(), &network, options), secrets, hardware,
        preferences, clock);
    session->setBootstrapPollInterval(std::chrono::milliseconds(10));
  }
  Q_DISABLE_COPY_MOVE(SessionTestBed)

  // Signs in as "alice1" with the access token "at1", then forgets the requests that took.
  void signIn() {
    backend.queueReply(kSignInPath, ScriptedReply::json(200, signedInBootstrapJson()));
    runSync(session->authenticate(QStringLiteral("alice1"), QStringLiteral("secret1"), true));
    backend.clearRequests();
  }

  QTemporaryDir dir;
  Preferences preferences{dir.filePath(QStringLiteral("Corvane.conf"))};
  ManualClock clock;
  QNetworkAccessManager network;
  FakeBackend backend;
  FakeSecretStore secrets;
  FixedHardware hardware;
  AppSettings settings{preferences};
  DiagnosticsLog log{AppGroupContainer(dir.filePath(QStringLiteral("group"))), clock};
  std::unique_ptr<AppSession> session;

 private:
  std::chrono::milliseconds requestTimeout_;
};

}  // namespace corvane::test
