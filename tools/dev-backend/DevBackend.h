#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "support/Clock.h"
#include "support/FakeBackend.h"

namespace corvane::dev {

using test::RecordedRequest;
using test::ScriptedReply;

// The backend of the demo: plans, nodes, devices, accounts with expiring tokens, referral data and
// support tickets, all in memory. Serves the FakeBackend's handler; every answer is a JSON body
// with "ok" and, on failure, an "error" code.
class DevBackend final {
  Q_DISABLE_COPY_MOVE(DevBackend)

 public:
  using Route = std::function<ScriptedReply(const RecordedRequest&)>;

  struct Options {
    QString nodeHost = QStringLiteral("127.0.0.1");  // where the demo's latency probes connect
    quint16 nodePort = 443;
    // Where the nodes of QUIC protocols (hysteria2, tuic) answer; 0: nodePort.
    quint16 quicNodePort = 0;
    qint64 accessTokenLifetimeSeconds = 900;
  };

  // A seeded account the demo can sign in to (a user ID the sign-in form accepts): a pro
  // subscription, the friend who invited it and the friends it invited, with their rewards.
  static constexpr auto kDemoUsername = "corvanedemo";
  static constexpr auto kDemoPassword = "corvane-demo";

  DevBackend(const Clock& clock, Options options);

  ScriptedReply handle(const RecordedRequest& request);

  // Adds or replaces the handler of one endpoint, e.g. the VPN configuration or the update feed,
  // which live in their own files.
  void registerRoute(const QByteArray& method, const QString& path, Route route);

  struct Account {
    QString userID;
    QString username;
    QByteArray passwordSalt;
    QByteArray passwordHash;  // SHA-256 of salt + password; no password is kept in clear
    QString status = QStringLiteral("active");
    QString planCode = QStringLiteral("free");
    std::optional<QDateTime> subscriptionEndsAt;
    QDateTime subscriptionStartsAt;
    qint64 trafficUsedMB = 0;
    QString referralCode;
    std::optional<QString> boundReferralCode;
    QDateTime boundReferralAt;
    QStringList inviteeUserIDs;
    QJsonArray rewardHistory;
  };
  struct Device {
    QString deviceID;
    QString status = QStringLiteral("active");
    qint64 freeLimitMB = 1024;
    qint64 freeUsedMB = 0;
    std::optional<QString> userID;
    QDateTime boundAt;
    QDateTime lastSeenAt;
    QString platform;
    QString appVersion;
    QString osVersion;
  };
  struct Token {
    QString userID;
    QString deviceID;
    QDateTime expiresAt;  // access tokens only
    bool used = false;    // refresh tokens only
  };

  // The signed-in account behind a request's bearer token, or the error answer to send.
  struct Caller {
    std::optional<Account*> account;
    std::optional<ScriptedReply> refusal;
  };

  // Read access for tests and the tool's log.
  const QHash<QString, Account>& accounts() const { return accounts_; }
  const QHash<QString, Device>& devices() const { return devices_; }
  const QList<QJsonObject>& tickets() const { return tickets_; }

  static ScriptedReply failure(int status, const QString& code);

 private:
  ScriptedReply plans(const RecordedRequest& request);
  ScriptedReply nodes(const RecordedRequest& request);
  ScriptedReply bootstrap(const RecordedRequest& request);
  ScriptedReply signUp(const RecordedRequest& request);
  ScriptedReply signIn(const RecordedRequest& request);
  ScriptedReply refresh(const RecordedRequest& request);
  ScriptedReply signOut(const RecordedRequest& request);
  ScriptedReply changePassword(const RecordedRequest& request);
  ScriptedReply deleteAccount(const RecordedRequest& request);
  ScriptedReply listDevices(const RecordedRequest& request);
  ScriptedReply unbindDevice(const RecordedRequest& request);
  ScriptedReply referralMe(const RecordedRequest& request);
  ScriptedReply bindReferral(const RecordedRequest& request);
  ScriptedReply referralHistory(const RecordedRequest& request);
  ScriptedReply supportTicket(const RecordedRequest& request);
  ScriptedReply vpnConfig(const RecordedRequest& request);

  // Resolves the bearer token: absent when the request carries none; a refusal when it is unknown,
  // expired or issued to another device.
  Caller caller(const RecordedRequest& request, const QString& deviceID, bool required);
  Device& touchDevice(const QString& deviceID);
  Account* accountByUsername(const QString& username);
  QJsonObject bootstrapAnswer(const Device& device, const Account* account) const;
  QJsonObject issueTokens(const QString& userID, const QString& deviceID);
  QJsonObject referralOverview(const Account& account) const;
  void revokeTokens(const std::function<bool(const Token&)>& matches);
  void seedDemoAccount();
  QString newID(const char* prefix);
  static QByteArray hashPassword(const QByteArray& salt, const QString& password);
  void setPassword(Account& account, const QString& password);
  static bool passwordMatches(const Account& account, const QString& password);
  QString now() const;
  int nodePort(const char* protocol) const;

  const Clock& clock_;
  Options options_;
  QHash<QString, Route> routes_;      // "METHOD path"
  QHash<QString, Account> accounts_;  // by user ID
  QHash<QString, Device> devices_;
  QHash<QString, Token> accessTokens_;
  QHash<QString, Token> refreshTokens_;
  QList<QJsonObject> tickets_;
  quint64 nextID_ = 1;
};

}  // namespace corvane::dev
