#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <memory>
#include <optional>

#include "session/AccountPasswordStore.h"
#include "session/AccountTypes.h"
#include "session/AppConfigTypes.h"
#include "session/AuthTokenStore.h"
#include "session/BootstrapCache.h"
#include "session/CorvaneAPI.h"
#include "session/DeviceBootstrapTypes.h"
#include "session/DeviceIDStore.h"
#include "session/NodesConfigCache.h"
#include "session/PlansConfigCache.h"
#include "support/SharedTask.h"

namespace corvane {

class Clock;
class HardwareIdentity;
class Preferences;
class SecretStore;

// What the client knows about this device and its account: the device identifier, the last
// bootstrap answer, plans and nodes, bound devices, referral data, the busy flags and error texts
// of the account operations, and the tokens. One instance lives for the whole process on the GUI
// thread. Operations never throw to their callers: failures become the published error texts.
//
// Every published field notifies through changed(); absent texts read as empty strings in QML.
//
// What the start reads from the secret store (the device identifier, the tokens, then the
// password-item rule and the pending sign-out, in that order) is loaded by one flight that the
// constructor starts and that every operation needing it awaits first, so the GUI goes on while
// the store answers. Until then the identifier known without the store (the hardware-derived
// one) and its cached bootstrap answer are published, so nothing shows as signed out or pending
// only to flip back; the secret store must outlive this object.
class AppSession final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString deviceID READ deviceID NOTIFY changed)
  Q_PROPERTY(QString deviceIDText READ deviceIDText NOTIFY changed)
  Q_PROPERTY(bool isBootstrapping READ isBootstrapping NOTIFY changed)
  Q_PROPERTY(QString bootstrapError READ bootstrapErrorText NOTIFY changed)
  Q_PROPERTY(bool didActivateThisLaunch READ didActivateThisLaunch NOTIFY changed)
  Q_PROPERTY(QString appConfigError READ appConfigErrorText NOTIFY changed)
  Q_PROPERTY(QString authError READ authErrorText NOTIFY changed)
  Q_PROPERTY(bool isAuthenticating READ isAuthenticating NOTIFY changed)
  Q_PROPERTY(QString devicesError READ devicesErrorText NOTIFY changed)
  Q_PROPERTY(bool isLoadingDevices READ isLoadingDevices NOTIFY changed)
  Q_PROPERTY(QString referralError READ referralErrorText NOTIFY changed)
  Q_PROPERTY(bool isLoadingReferral READ isLoadingReferral NOTIFY changed)
  Q_PROPERTY(bool isBindingReferral READ isBindingReferral NOTIFY changed)
  Q_PROPERTY(bool isLoadingReferralHistory READ isLoadingReferralHistory NOTIFY changed)
  Q_PROPERTY(bool isPlanExhausted READ isPlanExhausted NOTIFY changed)
  Q_PROPERTY(bool canUseVPN READ canUseVPN NOTIFY changed)
  Q_PROPERTY(bool hasProAccess READ hasProAccess NOTIFY changed)
  Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY changed)
  Q_PROPERTY(QString accessBlockMessage READ accessBlockMessageText NOTIFY changed)
  Q_PROPERTY(QString accountDisplayName READ accountDisplayName NOTIFY changed)
  Q_PROPERTY(QString planDisplayName READ planDisplayName NOTIFY changed)
  Q_PROPERTY(QString freeTrafficRemainingText READ freeTrafficRemainingText NOTIFY changed)
  Q_PROPERTY(QString proTrafficRemainingText READ proTrafficRemainingTextOrEmpty NOTIFY changed)
  Q_PROPERTY(QString remainingTimeText READ remainingTimeText NOTIFY changed)

 public:
  AppSession(std::unique_ptr<CorvaneAPI> api, SecretStore& secrets,
             const HardwareIdentity& hardware, Preferences& preferences, const Clock& clock,
             QObject* parent = nullptr);
  ~AppSession() override;
  Q_DISABLE_COPY_MOVE(AppSession)

  // The text a screen shows for any error: the two connection texts in the current language
  // ("No internet connection…", "The request timed out…"), otherwise the error's own
  // description.
  static QString userFacingMessage(const std::exception& error);
  static QString userFacingMessage(const std::exception_ptr& error);

  // True for the backend's answers that mean the signed-in session is gone: the codes
  // "invalid_token", "session_revoked", "device_user_mismatch", "not_signed_in" exactly, or a
  // code containing "refresh_token_not_found", "refresh_token_already_used" or
  // "session_not_found". Case-sensitive.
  static bool isSessionInvalidError(const std::exception& error);
  static bool isSessionInvalidError(const std::exception_ptr& error);

  CorvaneAPI& api() { return *api_; }
  DeviceIDStore& deviceIDStore() { return deviceIDStore_; }

  // Published state.
  const std::optional<DeviceBootstrapResponse>& bootstrap() const { return bootstrap_; }
  const QString& deviceID() const { return deviceID_; }
  bool isBootstrapping() const { return isBootstrapping_; }
  const std::optional<QString>& bootstrapError() const { return bootstrapError_; }
  bool didActivateThisLaunch() const { return didActivateThisLaunch_; }
  const std::optional<PlansConfigResponse>& plansConfig() const { return plansConfig_; }
  const std::optional<NodesConfigResponse>& nodesConfig() const { return nodesConfig_; }
  const std::optional<QString>& appConfigError() const { return appConfigError_; }
  const std::optional<QString>& authError() const { return authError_; }
  bool isAuthenticating() const { return isAuthenticating_; }
  const QList<BoundDevice>& boundDevices() const { return boundDevices_; }
  const std::optional<QString>& devicesError() const { return devicesError_; }
  bool isLoadingDevices() const { return isLoadingDevices_; }
  const std::optional<ReferralMeResponse>& referralOverview() const { return referralOverview_; }
  const QList<ReferralHistoryItem>& referralHistory() const { return referralHistory_; }
  const std::optional<QString>& referralHistoryNextCursor() const { return referralNextCursor_; }
  const std::optional<QString>& referralError() const { return referralError_; }
  bool isLoadingReferral() const { return isLoadingReferral_; }
  bool isBindingReferral() const { return isBindingReferral_; }
  bool isLoadingReferralHistory() const { return isLoadingReferralHistory_; }

  // Unpublished state.
  qint64 authGeneration() const { return authGeneration_; }
  const std::optional<StoredAuthSession>& authSession() const { return authSession_; }

  // Derived values, computed afresh at every read.
  QString deviceIDText() const;
  bool isPlanExhausted() const;
  bool canUseVPN() const;
  std::optional<QString> accessBlockMessage() const;
  QString accountDisplayName() const;
  // Reads the secret store: a task, unlike the other derived values.
  QCoro::Task<std::optional<QString>> storedAccountPassword();
  QString planDisplayName() const;
  bool isProTrafficExhausted() const;
  bool hasProAccess() const;
  bool isSignedIn() const;
  std::optional<QString> normalizedUsername() const;
  QString freeTrafficRemainingText() const;
  std::optional<QString> proTrafficRemainingText() const;
  QString remainingTimeText() const;
  QList<AppPlan> purchasablePlans() const;
  std::optional<AppPlan> freePlan() const;

  // Ends once the start's reads from the secret store are done; at once after that.
  QCoro::Task<void> storedStateLoaded();
  bool isStoredStateLoaded() const { return storedStateLoaded_; }

  // Synchronous state changes; none touches the network. Their secret-store writes are started
  // here and take effect in the order they were made.
  void applyAuthSession(const std::optional<AuthSessionResponse>& response);
  void clearAuthSession();
  void clearLocalAccountState(bool markPendingSignOut);
  // Publishes a device identifier its caller has just loaded (the connect flow, the forms).
  void setDeviceID(const QString& deviceID) { assign(deviceID_, deviceID); }
  void resetReferralState();

  // Device bootstrap and devices.
  QCoro::Task<void> bootstrapDevice();
  QCoro::Task<DeviceBootstrapResponse> performBootstrapRequest(DeviceBootstrapRequest request);
  QCoro::Task<void> loadDevices();

  // Tokens and the pending sign-out.
  QCoro::Task<std::optional<QString>> validAccessToken();
  QCoro::Task<void> completePendingSignOutIfNeeded(std::optional<QString> accessToken);

  // Account operations.
  QCoro::Task<void> authenticate(QString username, QString password, bool isSignIn);
  QCoro::Task<void> signOut();
  QCoro::Task<bool> changePassword(QString newPassword);
  QCoro::Task<bool> deleteAccount(QString password);
  QCoro::Task<void> unbindDevice(QString targetDeviceID);
  QCoro::Task<void> loadReferralOverview();
  QCoro::Task<bool> bindReferral(QString code);
  QCoro::Task<void> loadReferralHistory(bool reset);

  // Plans and nodes.
  QCoro::Task<void> loadPlansConfig();
  // Fetches the nodes of every tier and keeps them; on failure the held ones stay and the error
  // is published. Never fails.
  QCoro::Task<void> refreshNodesConfig();

  static QString pendingSignOutKey(const QString& deviceID);
  static constexpr int kReferralHistoryPageSize = 20;

  // Test seam: the poll step of a bootstrap waiting for another one.
  void setBootstrapPollInterval(std::chrono::milliseconds interval) { bootstrapPoll_ = interval; }

 signals:
  void changed();

 private:
  template <typename T>
  void assign(T& field, T value) {
    if (field == value) return;
    field = std::move(value);
    emit changed();
  }
  QString bootstrapErrorText() const { return bootstrapError_.value_or(QString()); }
  QString appConfigErrorText() const { return appConfigError_.value_or(QString()); }
  QString authErrorText() const { return authError_.value_or(QString()); }
  QString devicesErrorText() const { return devicesError_.value_or(QString()); }
  QString referralErrorText() const { return referralError_.value_or(QString()); }
  QString accessBlockMessageText() const { return accessBlockMessage().value_or(QString()); }
  QString proTrafficRemainingTextOrEmpty() const {
    return proTrafficRemainingText().value_or(QString());
  }
  bool pendingSignOut() const;
  // The flight behind completePendingSignOutIfNeeded: sends the sign-out and removes the flag.
  static QCoro::Task<void> sendPendingSignOut(CorvaneAPI* api, QString deviceID,
                                              std::optional<QString> accessToken,
                                              QPointer<AppSession> self);
  DeviceBootstrapRequest makeBootstrapRequest(const QString& deviceID) const;
  void deleteStoredPassword();
  // The start's reads from the secret store, in order: the device identifier (and the cached
  // bootstrap answer for it), the tokens, the password-item rule, the pending sign-out.
  QCoro::Task<void> loadStoredState();
  // The token item could not be read so far (a locked keyring): tries again, and takes what it
  // finds once the store answers.
  QCoro::Task<void> rereadUnreadableAuthSession();

  std::unique_ptr<CorvaneAPI> api_;
  Preferences& preferences_;
  const Clock& clock_;
  DeviceIDStore deviceIDStore_;
  AuthTokenStore authTokenStore_;
  AccountPasswordStore accountPasswordStore_;
  BootstrapCache cacheStore_;
  PlansConfigCache plansCacheStore_;
  NodesConfigCache nodesCacheStore_;

  std::optional<DeviceBootstrapResponse> bootstrap_;
  QString deviceID_;
  bool isBootstrapping_ = false;
  std::optional<QString> bootstrapError_;
  bool didActivateThisLaunch_ = false;
  std::optional<PlansConfigResponse> plansConfig_;
  std::optional<NodesConfigResponse> nodesConfig_;
  std::optional<QString> appConfigError_;
  std::optional<QString> authError_;
  bool isAuthenticating_ = false;
  QList<BoundDevice> boundDevices_;
  std::optional<QString> devicesError_;
  bool isLoadingDevices_ = false;
  std::optional<ReferralMeResponse> referralOverview_;
  QList<ReferralHistoryItem> referralHistory_;
  std::optional<QString> referralNextCursor_;
  std::optional<QString> referralError_;
  bool isLoadingReferral_ = false;
  bool isBindingReferral_ = false;
  bool isLoadingReferralHistory_ = false;
  // The account generation each referral operation's running flight belongs to. A flight left
  // over from an earlier account neither holds the current account's run back nor ends its busy
  // state: its answer is dropped, so the current account needs a flight of its own.
  qint64 referralLoadGeneration_ = 0;
  qint64 referralBindGeneration_ = 0;
  qint64 referralHistoryGeneration_ = 0;

  qint64 authGeneration_ = 0;
  SharedTask<void> storedStateLoad_;
  bool storedStateLoaded_ = false;
  // Counts the clearings of the auth session: tokens read before a clearing are not taken.
  quint64 authClearings_ = 0;
  SharedTask<AuthRefreshResponse> authRefreshTask_;
  SharedTask<void> signOutTask_;
  // The access token of the sign-in that the pending sign-out ends, kept in memory only: the
  // sign-out request carries it whoever completes it.
  std::optional<QString> pendingSignOutToken_;
  std::optional<StoredAuthSession> authSession_;
  // The store could not be asked for the token item: the device may well be signed in.
  bool authSessionUnreadable_ = false;
  // The running bootstrap's request went out without the token the store would not give.
  bool bootstrapSentWithoutUnreadableToken_ = false;
  // Ends the running refresh's request.
  QPointer<RequestAbort> refreshAbort_;
  std::chrono::milliseconds bootstrapPoll_{50};
};

}  // namespace corvane
