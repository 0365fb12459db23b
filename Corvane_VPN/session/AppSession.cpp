/*
 * Keeps the device's account state and runs the coroutines that change it, from loading what is
 * stored to bootstrap, sign-in, sign-out, devices, referrals, plans and nodes. The constructor
 * shows cached answers and starts loadStoredState; account operations wait for that load before
 * they send anything. Their access token comes from validAccessToken, which first finishes a
 * pending sign-out and renews a token close to expiry. authGeneration_ ties answers to an account:
 * a coroutine copies it before its request and drops the answer if it has moved since. State
 * changes meant for observers go through assign.
 */
#include "session/AppSession.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QPointer>
#include <QSysInfo>
#include <cmath>

#include "l10n/Localization.h"
#include "session/AppSessionError.h"
#include "session/AppVersion.h"
#include "session/NetworkError.h"
#include "support/BuildConfig.h"
#include "support/CancellationError.h"
#include "support/Clock.h"
#include "support/Detach.h"
#include "support/Preferences.h"
#include "support/Rfc3339.h"

namespace corvane {

namespace {

using namespace std::chrono_literals;

// A token with this many seconds left or fewer is refreshed before use: with 121 left it is still
// handed out, with 120 it is not.
constexpr qint64 kRefreshMarginSeconds = 120;
// Floor for the lifetime the backend reports. It lies below the refresh margin, so a token that
// got the floor is refreshed by the next validAccessToken.
constexpr qint64 kMinimumTokenLifetimeSeconds = 60;
constexpr char kPendingSignOutPrefix[] = "pending_account_signout.";
constexpr char kDefaultAppVersion[] = "1.0.0";

const QString kFree = QStringLiteral("free");
const QString kPro = QStringLiteral("pro");

constexpr auto kNoConnectionText = "No internet connection. Check your network and try again.";
constexpr auto kTimedOutText = "The request timed out. Please try again.";

// Compared with the whole code, unlike the fragments below, which may stand anywhere inside a
// longer code.
constexpr const char* kSessionInvalidCodes[] = {"invalid_token", "session_revoked",
                                                "device_user_mismatch", "not_signed_in"};
constexpr const char* kSessionInvalidFragments[] = {
    "refresh_token_not_found", "refresh_token_already_used", "session_not_found"};

// A secret-store write whose failure its caller ignores: run to its end without holding anyone.
QCoro::Task<void> ignoringFailure(QCoro::Task<void> write) {
  // The task is taken by value, so this coroutine's frame keeps it until the write has ended. Only
  // std::exception is swallowed.
  try {
    co_await write;
  } catch (const std::exception&) {
  }
}

}  // namespace

AppSession::AppSession(std::unique_ptr<CorvaneAPI> api, SecretStore& secrets,
                       const HardwareIdentity& hardware, Preferences& preferences,
                       const Clock& clock, QObject* parent)
    : QObject(parent),
      api_(std::move(api)),
      preferences_(preferences),
      clock_(clock),
      deviceIDStore_(secrets, hardware, QLatin1String(kAppBundleIdentifier)),
      authTokenStore_(secrets),
      accountPasswordStore_(secrets, QLatin1String(kAppBundleIdentifier)),
      cacheStore_(preferences),
      plansCacheStore_(preferences),
      nodesCacheStore_(preferences) {
  // The identifier a successful load will give, when it is known without the store, and its
  // cached answer: shown while the store answers. A pending sign-out will clear that answer, so
  // it is not shown at all then.
  if (const std::optional<QString> expected = deviceIDStore_.expectedDeviceID()) {
    // Set before pendingSignOut is asked, because the key of that flag is built from deviceID_.
    deviceID_ = *expected;
    if (!pendingSignOut()) bootstrap_ = cacheStore_.load(deviceID_);
  }
  // Neither list is looked up by device or account, so a pending sign-out does not hide them.
  plansConfig_ = plansCacheStore_.load();
  nodesConfig_ = nodesCacheStore_.load();
  // A store that answers at once has answered before this returns.
  auto start = [this] { return loadStoredState(); };
  // Started last, since the coroutine may run at once and uses the stores and the cached answer
  // prepared above.
  storedStateLoad_.join(std::move(start));
}

// Settles the identifier, then the cached answer for it, then the tokens, and at the end finishes
// the local half of a sign-out left pending. If the identifier cannot be loaded it becomes empty,
// the reason goes to bootstrapError_, and no cached answer is looked up.
QCoro::Task<void> AppSession::loadStoredState() {
  // The session can be destroyed while a store is still answering, so self is tested after each
  // wait before a member is touched.
  QPointer<AppSession> self(this);
  QString deviceID;
  std::optional<QString> deviceIDError;
  try {
    deviceID = co_await deviceIDStore_.loadOrCreateDeviceID();
  } catch (const std::exception& error) {
    deviceIDError = userFacingMessage(error);
  }
  if (!self) co_return;
  const bool identifierChanged = deviceID != deviceID_;
  assign(deviceID_, deviceID);
  if (deviceIDError) assign(bootstrapError_, deviceIDError);
  // Has to follow the assignment of deviceID_: the flag belongs to one identifier, and the loaded
  // one may differ from the expected one.
  const bool pending = pendingSignOut();
  // The answer cached for the identifier, as shown since the start unless it turned out another.
  std::optional<DeviceBootstrapResponse> cached = bootstrap_;
  // The constructor left bootstrap_ empty when a sign-out was pending, and filled it for another
  // identifier when that changed. In both cases the right answer is read here; with a sign-out
  // pending it is not published.
  if (identifierChanged || pending) {
    cached = deviceID_.isEmpty() ? std::nullopt : cacheStore_.load(deviceID_);
  }
  if (!pending) assign(bootstrap_, cached);

  // If the account is cleared during the read below, the tokens read are outdated and must not
  // come back. authGeneration_ would not do for this test, because it stands still when there was
  // no session to cancel.
  const quint64 clearings = authClearings_;
  const AuthTokenStore::LoadResult stored = co_await authTokenStore_.load();
  if (!self) co_return;
  if (authClearings_ == clearings) {
    authSession_ = stored.session;
    authSessionUnreadable_ = stored.unavailable;
    // A locked or missing keyring is not "signed out": the password stays until it can be read.
    const bool keepPassword = stored.unavailable || (stored.session && cached && cached->account);
    if (!keepPassword) deleteStoredPassword();
  }

  // The flag is set already, so it is not written again; it stays until sendPendingSignOut
  // succeeds. This must follow the token load, which may just have put the old session into
  // authSession_.
  if (pending) clearLocalAccountState(false);
  storedStateLoaded_ = true;
}

// Lets an operation wait until the stored identifier and tokens are in place. The constructor has
// started the load, so join gets no starter and only attaches to the running one; after the load
// this returns at once.
QCoro::Task<void> AppSession::storedStateLoaded() {
  if (storedStateLoaded_) co_return;
  QFuture<void> loading = storedStateLoad_.join({});
  co_await loading;
}

AppSession::~AppSession() = default;

// Chooses the text by exception type: fixed sentences for a timeout and a missing connection, then
// the error's own description, and the bare what() text only when neither known type fits.
QString AppSession::userFacingMessage(const std::exception& error) {
  if (const auto* network = dynamic_cast<const NetworkError*>(&error)) {
    if (network->isTimeout()) return localized(QString::fromLatin1(kTimedOutText));
    if (network->isNoConnection()) return localized(QString::fromLatin1(kNoConnectionText));
    return network->description();
  }
  if (const auto* appError = dynamic_cast<const AppError*>(&error)) return appError->description();
  return QString::fromUtf8(error.what());
}

// An exception_ptr can be inspected only by rethrowing it. A null pointer and an exception outside
// std::exception both end at the fixed text.
QString AppSession::userFacingMessage(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& caught) {
    return userFacingMessage(caught);
  } catch (...) {
  }
  return QStringLiteral("Unknown error");
}

// Only an answer from the server can end a session. A timeout or a lost connection gives false, so
// being offline does not sign the user out.
bool AppSession::isSessionInvalidError(const std::exception& error) {
  const auto* sessionError = dynamic_cast<const AppSessionError*>(&error);
  if (!sessionError || sessionError->kind() != AppSessionError::Kind::server) return false;
  const QString& code = sessionError->code();
  for (const char* exact : kSessionInvalidCodes) {
    if (code == QLatin1String(exact)) return true;
  }
  for (const char* fragment : kSessionInvalidFragments) {
    if (code.contains(QLatin1String(fragment))) return true;
  }
  return false;
}

// Null and exceptions outside std::exception count as "session still valid", which keeps the
// account.
bool AppSession::isSessionInvalidError(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& caught) {
    return isSessionInvalidError(caught);
  } catch (...) {
  }
  return false;
}

// One flag for each identifier, so a sign-out pending for one does not block another.
QString AppSession::pendingSignOutKey(const QString& deviceID) {
  return QLatin1String(kPendingSignOutPrefix) + deviceID;
}

bool AppSession::pendingSignOut() const {
  return preferences_.boolValue(pendingSignOutKey(deviceID_)).value_or(false);
}

// Started but not awaited: callers go on before the removal has ended.
void AppSession::deleteStoredPassword() { detach(accountPasswordStore_.remove()); }

// MARK: - Derived values

QString AppSession::deviceIDText() const {
  return deviceID_.isEmpty() ? QStringLiteral("Pending") : deviceID_;
}

// On the free plan only the free allowance counts. With a subscription both must be used up: 1000
// of 1000 MB used with 50 MB free left is not exhausted, and a subscription without a quota never
// is. Without an answer this is false, so callers must test bootstrap_ as well.
bool AppSession::isPlanExhausted() const {
  if (!bootstrap_) return false;
  const qint64 freeRemaining = bootstrap_->device.freeRemainingMB;
  if (bootstrap_->plan && bootstrap_->plan->code == kFree) return freeRemaining <= 0;
  if (const auto& subscription = bootstrap_->subscription) {
    return subscription->trafficQuotaMB &&
           subscription->trafficUsedMB >= *subscription->trafficQuotaMB && freeRemaining <= 0;
  }
  return freeRemaining <= 0;
}

bool AppSession::canUseVPN() const {
  return bootstrap_ && bootstrap_->ok && bootstrap_->device.status != QLatin1String("blocked") &&
         !isPlanExhausted();
}

// Has no value exactly when canUseVPN is true, so a new reason to refuse has to be added to both.
// The order decides which text wins: a blocked device whose plan is exhausted is told to upgrade.
std::optional<QString> AppSession::accessBlockMessage() const {
  if (isPlanExhausted()) return localized(QStringLiteral("Upgrade your plan"));
  if (!bootstrap_ || !bootstrap_->ok) return localized(QStringLiteral("Activating device"));
  if (bootstrap_->device.status == QLatin1String("blocked")) {
    return localized(QStringLiteral("Device blocked"));
  }
  return std::nullopt;
}

QString AppSession::accountDisplayName() const {
  if (bootstrap_ && bootstrap_->account && bootstrap_->account->username &&
      !bootstrap_->account->username->isEmpty()) {
    return bootstrap_->account->username->toLower();
  }
  return localized(QStringLiteral("Guest"));
}

// Waits for the stored state first, or an early call would find no session and report no password.
// The name is lowered because authenticate saves the password under the lowered name.
QCoro::Task<std::optional<QString>> AppSession::storedAccountPassword() {
  co_await storedStateLoaded();
  if (!authSession_ || !bootstrap_ || !bootstrap_->account || !bootstrap_->account->username) {
    co_return std::nullopt;
  }
  co_return co_await accountPasswordStore_.password(bootstrap_->account->username->toLower());
}

QString AppSession::planDisplayName() const {
  if (bootstrap_ && bootstrap_->plan && bootstrap_->plan->tier == kPro)
    return QStringLiteral("Pro");
  return localized(QStringLiteral("Free"));
}

// Looks at the subscription alone, unlike isPlanExhausted. With 1000 of 1000 MB used and 50 MB
// free left this is true while isPlanExhausted is false: pro access is gone, yet the VPN may still
// be used.
bool AppSession::isProTrafficExhausted() const {
  if (!bootstrap_ || !bootstrap_->subscription || !bootstrap_->plan ||
      bootstrap_->plan->tier != kPro) {
    return false;
  }
  const auto& subscription = *bootstrap_->subscription;
  return subscription.trafficQuotaMB && subscription.trafficUsedMB >= *subscription.trafficQuotaMB;
}

bool AppSession::hasProAccess() const {
  return bootstrap_ && bootstrap_->subscription && bootstrap_->plan &&
         bootstrap_->plan->tier == kPro && !isProTrafficExhausted();
}

// Decided by the account in the last answer, not by the tokens. While the keyring cannot be read,
// a device can therefore be signed in without an access token at hand.
bool AppSession::isSignedIn() const { return bootstrap_ && bootstrap_->account.has_value(); }

// A name made of spaces counts as no name; callers get a trimmed, lowered and non-empty text or
// nothing.
std::optional<QString> AppSession::normalizedUsername() const {
  if (!bootstrap_ || !bootstrap_->account || !bootstrap_->account->username) return std::nullopt;
  const QString name = bootstrap_->account->username->trimmed().toLower();
  if (name.isEmpty()) return std::nullopt;
  return name;
}

QString AppSession::freeTrafficRemainingText() const {
  if (!bootstrap_) return QStringLiteral("-");
  return QString::number(bootstrap_->device.freeRemainingMB) + QStringLiteral(" MB");
}

std::optional<QString> AppSession::proTrafficRemainingText() const {
  if (!bootstrap_ || !bootstrap_->subscription || !bootstrap_->plan ||
      bootstrap_->plan->tier != kPro) {
    return std::nullopt;
  }
  const auto& subscription = *bootstrap_->subscription;
  if (!subscription.trafficQuotaMB) return localized(QStringLiteral("Unlimited"));
  // Usage can run past the quota: 1200 MB used of 1000 shows 0 and not -200.
  const qint64 left =
      std::max<qint64>(0, *subscription.trafficQuotaMB - subscription.trafficUsedMB);
  return QString::number(left) + QStringLiteral(" MB");
}

// Rounds up to whole hours, so time that is left never shows as zero: 90 minutes give 2 hours, and
// 49.5 hours become 50, shown as 2 days 2 hours. A missing subscription and an end time that does
// not parse both read as the free trial.
QString AppSession::remainingTimeText() const {
  if (!bootstrap_ || !bootstrap_->subscription) return localized(QStringLiteral("Free trial"));
  const auto end = parseRfc3339(bootstrap_->subscription->endsAt);
  if (!end) return localized(QStringLiteral("Free trial"));
  const double seconds = static_cast<double>(clock_.now().msecsTo(*end)) / 1000.0;
  if (seconds <= 0) return localized(QStringLiteral("Expired"));
  const qint64 hours = std::max<qint64>(1, static_cast<qint64>(std::ceil(seconds / 3600.0)));
  // Exactly 24 hours are still shown in hours; days begin at 25.
  if (hours <= 24) {
    return localizedFormat(hours == 1 ? QStringLiteral("%d hour") : QStringLiteral("%d hours"),
                           hours);
  }
  const qint64 days = hours / 24;
  const qint64 rest = hours % 24;
  if (rest == 0) return localizedFormat(QStringLiteral("%d days"), days);
  if (rest == 1) return localizedFormat(QStringLiteral("%d days %d hour"), days, rest);
  return localizedFormat(QStringLiteral("%d days %d hours"), days, rest);
}

// Filters by tier, whereas freePlan looks for the code. The catalogue's order is kept, and without
// a catalogue the list is empty.
QList<AppPlan> AppSession::purchasablePlans() const {
  QList<AppPlan> plans;
  if (!plansConfig_) return plans;
  for (const AppPlan& plan : plansConfig_->plans) {
    if (plan.tier != kFree) plans.append(plan);
  }
  return plans;
}

std::optional<AppPlan> AppSession::freePlan() const {
  if (!plansConfig_) return std::nullopt;
  for (const AppPlan& plan : plansConfig_->plans) {
    if (plan.code == kFree) return plan;
  }
  return std::nullopt;
}

// MARK: - Auth session and local state

void AppSession::applyAuthSession(const std::optional<AuthSessionResponse>& response) {
  // An answer without tokens leaves the current session as it is; ending it is the job of
  // clearAuthSession.
  if (!response) return;
  // A reported lifetime of 0 or less becomes 60 seconds, so the expiry always lies ahead. It is
  // counted on the local clock, the same one validAccessToken compares it with.
  const qint64 lifetime = std::max(response->expiresIn, kMinimumTokenLifetimeSeconds);
  authSession_ = StoredAuthSession{response->accessToken, response->refreshToken,
                                   clock_.now().addSecs(lifetime)};
  // A failed save leaves the session in memory for this process.
  detach(ignoringFailure(authTokenStore_.save(*authSession_)));
}

// Ends the session in memory and in the store, together with any refresh under way. The generation
// test has to come before authSession_ is reset, or it would find nothing to cancel and let old
// answers through.
void AppSession::clearAuthSession() {
  // Work in flight is cancelled only when there was something to cancel: a guest's own
  // bootstrap must not cancel a guest's connect.
  if (authSession_ || authRefreshTask_.isRunning()) ++authGeneration_;
  // The refresh ends now: its request is aborted and every caller waiting for it fails at once.
  if (refreshAbort_) refreshAbort_->abort();
  authRefreshTask_.cancel(std::make_exception_ptr(CancellationError()));
  authSession_.reset();
  // Raised on every call, even for a guest, so that a token read still in progress cannot restore
  // what was cleared here.
  ++authClearings_;
  // Cleared on purpose: a token item the store could not read is no longer ours to read back.
  authSessionUnreadable_ = false;
  detach(authTokenStore_.remove());
  deleteStoredPassword();
}

// Forgets the account but keeps the device identifier, the plans and the nodes. Pass true when the
// backend still has to be told of the sign-out. The flag is written first, so whatever reacts to
// the cleared state already finds the sign-out pending.
void AppSession::clearLocalAccountState(bool markPendingSignOut) {
  if (markPendingSignOut) preferences_.setBool(pendingSignOutKey(deviceID_), true);
  clearAuthSession();
  assign(bootstrap_, std::optional<DeviceBootstrapResponse>());
  assign(boundDevices_, QList<BoundDevice>());
  resetReferralState();
  assign(didActivateThisLaunch_, false);
  if (!deviceID_.isEmpty()) cacheStore_.remove(deviceID_);
}

// Leaves the loading flags alone; each referral operation resets its own when it ends.
void AppSession::resetReferralState() {
  assign(referralOverview_, std::optional<ReferralMeResponse>());
  assign(referralHistory_, QList<ReferralHistoryItem>());
  assign(referralNextCursor_, std::optional<QString>());
  assign(referralError_, std::optional<QString>());
}

// MARK: - Tokens and the pending sign-out

QCoro::Task<void> AppSession::rereadUnreadableAuthSession() {
  // Does something only after the store could not be read. If it is still unavailable the mark
  // stays and the next call tries again. A sign-in or sign-out during the read raises
  // authClearings_, and the older tokens are then dropped.
  if (!authSessionUnreadable_) co_return;
  const quint64 clearings = authClearings_;
  const AuthTokenStore::LoadResult stored = co_await authTokenStore_.load();
  if (stored.unavailable || authClearings_ != clearings) co_return;
  authSessionUnreadable_ = false;
  authSession_ = stored.session;
}

// Gives a token fit for a request, or no value, with which the request goes out as a guest's.
// Finishing the pending sign-out comes first, because the token of a session being ended must not
// be used again.
QCoro::Task<std::optional<QString>> AppSession::validAccessToken() {
  co_await completePendingSignOutIfNeeded(std::nullopt);
  co_await rereadUnreadableAuthSession();
  const std::optional<StoredAuthSession> session = authSession_;
  if (!session) co_return std::nullopt;
  const qint64 secondsLeft = clock_.now().secsTo(session->expiresAt);
  if (secondsLeft > kRefreshMarginSeconds) co_return session->accessToken;

  // Copied after the waits above and before the refresh, so a sign-out or a new sign-in during the
  // refresh makes the caller fail with CancellationError and not continue under another account.
  const qint64 generation = authGeneration_;
  CorvaneAPI* api = api_.get();
  const QString refreshToken = session->refreshToken;
  // A new abort handle belongs to a new refresh. Replacing it while one is running would leave
  // clearAuthSession with a handle that cannot stop that request.
  if (!authRefreshTask_.isRunning()) {
    if (refreshAbort_) refreshAbort_->deleteLater();
    refreshAbort_ = new RequestAbort(this);
  }
  QPointer<RequestAbort> abort = refreshAbort_;
  auto start = [api, refreshToken, abort] { return api->refreshSession(refreshToken, abort); };
  // Callers that arrive together share one refresh. Separate requests would send the same refresh
  // token twice, and "refresh_token_already_used" counts as an invalid session.
  QFuture<AuthRefreshResponse> flight = authRefreshTask_.join(std::move(start));
  const AuthRefreshResponse answer = co_await flight;
  if (authGeneration_ != generation) throw CancellationError();
  // Every waiting caller resumes with the same answer. The first one stores it; the others then
  // find a changed refresh token and do not store it again.
  if (authSession_ && authSession_->refreshToken == session->refreshToken) {
    applyAuthSession(answer.auth);
  }
  co_return authSession_ ? std::optional(authSession_->accessToken) : std::nullopt;
}

// Joins a sign-out that is already running, starts one if the flag is set, and otherwise returns
// at once. A failure reaches the caller, so no request of the account goes out ahead of the
// sign-out.
QCoro::Task<void> AppSession::completePendingSignOutIfNeeded(std::optional<QString> accessToken) {
  co_await storedStateLoaded();
  if (signOutTask_.isRunning()) {
    QFuture<void> running = signOutTask_.join({});
    co_await running;
    co_return;
  }
  if (!pendingSignOut()) co_return;
  CorvaneAPI* api = api_.get();
  const QString deviceID = deviceID_;
  // Whoever completes the sign-out, it ends the session it was decided for.
  if (!accessToken) accessToken = pendingSignOutToken_;
  QPointer<AppSession> self(this);
  // A capturing lambda must not live inside a co_await expression (GCC 12 destroys it twice).
  auto start = [api, deviceID, accessToken, self]() -> QCoro::Task<void> {
    return sendPendingSignOut(api, deviceID, accessToken, self);
  };
  QFuture<void> flight = signOutTask_.join(std::move(start));
  co_await flight;
}

// Gets the token passed in and must not ask validAccessToken for it: that would wait for the
// sign-out task, which is this very coroutine. Any error that does not mean an invalid session is
// thrown on, and the flag stays for a later attempt.
QCoro::Task<void> AppSession::sendPendingSignOut(CorvaneAPI* api, QString deviceID,
                                                 std::optional<QString> accessToken,
                                                 QPointer<AppSession> self) {
  try {
    AuthRequest request{std::nullopt, std::nullopt, deviceID, std::nullopt};
    co_await api->signOut(std::move(request), accessToken);
  } catch (const std::exception& error) {
    // The backend no longer knows the session: it is signed out already. Keeping the flag would
    // lock the device out of bootstrap and sign-in for good.
    if (!isSessionInvalidError(error)) throw;
  }
  if (!self) co_return;
  // Reached only when the backend has accepted the sign-out or no longer knows the session; from
  // here on requests are free to go out.
  self->preferences_.remove(pendingSignOutKey(self->deviceID_));
  self->pendingSignOutToken_.reset();
}

// MARK: - Device bootstrap

DeviceBootstrapRequest AppSession::makeBootstrapRequest(const QString& deviceID) const {
  QString version = QLatin1String(build::kAppVersion);
  if (version.isEmpty()) version = QLatin1String(kDefaultAppVersion);
  return DeviceBootstrapRequest{deviceID, std::nullopt, version, QStringLiteral("macos"),
                                QSysInfo::prettyProductName()};
}

// Asks the backend for the state of this device and publishes the answer. Errors end up in
// bootstrapError_ or authError_ and are not thrown, so callers look at the state afterwards.
QCoro::Task<void> AppSession::bootstrapDevice() {
  co_await storedStateLoaded();
  // A second caller sends no request of its own but polls until the running one has ended. The
  // session may be destroyed during the sleep, hence the test of self in each round.
  if (isBootstrapping_) {
    QPointer<AppSession> self(this);
    while (self && self->isBootstrapping_) co_await QCoro::sleepFor(bootstrapPoll_);
    co_return;
  }
  assign(isBootstrapping_, true);
  assign(bootstrapError_, std::optional<QString>());

  std::exception_ptr failure;
  try {
    // Asked for again because the load at startup may have failed; a store that answers by now
    // supplies the identifier here.
    const QString deviceID = co_await deviceIDStore_.loadOrCreateDeviceID();
    assign(deviceID_, deviceID);
    DeviceBootstrapRequest request = makeBootstrapRequest(deviceID);
    DeviceBootstrapResponse answer = co_await performBootstrapRequest(std::move(request));
    // Without the tokens the keyring would not give, the backend can only answer as for a guest:
    // that says nothing about the account, so a signed-in device stays as it was and no stored
    // secret is dropped for it.
    const bool answeredBlind = bootstrapSentWithoutUnreadableToken_ && !answer.account;
    if (answeredBlind && isSignedIn()) throw CancellationError();
    // The device is not signed in: its tokens go before that is published, so that nothing
    // reacting to it still finds them.
    if (!answer.account && !answeredBlind) clearAuthSession();
    // Published before the device list is loaded, because loadDevices returns early unless
    // bootstrap_ holds an account.
    assign(bootstrap_, std::optional(answer));
    cacheStore_.save(answer, deviceID);
    assign(didActivateThisLaunch_, true);
    if (answer.account) {
      co_await loadDevices();
    } else {
      assign(boundDevices_, QList<BoundDevice>());
      resetReferralState();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    try {
      // CancellationError is the quiet way out: it leaves no message, whether the account changed
      // during the request or the answer was given without the unreadable tokens.
      std::rethrow_exception(failure);
    } catch (const CancellationError&) {
    } catch (const std::exception& error) {
      // Even the attempt as a guest can be refused this way. The account is then dropped, and the
      // message goes to authError_ so that it is not shown as a bootstrap failure too.
      if (isSessionInvalidError(error)) {
        clearLocalAccountState(true);
        assign(bootstrapError_, std::optional<QString>());
        assign(
            authError_,
            std::optional(localized(QStringLiteral("Your session expired. Please log in again."))));
      } else {
        assign(bootstrapError_, std::optional(userFacingMessage(error)));
      }
    }
  }
  // Must be reached after success and failure alike: callers polling above wait for this flag.
  assign(isBootstrapping_, false);
}

// Tries with the account's token and, if the backend calls the session invalid, once more as a
// guest. It changes no published answer except by clearing the account before that second try.
QCoro::Task<DeviceBootstrapResponse> AppSession::performBootstrapRequest(
    DeviceBootstrapRequest request) {
  co_await completePendingSignOutIfNeeded(std::nullopt);
  const qint64 generation = authGeneration_;
  std::exception_ptr failure;
  bool retryWithoutToken = false;
  bootstrapSentWithoutUnreadableToken_ = false;
  try {
    const std::optional<QString> token = co_await validAccessToken();
    // Tells "no token because there is no session" from "no token because the store could not be
    // read"; bootstrapDevice treats a guest's answer differently in the second case.
    bootstrapSentWithoutUnreadableToken_ = !token && authSessionUnreadable_;
    // The request is copied and not moved, as the second attempt below needs it again.
    DeviceBootstrapResponse answer = co_await api_->bootstrap(request, token);
    if (authGeneration_ != generation) throw CancellationError();
    co_return answer;
  } catch (const std::exception& error) {
    // Only noted here, since co_await is not allowed inside a catch handler and the second attempt
    // has to wait.
    failure = std::current_exception();
    // If the generation has moved, someone else has already ended or replaced the session, and
    // clearing now would hit the new one.
    retryWithoutToken = authGeneration_ == generation && isSessionInvalidError(error);
  }
  if (!retryWithoutToken) std::rethrow_exception(failure);

  // Marked as pending so that the next step reports the sign-out to the backend before the device
  // asks again as a guest.
  clearLocalAccountState(true);
  co_await completePendingSignOutIfNeeded(std::nullopt);
  // The clearing above may have raised the generation. Compared with the first copy, a good answer
  // would look outdated.
  const qint64 retryGeneration = authGeneration_;
  DeviceBootstrapResponse answer = co_await api_->bootstrap(request, std::nullopt);
  if (authGeneration_ != retryGeneration) throw CancellationError();
  co_return answer;
}

QCoro::Task<void> AppSession::loadDevices() {
  co_await storedStateLoaded();
  // A guest has no bound devices, so list and error are emptied without a request.
  if (!isSignedIn()) {
    assign(boundDevices_, QList<BoundDevice>());
    assign(devicesError_, std::optional<QString>());
    co_return;
  }
  assign(isLoadingDevices_, true);
  assign(devicesError_, std::optional<QString>());
  // Copied before the identifier and the token are awaited, so a change of account during those
  // waits counts too.
  const qint64 generation = authGeneration_;
  try {
    const QString deviceID = co_await deviceIDStore_.loadOrCreateDeviceID();
    const std::optional<QString> token = co_await validAccessToken();
    DeviceListRequest request{deviceID};
    const DevicesListResponse answer = co_await api_->listDevices(std::move(request), token);
    // An answer for an account that was signed out meanwhile must never show.
    if (authGeneration_ == generation) assign(boundDevices_, answer.devices);
  } catch (const std::exception& error) {
    // A failure that belongs to an earlier account is dropped just like its answer. Otherwise the
    // list already shown stays beside the error.
    if (authGeneration_ == generation)
      assign(devicesError_, std::optional(userFacingMessage(error)));
  }
  assign(isLoadingDevices_, false);
}

// MARK: - Account operations

QCoro::Task<void> AppSession::authenticate(QString username, QString password, bool isSignIn) {
  assign(isAuthenticating_, true);
  assign(authError_, std::optional<QString>());
  try {
    // Must come before the new sign-in: a flag left over from the previous account would later
    // sign out the new one. If it cannot be completed, the sign-in fails here.
    co_await completePendingSignOutIfNeeded(std::nullopt);
    const QString deviceID = co_await deviceIDStore_.loadOrCreateDeviceID();
    assign(deviceID_, deviceID);
    // The account's tokens could be kept nowhere safe: refuse before the backend binds this
    // device to the account, and keep nothing anywhere else.
    const AuthTokenStore::LoadResult stored = co_await authTokenStore_.load();
    if (stored.unavailable) throw AppSessionError::secretStorageUnavailable();
    // Sent lowered and compared lowered below; the same text is the name under which the password
    // is saved.
    const QString sentName = username.toLower();
    AuthRequest request{sentName, password, deviceID, std::nullopt};
    DeviceBootstrapResponse answer;
    if (isSignIn) {
      answer = co_await api_->signIn(request);
    } else {
      answer = co_await api_->signUp(request);
    }
    // The old session goes before the new tokens are applied; the other way round this call would
    // wipe them. The steps that can fail at the backend lie above, so a refused sign-in leaves the
    // present account in place.
    clearAuthSession();
    // A new account now: every bootstrap still in flight asked for the earlier state (a guest's
    // too, which clearing alone does not cancel) and must not publish its answer.
    ++authGeneration_;
    // Stored before the account is published: whoever reacts to the signed-in state sends its
    // requests with the new tokens.
    applyAuthSession(answer.auth);
    // The password is remembered only if tokens came back and the account carries the name that
    // was typed. Under any other name storedAccountPassword would not find it.
    if (answer.auth && answer.account && answer.account->username &&
        answer.account->username->toLower() == sentName) {
      // Sign-in succeeds even when the password cannot be remembered.
      detach(ignoringFailure(accountPasswordStore_.save(sentName, password)));
    }
    assign(bootstrap_, std::optional(answer));
    cacheStore_.save(answer, deviceID);
    assign(didActivateThisLaunch_, true);
  } catch (const std::exception& error) {
    assign(authError_, std::optional(userFacingMessage(error)));
    assign(isAuthenticating_, false);
    co_return;
  }
  // Outside the try block: a failing device list or referral overview reports its own error and
  // does not turn a completed sign-in into a failed one.
  co_await loadDevices();
  co_await loadReferralOverview();
  assign(isAuthenticating_, false);
}

QCoro::Task<void> AppSession::signOut() {
  // Another account operation is still under way, and its outcome decides which session there is
  // to end.
  if (isAuthenticating_) co_return;
  assign(isAuthenticating_, true);
  assign(authError_, std::optional<QString>());
  co_await storedStateLoaded();
  // A keyring that was locked at startup may be open by now, and the token is needed to sign out
  // at the backend.
  co_await rereadUnreadableAuthSession();
  const std::optional<QString> heldToken =
      authSession_ ? std::optional(authSession_->accessToken) : std::nullopt;
  // Kept before the clearing is published: work that reacts to it may complete the sign-out.
  if (heldToken) pendingSignOutToken_ = heldToken;
  // The local state goes before the backend is told, so signing out works offline as well. The
  // flag set here carries the request over to a later attempt.
  clearLocalAccountState(true);
  std::optional<QString> failure;
  try {
    co_await completePendingSignOutIfNeeded(heldToken);
  } catch (const std::exception& error) {
    failure = userFacingMessage(error);
  }
  // The user stays signed out locally with the flag still set. No bootstrap is tried, as it would
  // begin with the same sign-out.
  if (failure) {
    assign(authError_, failure);
    assign(isAuthenticating_, false);
    co_return;
  }
  // Fetches the state the device has as a guest, so the session does not stay without an answer.
  co_await bootstrapDevice();
  assign(isAuthenticating_, false);
}

QCoro::Task<bool> AppSession::changePassword(QString newPassword) {
  assign(isAuthenticating_, true);
  assign(authError_, std::optional<QString>());
  std::optional<QString> failure;
  try {
    const QString deviceID = co_await deviceIDStore_.loadOrCreateDeviceID();
    const std::optional<QString> token = co_await validAccessToken();
    ChangePasswordRequest request{deviceID, newPassword, true};
    co_await api_->changePassword(std::move(request), token);
  } catch (const std::exception& error) {
    // The backend has dropped the session, so the local copy goes too. Other failures keep the
    // account signed in.
    if (isSessionInvalidError(error)) clearLocalAccountState(true);
    failure = userFacingMessage(error);
  }
  if (failure) {
    assign(authError_, failure);
    assign(isAuthenticating_, false);
    co_return false;
  }
  // After a successful change the tokens and the remembered password are dropped without marking a
  // sign-out. The bootstrap that follows therefore asks without a token.
  clearLocalAccountState(false);
  co_await bootstrapDevice();
  assign(isAuthenticating_, false);
  co_return true;
}

QCoro::Task<bool> AppSession::deleteAccount(QString password) {
  assign(isAuthenticating_, true);
  assign(authError_, std::optional<QString>());
  try {
    const QString deviceID = co_await deviceIDStore_.loadOrCreateDeviceID();
    const std::optional<QString> token = co_await validAccessToken();
    DeleteAccountRequest request{deviceID, password};
    co_await api_->deleteAccount(std::move(request), token);
    // Cleared only once the backend has deleted the account; a refusal leaves the account's data
    // in place. No sign-out is marked, as there is no account left to sign out of. canUseVPN stays
    // false until the next bootstrap.
    clearAuthSession();
    assign(bootstrap_, std::optional<DeviceBootstrapResponse>());
    assign(boundDevices_, QList<BoundDevice>());
    assign(didActivateThisLaunch_, false);
    cacheStore_.remove(deviceID);
  } catch (const std::exception& error) {
    assign(authError_, std::optional(userFacingMessage(error)));
    assign(isAuthenticating_, false);
    co_return false;
  }
  assign(isAuthenticating_, false);
  co_return true;
}

QCoro::Task<void> AppSession::unbindDevice(QString targetDeviceID) {
  // An empty identifier names no device, so nothing is sent and no error is shown.
  if (targetDeviceID.isEmpty()) co_return;
  assign(isLoadingDevices_, true);
  assign(devicesError_, std::optional<QString>());
  std::optional<QString> failure;
  try {
    const QString deviceID = co_await deviceIDStore_.loadOrCreateDeviceID();
    const std::optional<QString> token = co_await validAccessToken();
    DeviceUnbindRequest request{deviceID, targetDeviceID};
    co_await api_->unbindDevice(std::move(request), token);
  } catch (const std::exception& error) {
    failure = userFacingMessage(error);
  }
  if (failure) {
    assign(devicesError_, failure);
    assign(isLoadingDevices_, false);
    co_return;
  }
  // A full bootstrap and not just a new list, because the device that was unbound may be this one.
  // If the answer still names an account, bootstrapDevice reloads the list itself.
  co_await bootstrapDevice();
  assign(isLoadingDevices_, false);
}

QCoro::Task<void> AppSession::loadReferralOverview() {
  co_await storedStateLoaded();
  if (!isSignedIn()) {
    resetReferralState();
    co_return;
  }
  // Only a load for the same account makes this one superfluous. One left over from an earlier
  // generation does not hold it back.
  if (isLoadingReferral_ && referralLoadGeneration_ == authGeneration_) co_return;
  const qint64 generation = authGeneration_;
  referralLoadGeneration_ = generation;
  assign(isLoadingReferral_, true);
  assign(referralError_, std::optional<QString>());
  try {
    const QString deviceID = co_await deviceIDStore_.loadOrCreateDeviceID();
    const std::optional<QString> token = co_await validAccessToken();
    ReferralDeviceRequest request{deviceID};
    ReferralMeResponse answer = co_await api_->referralMe(std::move(request), token);
    // The previous account's referral data must never show after a sign-out.
    if (authGeneration_ == generation) assign(referralOverview_, std::optional(answer));
  } catch (const std::exception& error) {
    if (authGeneration_ == generation)
      assign(referralError_, std::optional(userFacingMessage(error)));
  }
  // Only the load that owns the flag resets it. If a load of generation 3 ends after one of
  // generation 4 has begun, the owner is 4 and the flag stays set.
  if (referralLoadGeneration_ == generation) assign(isLoadingReferral_, false);
}

QCoro::Task<bool> AppSession::bindReferral(QString code) {
  co_await storedStateLoaded();
  // A guest and a second call for the same account both get false without touching the error text.
  if (!isSignedIn() || (isBindingReferral_ && referralBindGeneration_ == authGeneration_)) {
    co_return false;
  }
  const qint64 generation = authGeneration_;
  referralBindGeneration_ = generation;
  assign(isBindingReferral_, true);
  assign(referralError_, std::optional<QString>());
  try {
    const QString deviceID = co_await deviceIDStore_.loadOrCreateDeviceID();
    const std::optional<QString> token = co_await validAccessToken();
    ReferralBindRequest request{deviceID, code};
    ReferralMeResponse answer = co_await api_->bindReferral(std::move(request), token);
    if (authGeneration_ == generation) {
      assign(referralOverview_, std::optional(answer));
      // The history held so far is dropped together with its cursor. Without a cursor
      // loadReferralHistory(false) returns at once, so the next load has to pass true.
      assign(referralHistory_, QList<ReferralHistoryItem>());
      assign(referralNextCursor_, std::optional<QString>());
    }
  } catch (const std::exception& error) {
    if (authGeneration_ == generation)
      assign(referralError_, std::optional(userFacingMessage(error)));
    if (referralBindGeneration_ == generation) assign(isBindingReferral_, false);
    co_return false;
  }
  if (referralBindGeneration_ == generation) assign(isBindingReferral_, false);
  // True means that the backend accepted the code, even if the account changed meanwhile and the
  // overview was not published.
  co_return true;
}

QCoro::Task<void> AppSession::loadReferralHistory(bool reset) {
  co_await storedStateLoaded();
  if (!isSignedIn()) {
    resetReferralState();
    co_return;
  }
  if (isLoadingReferralHistory_ && referralHistoryGeneration_ == authGeneration_) co_return;
  // No cursor means that there is no further page: either the last one has been read or none was
  // loaded yet.
  if (!reset && !referralNextCursor_) co_return;
  const qint64 generation = authGeneration_;
  referralHistoryGeneration_ = generation;
  assign(isLoadingReferralHistory_, true);
  assign(referralError_, std::optional<QString>());
  try {
    const QString deviceID = co_await deviceIDStore_.loadOrCreateDeviceID();
    // A reset starts without a cursor at the first page; otherwise reading goes on where the last
    // answer stopped.
    const std::optional<QString> cursor = reset ? std::nullopt : referralNextCursor_;
    const std::optional<QString> token = co_await validAccessToken();
    ReferralHistoryRequest request{deviceID, kReferralHistoryPageSize, cursor};
    const ReferralHistoryResponse answer = co_await api_->fetchReferralHistory(
        std::move(request), token, QString::fromLatin1(CorvaneAPI::kReferralHistoryPath));
    if (authGeneration_ == generation) {
      // The list is replaced or extended only now that the page has arrived, so a failed reset
      // keeps the old entries visible. The new cursor is published along with it and, when empty,
      // ends the paging.
      QList<ReferralHistoryItem> items = reset ? QList<ReferralHistoryItem>() : referralHistory_;
      items.append(answer.items);
      assign(referralHistory_, items);
      assign(referralNextCursor_, answer.nextCursor);
    }
  } catch (const std::exception& error) {
    if (authGeneration_ == generation)
      assign(referralError_, std::optional(userFacingMessage(error)));
  }
  if (referralHistoryGeneration_ == generation) assign(isLoadingReferralHistory_, false);
}

// MARK: - Plans and nodes

QCoro::Task<void> AppSession::loadPlansConfig() {
  // The cached catalogue is shown while the request runs and stays in place if it fails; the error
  // then appears beside it.
  if (auto cached = plansCacheStore_.load()) {
    assign(plansConfig_, cached);
    assign(appConfigError_, std::optional<QString>());
  }
  try {
    PlansConfigResponse fetched = co_await api_->fetchPlans();
    // The version alone decides. With the same version neither the shown catalogue nor the cache
    // is touched, so observers see no change.
    if (!plansConfig_ || plansConfig_->version != fetched.version) {
      assign(plansConfig_, std::optional(fetched));
      plansCacheStore_.save(fetched);
    }
    assign(appConfigError_, std::optional<QString>());
  } catch (const std::exception& error) {
    assign(appConfigError_, std::optional(userFacingMessage(error)));
  }
}

// The node list has no version to compare, so each successful answer replaces the shown list and
// the cache. A failure keeps the previous nodes. appConfigError_ is shared with loadPlansConfig,
// and whichever ends last sets it.
QCoro::Task<void> AppSession::refreshNodesConfig() {
  try {
    const QString tier = QStringLiteral("all");
    NodesConfigResponse fetched = co_await api_->fetchNodes(tier);
    assign(nodesConfig_, std::optional(fetched));
    nodesCacheStore_.save(fetched);
    assign(appConfigError_, std::optional<QString>());
  } catch (const std::exception& error) {
    assign(appConfigError_, std::optional(userFacingMessage(error)));
  }
}

}  // namespace corvane
