/*
 * Drives AppSession through start, sign-in, refresh and sign-out against a scripted local backend,
 * a fake secret store, temporary preferences and a clock moved by hand. A test scripts replies by
 * path, builds a session, runs an operation to its end with runSync, and then reads the recorded
 * requests, the getters, the preferences and the store. For overlapping work it holds back or
 * delays an answer, takes the next step meanwhile, and then lets the answer come. A restart is
 * imitated by building a second session on the same store and preferences.
 */
#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>

#include "l10n/AppLanguage.h"
#include "platform/HardwareIdentity.h"
#include "session/AppSession.h"
#include "session/AppVersion.h"
#include "session/AuthTokenStore.h"
#include "session/BootstrapCache.h"
#include "support/CancellationError.h"
#include "support/Clock.h"
#include "support/Detach.h"
#include "support/FakeBackend.h"
#include "support/FakeSecretStore.h"
#include "support/FixedHardware.h"
#include "support/Preferences.h"
#include "support/RunSync.h"

using namespace std::chrono_literals;

namespace corvane {
namespace {

using test::FakeBackend;
using test::RecordedRequest;
using test::ScriptedReply;

using test::FixedHardware;
using Operation = test::FakeSecretStore::Operation;

// A machine without a usable hardware value: its identifier is a random one kept in the store.
class NoHardware final : public HardwareIdentity {
 public:
  std::optional<QString> hardwareSerial() const override { return std::nullopt; }
};

// The used part is derived so that both parts add up to the 1024 MB limit: the default of 500 left
// gives 524 used, and 0 left gives 1024 used.
QJsonObject device(qint64 freeRemaining = 500, const char* status = "active") {
  return QJsonObject{{"device_id", "dev"},
                     {"status", status},
                     {"free_limit_mb", 1024},
                     {"free_used_mb", 1024 - freeRemaining},
                     {"free_remaining_mb", freeRemaining},
                     {"suspicious", false}};
}

QJsonObject account(const QString& username) {
  return QJsonObject{{"user_id", "u1"}, {"username", username}, {"status", "active"}};
}

// The lifetime is in seconds from the moment of the answer. A value of 30 is already inside the
// 120 seconds in which a token gets refreshed, so the next token request triggers a refresh.
QJsonObject authJson(const QString& access, const QString& refresh, qint64 expiresIn = 3600) {
  return QJsonObject{
      {"access_token", access}, {"refresh_token", refresh}, {"expires_in", expiresIn}};
}

QJsonObject guestBootstrap() { return QJsonObject{{"ok", true}, {"device", device()}}; }

// With `auth` this is the answer to a sign-in. Without it, it is what a bootstrap returns for an
// account that is signed in already and gets no new tokens.
QJsonObject signedInBootstrap(const QString& username = QStringLiteral("alice"),
                              std::optional<QJsonObject> auth = std::nullopt) {
  QJsonObject body{{"ok", true}, {"device", device()}, {"account", account(username)}};
  if (auth) body.insert(QStringLiteral("auth"), *auth);
  return body;
}

QJsonObject plan(const char* code, const char* tier, qint64 priceCents) {
  return QJsonObject{
      {"code", code},      {"name", code},      {"tier", tier},         {"price_cents", priceCents},
      {"currency", "USD"}, {"device_limit", 3}, {"concurrent_limit", 1}};
}

// One free and one paid plan, so a test can see that the free one is not offered for purchase.
// Version and price vary separately to show which of them decides about publishing.
QJsonObject plans(const QString& version, qint64 proPriceCents) {
  return QJsonObject{
      {"ok", true},
      {"version", version},
      {"free", QJsonObject{{"quota_mb", 500}}},
      {"plans", QJsonArray{plan("free", "free", 0), plan("pro_month", "pro", proPriceCents)}},
      {"features", QJsonObject{{"auth_enabled", true}, {"iap_enabled", false}}}};
}

class AppSessionTest : public ::testing::Test {
 protected:
  // The backend has to listen before makeSession asks for its base URL.
  AppSessionTest() { backend_.listen(); }

  // A session on the fixture's store, preferences and machine unless others are given.
  std::unique_ptr<AppSession> makeSession(SecretStore* secrets = nullptr,
                                          Preferences* prefs = nullptr,
                                          const HardwareIdentity* hardware = nullptr) {
    // The limit for nodes is much shorter than the general one, so a test with a silent backend
    // ends after about 300 ms instead of two seconds.
    CorvaneAPI::Options options;
    options.requestTimeout = 2s;
    options.nodesTimeout = 300ms;
    auto api = std::make_unique<CorvaneAPI>(backend_.baseUrl(), &network_, options);
    auto session = std::make_unique<AppSession>(std::move(api), secrets ? *secrets : secrets_,
                                                hardware ? *hardware : hardware_,
                                                prefs ? *prefs : prefs_, clock_);
    // A bootstrap that finds another one running polls for its end. A short interval keeps such
    // waits from slowing the tests.
    session->setBootstrapPollInterval(10ms);
    return session;
  }

  // Signs `session` in as alice with a token that expires in `expiresIn` seconds.
  void signIn(AppSession& session, qint64 expiresIn = 3600) {
    // The account, the tokens at1 and rt1 and the password pw are the same for every call. Tests
    // rely on them when they check the bearer or the stored password.
    backend_.queueReply(
        QStringLiteral("/v1/auth/signin"),
        ScriptedReply::json(
            200, signedInBootstrap(QStringLiteral("alice"), authJson("at1", "rt1", expiresIn))));
    test::runSync(session.authenticate(QStringLiteral("alice"), QStringLiteral("pw"), true));
    // Signing in also asks for the devices and the referral data. Forgetting those requests lets a
    // test compare paths() with just what it caused itself.
    backend_.clearRequests();
  }

  QStringList paths() const {
    QStringList result;
    for (const RecordedRequest& request : backend_.requests()) result.append(request.path);
    return result;
  }

  // Declared before the preferences because members are initialized in order and the file path is
  // taken from this directory.
  QTemporaryDir dir_;
  Preferences prefs_{dir_.filePath(QStringLiteral("Corvane.conf"))};
  // Token lifetimes and remaining times are measured against this clock, so tests move it instead
  // of waiting.
  ManualClock clock_;
  QNetworkAccessManager network_;
  FakeBackend backend_;
  test::FakeSecretStore secrets_;
  FixedHardware hardware_;
};

TEST_F(AppSessionTest, FirstStartPublishesDefaultsAndSendsNothing) {
  // The texts compared below are the English ones. The language is a global setting, so the test
  // sets it instead of relying on what ran before.
  setCurrentAppLanguage(AppLanguage::english);
  auto session = makeSession();
  EXPECT_FALSE(session->deviceID().isEmpty());
  EXPECT_EQ(session->deviceIDText(), session->deviceID());
  EXPECT_FALSE(session->bootstrap());
  EXPECT_FALSE(session->authSession());
  // Without a bootstrap answer, cached or new, access is blocked with this text. The traffic shows
  // a dash rather than 0, which would read as used up.
  EXPECT_EQ(session->accessBlockMessage(), QStringLiteral("Activating device"));
  EXPECT_FALSE(session->canUseVPN());
  EXPECT_EQ(session->accountDisplayName(), QStringLiteral("Guest"));
  EXPECT_EQ(session->freeTrafficRemainingText(), QStringLiteral("-"));
  EXPECT_EQ(session->remainingTimeText(), QStringLiteral("Free trial"));
  // Building a session sends nothing by itself: the first request needs an explicit operation.
  EXPECT_TRUE(backend_.requests().isEmpty());
}

TEST_F(AppSessionTest, GuestBootstrapSendsExactBodyWithoutAuthorization) {
  backend_.setReply(QStringLiteral("/v1/device/bootstrap"),
                    ScriptedReply::json(200, guestBootstrap()));
  auto session = makeSession();
  test::runSync(session->bootstrapDevice());
  ASSERT_EQ(paths(), QStringList{QStringLiteral("/v1/device/bootstrap")});
  const RecordedRequest& request = backend_.requests().first();
  EXPECT_FALSE(request.hasHeader(QStringLiteral("authorization")));
  EXPECT_EQ(request.header(QStringLiteral("content-type")), QStringLiteral("application/json"));
  QStringList keys = request.jsonObject().keys();
  keys.sort();
  // The whole key set is compared, so a value added to the body fails the test even when the four
  // expected ones are right.
  EXPECT_EQ(keys, (QStringList{"app_version", "device_id", "os_version", "platform"}));
  EXPECT_EQ(request.jsonObject().value("platform").toString(), QStringLiteral("macos"));
  // The expected version comes from the build definition, so the test follows a version change
  // without an edit.
  EXPECT_EQ(request.jsonObject().value("app_version").toString(),
            QStringLiteral(CORVANE_TEST_PROJECT_VERSION));
  EXPECT_EQ(request.jsonObject().value("device_id").toString(), session->deviceID());
  EXPECT_TRUE(session->canUseVPN());
  EXPECT_TRUE(session->didActivateThisLaunch());
  EXPECT_FALSE(session->isBootstrapping());
}

TEST_F(AppSessionTest, SignInLowerCasesTheNameThenLoadsDevicesAndReferralWithTheBearer) {
  // No replies are scripted for the devices and the referral data, since the test looks at those
  // requests and not at their answers.
  backend_.queueReply(QStringLiteral("/v1/auth/signin"),
                      ScriptedReply::json(200, signedInBootstrap("alice", authJson("at1", "rt1"))));
  auto session = makeSession();
  test::runSync(session->authenticate(QStringLiteral("Alice"), QStringLiteral("Secret"), true));
  ASSERT_EQ(paths(), (QStringList{"/v1/auth/signin", "/v1/devices/list", "/v1/referral/me"}));
  const auto& requests = backend_.requests();
  // The name is lower-cased before sending, but the password is kept as typed: it comes back from
  // the store below with its capital S.
  EXPECT_EQ(requests[0].jsonObject().value("username").toString(), QStringLiteral("alice"));
  EXPECT_FALSE(requests[0].hasHeader(QStringLiteral("authorization")));
  EXPECT_EQ(requests[1].header(QStringLiteral("authorization")), QStringLiteral("Bearer at1"));
  EXPECT_EQ(requests[2].header(QStringLiteral("authorization")), QStringLiteral("Bearer at1"));
  EXPECT_TRUE(session->isSignedIn());
  EXPECT_FALSE(session->isAuthenticating());
  EXPECT_EQ(test::runSync(session->storedAccountPassword()), QStringLiteral("Secret"));
}

TEST_F(AppSessionTest, RefreshHappensAt120SecondsBeforeExpiryNotAt121) {
  auto session = makeSession();
  signIn(*session, 3600);
  backend_.setReply(
      QStringLiteral("/v1/auth/refresh"),
      ScriptedReply::json(200, QJsonObject{{"ok", true}, {"auth", authJson("at2", "rt2")}}));
  // After 3479 of 3600 seconds the token has 121 left and is handed out without a request. One
  // more second leaves 120, which counts as due.
  clock_.advance(std::chrono::seconds(3600 - 121));
  EXPECT_EQ(test::runSync(session->validAccessToken()), QStringLiteral("at1"));
  EXPECT_TRUE(backend_.requests().isEmpty());
  clock_.advance(1s);
  EXPECT_EQ(test::runSync(session->validAccessToken()), QStringLiteral("at2"));
  ASSERT_EQ(paths(), QStringList{QStringLiteral("/v1/auth/refresh")});
  // The body holds the refresh token alone. An extra key would fail this comparison.
  EXPECT_EQ(backend_.requests()[0].jsonObject(), (QJsonObject{{"refresh_token", "rt1"}}));
}

QCoro::Task<QStringList> fiveTokens(AppSession* session) {
  std::vector<QCoro::Task<std::optional<QString>>> tasks;
  // QCoro tasks run up to their first suspension when they are called, so all five requests are
  // under way before the first one is awaited. Awaiting inside this loop would run them one after
  // another and test nothing.
  for (int i = 0; i < 5; ++i) tasks.push_back(session->validAccessToken());
  QStringList tokens;
  // A missing token becomes an empty string, which then fails the comparison with five times at2.
  for (auto& task : tasks) tokens.append((co_await task).value_or(QString()));
  co_return tokens;
}

TEST_F(AppSessionTest, ConcurrentTokenRequestsShareOneRefresh) {
  auto session = makeSession();
  // With 30 seconds left the token is due for a refresh from the start, so none of the five
  // callers can be served with at1.
  signIn(*session, 30);
  // The 50 ms delay keeps the refresh open while the other callers arrive and have to join it.
  backend_.setReply(
      QStringLiteral("/v1/auth/refresh"),
      ScriptedReply::json(200, QJsonObject{{"ok", true}, {"auth", authJson("at2", "rt2")}})
          .after(50ms));
  EXPECT_EQ(test::runSync(fiveTokens(session.get())), QStringList(5, QStringLiteral("at2")));
  EXPECT_EQ(backend_.requestsTo(QStringLiteral("/v1/auth/refresh")).size(), 1);
}

TEST_F(AppSessionTest, SignOutSendsOldBearerClearsFlagAndBootstrapsWithoutToken) {
  auto session = makeSession();
  signIn(*session);
  backend_.setReply(QStringLiteral("/v1/auth/signout"),
                    ScriptedReply::json(200, QJsonObject{{"ok", true}}));
  backend_.setReply(QStringLiteral("/v1/device/bootstrap"),
                    ScriptedReply::json(200, guestBootstrap()));
  const QString flag = AppSession::pendingSignOutKey(session->deviceID());
  test::runSync(session->signOut());
  // The order matters: the backend first ends the old session with its own bearer, and then the
  // device bootstraps again as a guest.
  ASSERT_EQ(paths(), (QStringList{"/v1/auth/signout", "/v1/device/bootstrap"}));
  EXPECT_EQ(backend_.requests()[0].header(QStringLiteral("authorization")),
            QStringLiteral("Bearer at1"));
  EXPECT_FALSE(backend_.requests()[1].hasHeader(QStringLiteral("authorization")));
  // The mark says that the backend still has to be told about the sign-out. It goes once the
  // backend has accepted it, so the next start has nothing left to send.
  EXPECT_FALSE(prefs_.contains(flag));
  EXPECT_FALSE(session->isSignedIn());
  EXPECT_FALSE(session->authSession());
  EXPECT_FALSE(secrets_.value(QLatin1String(AuthTokenStore::kService),
                              QLatin1String(AuthTokenStore::kAccount)));
}

// What the popover starts when it sees the device signed out: a bootstrap (after the tunnel went
// down) or a token request (a connect). Either may complete the pending sign-out first.
QCoro::Task<void> bootstrapOnChange(AppSession* session) { co_await session->bootstrapDevice(); }
// After a sign-out there may be no token to give, and the call can throw. That is swallowed
// because the test is about the pending sign-out that the request may complete on its way.
QCoro::Task<void> tokenOnChange(AppSession* session) {
  try {
    co_await session->validAccessToken();
  } catch (const std::exception&) {
  }
}

TEST_F(AppSessionTest, TheSignOutCarriesItsTokenWhoeverCompletesIt) {
  struct Row {
    const char* name;
    // A plain function taking the session: a coroutine copies its parameters into its own frame,
    // whereas the captures of a lambda stay in the lambda object and can be gone after a
    // suspension.
    QCoro::Task<void> (*onSignedOut)(AppSession*);
  };
  const Row rows[] = {
      {"a bootstrap started on the change", bootstrapOnChange},
      {"a token request started on the change", tokenOnChange},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto session = makeSession();
    signIn(*session);
    backend_.setReply(QStringLiteral("/v1/auth/signout"),
                      ScriptedReply::json(200, QJsonObject{{"ok", true}}));
    backend_.setReply(QStringLiteral("/v1/device/bootstrap"),
                      ScriptedReply::json(200, guestBootstrap()));
    // Keeps the tasks started inside the signal handler, so that they can be run to their end
    // after signOut() has returned.
    std::vector<QCoro::Task<void>> started;
    QObject::connect(session.get(), &AppSession::changed, session.get(), [&, raw = session.get()] {
      // Starts the work from within the notification itself, the earliest moment at which other
      // code can see the device signed out. Once a task is stored, later changes start no second
      // one.
      if (started.empty() && !raw->isSignedIn()) started.push_back(row.onSignedOut(raw));
    });
    test::runSync(session->signOut());
    for (auto& task : started) test::runSync(std::move(task));

    const auto signOuts = backend_.requestsTo(QStringLiteral("/v1/auth/signout"));
    // Two operations can now complete the same sign-out, yet it must go out once. It must also
    // carry at1, although the session already shows the device as signed out.
    ASSERT_EQ(signOuts.size(), 1);
    EXPECT_EQ(signOuts[0].header(QStringLiteral("authorization")).toStdString(), "Bearer at1");
    EXPECT_FALSE(prefs_.contains(AppSession::pendingSignOutKey(session->deviceID())));
    EXPECT_FALSE(session->authError());
    // Rows share the fixture's backend, so the requests of this row would otherwise be counted in
    // the next.
    backend_.clearRequests();
  }
}

// Whatever reacts to a change of the signed-in state finds the tokens that belong to it: the new
// account's after a sign-in, none after a bootstrap answered for a guest.
TEST_F(AppSessionTest, TheSignedInStateIsPublishedWithItsTokens) {
  struct Row {
    const char* name;
    bool signedInBefore;
    bool expectedSignedIn;
    QString expectedToken;  // empty: none
  };
  const Row rows[] = {
      {"sign-in", false, true, QStringLiteral("at1")},
      {"bootstrap answered without the account", true, false, QString()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto session = makeSession();
    if (row.signedInBefore) signIn(*session);
    // Records the flips of the signed-in state with the token visible at that moment, not every
    // change.
    QList<std::pair<bool, QString>> seen;
    QObject::connect(session.get(), &AppSession::changed, session.get(), [&, raw = session.get()] {
      const bool signedIn = raw->isSignedIn();
      // Skips changes that leave the state as it was, comparing with the last record or, before
      // the first, with the starting state. In the sign-in row the states false, false, true, true
      // leave a single record for true.
      if (!seen.isEmpty() ? seen.last().first == signedIn : signedIn == row.signedInBefore) return;
      // The token is read in the same call as the state. If the state were published before its
      // tokens, an empty string would be recorded here and the row would fail.
      seen.append({signedIn, raw->authSession() ? raw->authSession()->accessToken : QString()});
    });
    if (row.signedInBefore) {
      // The request carries the account's bearer and is still answered without an account, so the
      // session takes it as signed out. A guest answer to a request without the bearer is treated
      // differently in later tests.
      backend_.queueReply(QStringLiteral("/v1/device/bootstrap"),
                          ScriptedReply::json(200, guestBootstrap()));
      test::runSync(session->bootstrapDevice());
    } else {
      backend_.queueReply(QStringLiteral("/v1/auth/signin"),
                          ScriptedReply::json(200, signedInBootstrap(QStringLiteral("alice"),
                                                                     authJson("at1", "rt1"))));
      test::runSync(session->authenticate(QStringLiteral("alice"), QStringLiteral("pw"), true));
    }
    // One record means one flip: the state does not waver between old and new while the answer is
    // applied.
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].first, row.expectedSignedIn);
    EXPECT_EQ(seen[0].second.toStdString(), row.expectedToken.toStdString());
    backend_.clearRequests();
  }
}

TEST_F(AppSessionTest, AFailedSignOutSurvivesARestartAndIsSentBeforeTheNextBootstrap) {
  auto session = makeSession();
  signIn(*session);
  // A server error leaves open whether the sign-out took effect, so the mark stays set and the
  // server's text is shown. Locally the tokens are gone all the same, as the restarted session
  // shows.
  backend_.queueReply(QStringLiteral("/v1/auth/signout"),
                      ScriptedReply::json(500, QJsonObject{{"error", "busy"}}));
  test::runSync(session->signOut());
  const QString flag = AppSession::pendingSignOutKey(session->deviceID());
  EXPECT_EQ(prefs_.boolValue(flag), true);
  EXPECT_EQ(session->authError(), QStringLiteral("busy"));
  // Ending the session and building another on the same preferences and store stands for a
  // restart. The mark in the preferences is what carries the open sign-out across.
  session.reset();

  backend_.clearRequests();
  backend_.setReply(QStringLiteral("/v1/auth/signout"),
                    ScriptedReply::json(200, QJsonObject{{"ok", true}}));
  backend_.setReply(QStringLiteral("/v1/device/bootstrap"),
                    ScriptedReply::json(200, guestBootstrap()));
  auto restarted = makeSession();
  EXPECT_FALSE(restarted->authSession());
  test::runSync(restarted->bootstrapDevice());
  // The open sign-out goes first, so the bootstrap is sent after the backend has dropped the old
  // session.
  EXPECT_EQ(paths(), (QStringList{"/v1/auth/signout", "/v1/device/bootstrap"}));
  EXPECT_FALSE(prefs_.contains(flag));
}

TEST_F(AppSessionTest, SessionInvalidBootstrapSignsOutAndRetriesWithoutToken) {
  auto session = makeSession();
  signIn(*session);
  // Two replies wait on the same path: the first bootstrap is refused with 401 and the retry
  // succeeds.
  backend_.queueReply(QStringLiteral("/v1/device/bootstrap"),
                      ScriptedReply::json(401, QJsonObject{{"error", "invalid_token"}}));
  backend_.queueReply(QStringLiteral("/v1/device/bootstrap"),
                      ScriptedReply::json(200, guestBootstrap()));
  backend_.setReply(QStringLiteral("/v1/auth/signout"),
                    ScriptedReply::json(200, QJsonObject{{"ok", true}}));
  test::runSync(session->bootstrapDevice());
  ASSERT_EQ(paths(),
            (QStringList{"/v1/device/bootstrap", "/v1/auth/signout", "/v1/device/bootstrap"}));
  EXPECT_EQ(backend_.requests()[0].header(QStringLiteral("authorization")),
            QStringLiteral("Bearer at1"));
  // The refused token is not used again, neither for the sign-out nor for the retry.
  EXPECT_FALSE(backend_.requests()[1].hasHeader(QStringLiteral("authorization")));
  EXPECT_FALSE(backend_.requests()[2].hasHeader(QStringLiteral("authorization")));
  EXPECT_FALSE(session->isSignedIn());
  // The recovery is silent: the user ends as a guest with a working device and sees no error from
  // the refused attempt.
  EXPECT_FALSE(session->authError());
  EXPECT_FALSE(session->bootstrapError());
}

TEST_F(AppSessionTest, APendingSignOutAnsweredSessionInvalidCountsAsDone) {
  auto session = makeSession();
  signIn(*session);
  // The backend says the session is gone already, which is what the sign-out wanted. The mark is
  // removed as after a success, while the 500 in the earlier test keeps it.
  backend_.queueReply(QStringLiteral("/v1/auth/signout"),
                      ScriptedReply::json(401, QJsonObject{{"error", "session_revoked"}}));
  backend_.setReply(QStringLiteral("/v1/device/bootstrap"),
                    ScriptedReply::json(200, guestBootstrap()));
  test::runSync(session->signOut());
  EXPECT_FALSE(prefs_.contains(AppSession::pendingSignOutKey(session->deviceID())));
  // The device can be used because the guest bootstrap followed. A sign-out treated as failed
  // could have stopped before it.
  EXPECT_TRUE(session->canUseVPN());
}

QCoro::Task<qint64> twoBootstraps(AppSession* session) {
  QElapsedTimer timer;
  // Both calls start before either is awaited, so the second finds the first one running.
  auto first = session->bootstrapDevice();
  auto second = session->bootstrapDevice();
  co_await first;
  // Started after the first call has ended, so the result is how long the second needs to notice
  // that and not the duration of the request.
  timer.start();
  co_await second;
  co_return timer.elapsed();
}

TEST_F(AppSessionTest, TwoConcurrentBootstrapsSendOneRequest) {
  // The delay of 100 ms keeps the first request open long enough for the second call to meet it.
  backend_.setReply(QStringLiteral("/v1/device/bootstrap"),
                    ScriptedReply::json(200, guestBootstrap()).after(100ms));
  auto session = makeSession();
  session->setBootstrapPollInterval(50ms);
  const qint64 lag = test::runSync(twoBootstraps(session.get()));
  EXPECT_EQ(backend_.requests().size(), 1);
  // The waiter polls every 50 ms; a generous bound only catches a waiter that hangs or sends.
  EXPECT_LE(lag, 2000);
}

TEST_F(AppSessionTest, ChangePasswordAndDeleteAccountBodies) {
  auto session = makeSession();
  signIn(*session);
  backend_.setReply(QStringLiteral("/v1/auth/change-password"),
                    ScriptedReply::json(200, QJsonObject{{"ok", true}}));
  backend_.setReply(QStringLiteral("/v1/device/bootstrap"),
                    ScriptedReply::json(200, guestBootstrap()));
  // True reports that the password was changed. The request asks the backend to sign this device
  // out too, so the local sign-out needs no request of its own.
  EXPECT_TRUE(test::runSync(session->changePassword(QStringLiteral("new-pw"))));
  const auto change = backend_.requestsTo(QStringLiteral("/v1/auth/change-password"));
  ASSERT_EQ(change.size(), 1);
  EXPECT_EQ(change[0].jsonObject(), (QJsonObject{{"device_id", session->deviceID()},
                                                 {"new_password", "new-pw"},
                                                 {"sign_out_current_device", true}}));
  EXPECT_FALSE(session->isSignedIn());
  // No mark is left, as the backend has already ended this device's session together with the
  // password change.
  EXPECT_FALSE(prefs_.contains(AppSession::pendingSignOutKey(session->deviceID())));

  // The password change left a guest behind, and deleting an account needs a bearer. The helper
  // hands out at1 again.
  signIn(*session);
  backend_.setReply(QStringLiteral("/v1/auth/delete-account"),
                    ScriptedReply::json(200, QJsonObject{{"ok", true}}));
  EXPECT_TRUE(test::runSync(session->deleteAccount(QStringLiteral("pw"))));
  const auto deletion = backend_.requestsTo(QStringLiteral("/v1/auth/delete-account"));
  ASSERT_EQ(deletion.size(), 1);
  EXPECT_EQ(deletion[0].jsonObject(),
            (QJsonObject{{"device_id", session->deviceID()}, {"password", "pw"}}));
  EXPECT_EQ(deletion[0].header(QStringLiteral("authorization")), QStringLiteral("Bearer at1"));
  // Both the answer in memory and its cached copy must go, or the next start would show the
  // deleted account from the cache.
  EXPECT_FALSE(session->bootstrap());
  EXPECT_FALSE(BootstrapCache(prefs_).load(session->deviceID()));
  EXPECT_EQ(paths().last(), QStringLiteral("/v1/auth/delete-account")) << "no bootstrap follows";
}

TEST_F(AppSessionTest, ChangePasswordSessionRevokedSignsOutWithPendingMark) {
  auto session = makeSession();
  signIn(*session);
  backend_.setReply(QStringLiteral("/v1/auth/change-password"),
                    ScriptedReply::json(401, QJsonObject{{"error", "session_revoked"}}));
  EXPECT_FALSE(test::runSync(session->changePassword(QStringLiteral("x"))));
  // The error code session_revoked is shown with a space in place of the underscore.
  EXPECT_EQ(session->authError(), QStringLiteral("session revoked"));
  // Unlike after an accepted change, the mark is set: the account is cleared locally and the
  // sign-out still has to be sent to the backend.
  EXPECT_EQ(prefs_.boolValue(AppSession::pendingSignOutKey(session->deviceID())), true);
  EXPECT_FALSE(session->isSignedIn());
}

QJsonObject historyItem(const QString& id) {
  return QJsonObject{{"reward_id", id},
                     {"reward_type", "invite"},
                     {"reward_days", 7},
                     {"status", "granted"},
                     {"granted_at", "2026-01-01T00:00:00Z"}};
}

TEST_F(AppSessionTest, ReferralHistoryPagesWithCursors) {
  auto session = makeSession();
  signIn(*session);
  const QString path = QStringLiteral("/v1/referral/history");
  // The first page names c2 as the place to continue and the second names none, which ends the
  // list.
  backend_.queueReply(path,
                      ScriptedReply::json(200, QJsonObject{{"ok", true},
                                                           {"items", QJsonArray{historyItem("r1")}},
                                                           {"next_cursor", "c2"}}));
  backend_.queueReply(
      path, ScriptedReply::json(
                200, QJsonObject{{"ok", true}, {"items", QJsonArray{historyItem("r2")}}}));
  // True starts from the beginning and sends no cursor. False continues from the stored one.
  test::runSync(session->loadReferralHistory(true));
  test::runSync(session->loadReferralHistory(false));
  test::runSync(session->loadReferralHistory(false));  // no cursor left: nothing sent
  const auto requests = backend_.requestsTo(path);
  ASSERT_EQ(requests.size(), 2);
  EXPECT_FALSE(requests[0].jsonObject().contains("cursor"));
  EXPECT_EQ(requests[0].jsonObject().value("limit").toInt(), 20);
  EXPECT_EQ(requests[1].jsonObject().value("cursor").toString(), QStringLiteral("c2"));
  // The second page is appended to the first, so r2 stands at index 1 behind r1.
  ASSERT_EQ(session->referralHistory().size(), 2);
  EXPECT_EQ(session->referralHistory()[1].rewardID, QStringLiteral("r2"));
  EXPECT_FALSE(session->referralHistoryNextCursor());
}

// The code is what tells two answers apart: the name inside is bob in both, so the tests compare
// referral_code.
QJsonObject referralMe(const QString& code) {
  return QJsonObject{{"ok", true},
                     {"account", QJsonObject{{"username", "bob"}}},
                     {"referral_code", code},
                     {"inviter_summary", QJsonObject{{"invited_count", 0},
                                                     {"max_invitees", 10},
                                                     {"remaining_slots", 10},
                                                     {"reward_days_total", 0},
                                                     {"invitees", QJsonArray{}}}},
                     {"reward_days_total", 0}};
}

// Wrapped as plain functions, both loads get the same signature and fit one column of the table
// below.
QCoro::Task<void> loadOverview(AppSession* session) { co_await session->loadReferralOverview(); }
QCoro::Task<void> loadHistory(AppSession* session) { co_await session->loadReferralHistory(true); }

// The first account's referral request is still out when it signs out and another signs in: the
// new account gets a request of its own, with its own token, and sees its own data.
TEST_F(AppSessionTest, AReferralLoadLeftOverFromTheLastAccountHoldsNoneBack) {
  struct Row {
    const char* name;
    QString path;
    QCoro::Task<void> (*load)(AppSession*);
    QJsonObject first;
    QJsonObject second;
    std::function<bool(const AppSession&)> showsSecond;
  };
  // The second answers differ from the first in a way that shows a mix-up: the overview by its
  // code, the history by its item count and first identifier. A leftover a1 would change one of
  // these.
  const Row rows[] = {
      {"overview", QStringLiteral("/v1/referral/me"), loadOverview, referralMe("aaaa1111"),
       referralMe("bbbb2222"),
       [](const AppSession& s) {
         return s.referralOverview() && s.referralOverview()->referralCode == "bbbb2222";
       }},
      {"history", QStringLiteral("/v1/referral/history"), loadHistory,
       QJsonObject{{"ok", true}, {"items", QJsonArray{historyItem("a1")}}},
       QJsonObject{{"ok", true}, {"items", QJsonArray{historyItem("b1"), historyItem("b2")}}},
       [](const AppSession& s) {
         return s.referralHistory().size() == 2 && s.referralHistory()[0].rewardID == "b1";
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto session = makeSession();
    signIn(*session);
    backend_.setReply(QStringLiteral("/v1/auth/signout"),
                      ScriptedReply::json(200, QJsonObject{{"ok", true}}));
    backend_.setReply(QStringLiteral("/v1/device/bootstrap"),
                      ScriptedReply::json(200, guestBootstrap()));
    // The held reply is queued for the first account's request, and the standing reply serves
    // those that come after it.
    backend_.queueReply(row.path, ScriptedReply::held(200, row.first));
    backend_.setReply(row.path, ScriptedReply::json(200, row.second));
    auto first = row.load(session.get());
    // Waits until the request has reached the backend. Without this the sign-out could overtake
    // it, and the old token would not be the one on the first request.
    ASSERT_TRUE(test::waitUntil([&] { return backend_.heldCount() == 1; }));

    test::runSync(session->signOut());
    backend_.queueReply(
        QStringLiteral("/v1/auth/signin"),
        ScriptedReply::json(200, signedInBootstrap(QStringLiteral("bob"), authJson("at2", "rt2"))));
    test::runSync(session->authenticate(QStringLiteral("bob"), QStringLiteral("pw"), true));
    // Has to finish while the first request is still held. A load that waited for the old one, or
    // gave up because one was running, would leave the new account without its data.
    test::runSync(row.load(session.get()));
    // Released last on purpose: the old answer arrives after the new data is in place and must not
    // replace it.
    backend_.releaseHeld();
    test::runSync(std::move(first));

    const auto requests = backend_.requestsTo(row.path);
    // At least two and not exactly two, because signing in as bob loads the overview too, before
    // the explicit load asks for it.
    ASSERT_GE(requests.size(), 2);
    EXPECT_EQ(requests[0].header(QStringLiteral("authorization")).toStdString(), "Bearer at1");
    for (qsizetype i = 1; i < requests.size(); ++i) {
      EXPECT_EQ(requests[i].header(QStringLiteral("authorization")).toStdString(), "Bearer at2")
          << i;
    }
    EXPECT_TRUE(row.showsSecond(*session));
    EXPECT_FALSE(session->referralError()) << session->referralError()->toStdString();
    // The old load ended after the account had changed. It must leave neither busy flag set nor
    // its own error behind.
    EXPECT_FALSE(session->isLoadingReferral());
    EXPECT_FALSE(session->isLoadingReferralHistory());
    backend_.clearRequests();
  }
}

TEST_F(AppSessionTest, DevicesAnswerAfterASignOutIsDropped) {
  auto session = makeSession();
  signIn(*session);
  // The delay leaves time to clear the account between the request and its answer.
  backend_.setReply(
      QStringLiteral("/v1/devices/list"),
      ScriptedReply::json(
          200, QJsonObject{{"ok", true},
                           {"devices",
                            QJsonArray{QJsonObject{{"device_id", "other"}, {"status", "active"}}}}})
          .after(100ms));
  auto load = session->loadDevices();
  // Clears the account while the request is out, without sending anything for it here.
  session->clearLocalAccountState(false);
  test::runSync(std::move(load));
  // The answer names a device called other. An empty list proves that it was dropped, and dropping
  // it is not reported as an error.
  EXPECT_TRUE(session->boundDevices().isEmpty());
  EXPECT_FALSE(session->devicesError());
}

TEST_F(AppSessionTest, PlansWithAnUnchangedVersionAreNotPublished) {
  // Three answers in a row: v1 at 999, v1 at 499 and v2 at 499. The second changes the price but
  // not the version, so it separates the two conditions.
  backend_.queueReply(QStringLiteral("/v1/plans"), ScriptedReply::json(200, plans("v1", 999)));
  backend_.queueReply(QStringLiteral("/v1/plans"), ScriptedReply::json(200, plans("v1", 499)));
  backend_.queueReply(QStringLiteral("/v1/plans"), ScriptedReply::json(200, plans("v2", 499)));
  auto session = makeSession();
  test::runSync(session->loadPlansConfig());
  // The text after the arrows is evaluated only when the check fails, so the error is present when
  // it is dereferenced.
  ASSERT_FALSE(session->appConfigError()) << session->appConfigError()->toStdString();
  const QByteArray cached = *prefs_.bytesValue(QStringLiteral("corvane.plans.config.cache"));
  // Attached after the first load, so the count covers the second load alone.
  QSignalSpy changes(session.get(), &AppSession::changed);
  test::runSync(session->loadPlansConfig());
  EXPECT_EQ(changes.count(), 0);
  // The cached bytes still hold the price of 999: the version decides, and the lower price under
  // the same version is ignored in the cache as well.
  EXPECT_EQ(*prefs_.bytesValue(QStringLiteral("corvane.plans.config.cache")), cached);
  EXPECT_EQ(session->purchasablePlans().size(), 1);
  EXPECT_EQ(session->freePlan()->code, QStringLiteral("free"));
  test::runSync(session->loadPlansConfig());
  EXPECT_EQ(session->plansConfig()->version, QStringLiteral("v2"));
}

TEST_F(AppSessionTest, StalledNodesKeepThePreviousNodesAndShowTheTimeout) {
  setCurrentAppLanguage(AppLanguage::english);
  const QJsonObject node{
      {"id", "n1"},     {"name", "Tokyo 1"}, {"protocol", "vless"},  {"host", "1.2.3.4"},
      {"port", 443},    {"tier", "free"},    {"country_code", "JP"}, {"country_name", "Japan"},
      {"city", "Tokyo"}};
  backend_.queueReply(
      QStringLiteral("/v1/nodes"),
      ScriptedReply::json(200, QJsonObject{{"ok", true}, {"nodes", QJsonArray{node}}}));
  // The second request gets no answer at all, so it ends through the nodes timeout of 300 ms set
  // in makeSession.
  backend_.queueReply(QStringLiteral("/v1/nodes"), ScriptedReply::silent());
  auto session = makeSession();
  test::runSync(session->refreshNodesConfig());
  // A copy, not a reference, so that the later comparison is with the state before the failed
  // refresh.
  const std::optional<NodesConfigResponse> first = session->nodesConfig();
  ASSERT_FALSE(session->appConfigError()) << session->appConfigError()->toStdString();
  test::runSync(session->refreshNodesConfig());
  const std::optional<NodesConfigResponse> second = session->nodesConfig();
  EXPECT_EQ(backend_.requestsTo(QStringLiteral("/v1/nodes"))[0].query, QStringLiteral("tier=all"));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->nodes.size(), 1);
  // A failed refresh keeps the last good list and adds an error text beside it.
  EXPECT_EQ(second, first);
  EXPECT_EQ(session->appConfigError(), QStringLiteral("The request timed out. Please try again."));
}

TEST_F(AppSessionTest, LockedKeyringAtStartKeepsTokensAndPassword) {
  {
    auto session = makeSession();
    signIn(*session);
  }
  const auto itemsBefore = secrets_.items();
  // The store is closed while the session is being built, which is when it starts to read, and
  // opened again right after.
  secrets_.setAllUnavailable();
  auto session = makeSession();
  secrets_.setAllUnavailable(false);
  // A store that cannot be read is not an empty one. Treating it as empty would delete the tokens
  // and the password of a user who is still signed in.
  EXPECT_EQ(secrets_.items(), itemsBefore);
}

// The secret store's calls, in order, as "operation service".
QStringList storeCalls(const test::FakeSecretStore& secrets) {
  // Indexed by the numeric value of the operation, so the names have to stand in the order of that
  // enum.
  static const char* const kNames[] = {"read", "replace", "remove"};
  QStringList calls;
  for (const auto& call : secrets.calls()) {
    calls.append(QLatin1String(kNames[static_cast<int>(call.operation)]) + u' ' + call.service);
  }
  return calls;
}

// Spins the event loop until `secrets` has answered every call and the writes started without
// an owner have ended.
void settle(test::FakeSecretStore& secrets, int detachedBefore) {
  // Answers what is held and lets later calls through at once. Otherwise the tasks counted below
  // could stay suspended.
  secrets.holdAnswers(false);
  // Compares with the count from before the session, since other tasks may have been running
  // already. The assertion leaves just this helper, and the calling test goes on.
  ASSERT_TRUE(test::waitUntil([&] { return runningDetachedTasks() <= detachedBefore; }));
}

// The state an earlier run left behind. In pendingSignOut the tokens are still stored and only the
// mark has been set.
enum class Before { firstLaunch, signedIn, pendingSignOut };

// A launch against a store that answers late runs the same steps, in the same order, as one that
// answers at once, and ends the same. Meanwhile the machine's identifier and its cached answer
// show (nothing claims to be signed out, or signed in, only to flip), and nothing is deleted.
TEST_F(AppSessionTest, ALaunchWhoseStoreAnswersLateEndsAsOneAnsweredAtOnce) {
  struct Row {
    const char* name;
    Before before;
    bool signedIn;
    QStringList calls;
  };
  const QString device = QLatin1String(DeviceIDStore::kService);
  const QString auth = QLatin1String(AuthTokenStore::kService);
  const QString password =
      QLatin1String(kAppBundleIdentifier) + QStringLiteral(".account-password");
  // A first launch finds no identifier and stores a derived one, then finds no tokens and removes
  // the password that may be left. A signed-in start reads twice and writes nothing. With a
  // sign-out pending, both the tokens and the password are removed.
  const Row rows[] = {
      {"first launch", Before::firstLaunch, false,
       QStringList{"read " + device, "replace " + device, "read " + auth, "remove " + password}},
      {"signed in with a cached answer", Before::signedIn, true,
       QStringList{"read " + device, "read " + auth}},
      {"sign-out pending", Before::pendingSignOut, false,
       QStringList{"read " + device, "read " + auth, "remove " + auth, "remove " + password}},
  };
  struct Outcome {
    QString deviceID;
    bool signedIn = false;
    std::optional<StoredAuthSession> tokens;
    std::optional<QString> bootstrapError;
    QMap<test::FakeSecretStore::Address, QByteArray> items;
    QStringList calls;
    bool cached = false;
    bool pending = false;
    // Compares every member, so a field added to the outcome is covered without further code.
    bool operator==(const Outcome&) const = default;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Outcome outcomes[2];
    // The run answered at once comes first and fills outcomes[0], which the late run is compared
    // with. Each run gets its own store and preferences so that neither sees the other's writes.
    for (const bool late : {false, true}) {
      SCOPED_TRACE(late ? "answered late" : "answered at once");
      QTemporaryDir dir;
      Preferences prefs(dir.filePath(QStringLiteral("p.conf")));
      test::FakeSecretStore secrets;
      if (row.before != Before::firstLaunch) {
        auto earlier = makeSession(&secrets, &prefs);
        signIn(*earlier);
        if (row.before == Before::pendingSignOut) {
          // Marked, then the process ended before anything else happened.
          prefs.setBool(AppSession::pendingSignOutKey(earlier->deviceID()), true);
        }
      }
      // Drops the calls of the earlier session, so the recorded ones belong to this launch alone.
      secrets.clearCalls();
      const int detachedBefore = runningDetachedTasks();

      // Set before the session is built, because building it already sends the first read.
      secrets.holdAnswers(late);
      auto session = makeSession(&secrets, &prefs);
      // Begins with the state right after construction, since changes signalled inside the
      // constructor come too early for the handler below.
      QList<bool> signedInSeen{session->isSignedIn()};
      QObject::connect(session.get(), &AppSession::changed, session.get(),
                       [&, raw = session.get()] { signedInSeen.append(raw->isSignedIn()); });
      if (late) {
        EXPECT_FALSE(session->isStoredStateLoaded());
        EXPECT_FALSE(session->deviceID().isEmpty()) << "no \"Pending\" while the store answers";
        EXPECT_FALSE(session->bootstrapError());
        EXPECT_FALSE(session->authSession());
        EXPECT_EQ(secrets.callCount(Operation::remove), 0) << "nothing deleted before the answers";
        // One call at a time: each step asks the store once the step before has its answer.
        ASSERT_TRUE(test::waitUntil([&] {
          secrets.releaseHeld(1);
          return session->isStoredStateLoaded();
        }));
      }
      EXPECT_TRUE(session->isStoredStateLoaded());
      // The loaded state can be reported before the last writes have ended. Reading the items or
      // calls earlier could miss them.
      settle(secrets, detachedBefore);
      // Builds a list of the same length filled with the expected state, so one differing entry
      // anywhere fails the check.
      EXPECT_EQ(signedInSeen, QList<bool>(signedInSeen.size(), row.signedIn)) << "never flips";

      Outcome& outcome = outcomes[late ? 1 : 0];
      outcome.deviceID = session->deviceID();
      outcome.signedIn = session->isSignedIn();
      outcome.tokens = session->authSession();
      outcome.bootstrapError = session->bootstrapError();
      outcome.items = secrets.items();
      outcome.calls = storeCalls(secrets);
      outcome.cached = BootstrapCache(prefs).load(session->deviceID()).has_value();
      outcome.pending = prefs.boolValue(AppSession::pendingSignOutKey(session->deviceID())) == true;
    }
    EXPECT_TRUE(outcomes[1] == outcomes[0]);
    const Outcome& outcome = outcomes[0];
    EXPECT_EQ(outcome.calls, row.calls);
    EXPECT_EQ(outcome.signedIn, row.signedIn);
    EXPECT_EQ(outcome.tokens.has_value(), row.before == Before::signedIn);
    // The cached answer survives only for the signed-in row. A first launch has none, and a
    // pending sign-out drops it.
    EXPECT_EQ(outcome.cached, row.before == Before::signedIn);
    EXPECT_EQ(outcome.pending, row.before == Before::pendingSignOut) << "the flag stays set";
    // Signed in, the store holds the identifier, the tokens and the password. In the other rows
    // the identifier alone is left.
    EXPECT_EQ(outcome.items.size(), row.before == Before::signedIn ? 3 : 1);
    EXPECT_FALSE(outcome.bootstrapError);
  }
}

// Work the popover starts at launch waits for what the start reads from the store: the bootstrap
// goes out with the stored token, not as a guest's.
TEST_F(AppSessionTest, AnOperationStartedWhileTheStoreAnswersWaitsForIt) {
  {
    auto earlier = makeSession();
    signIn(*earlier);
  }
  // Signed-in answer, so that the bootstrap itself gives no reason to sign out and the state stays
  // comparable to the end.
  backend_.setReply(QStringLiteral("/v1/device/bootstrap"),
                    ScriptedReply::json(200, signedInBootstrap()));
  backend_.setReply(QStringLiteral("/v1/devices/list"),
                    ScriptedReply::json(200, QJsonObject{{"ok", true}, {"devices", QJsonArray{}}}));
  secrets_.holdAnswers();
  auto session = makeSession();
  // Both operations start while the first read is unanswered and have to wait for the whole start,
  // not just for the identifier.
  auto bootstrap = session->bootstrapDevice();
  auto token = session->validAccessToken();
  // The condition is never true, so this just runs the event loop for 50 ms and gives a request
  // sent too early the time to show up.
  test::waitUntil([] { return false; }, 50ms);
  EXPECT_TRUE(backend_.requests().isEmpty()) << "nothing sent before the tokens are read";
  // The state comes from the cached answer, which is available before the tokens have been read.
  EXPECT_TRUE(session->isSignedIn());

  secrets_.holdAnswers(false);
  EXPECT_EQ(test::runSync(std::move(token)), QStringLiteral("at1"));
  test::runSync(std::move(bootstrap));
  const auto bootstraps = backend_.requestsTo(QStringLiteral("/v1/device/bootstrap"));
  ASSERT_EQ(bootstraps.size(), 1);
  // A bootstrap that did not wait would have gone out without this header and asked for a guest.
  EXPECT_EQ(bootstraps[0].header(QStringLiteral("authorization")), QStringLiteral("Bearer at1"));
  EXPECT_TRUE(session->isSignedIn());
  EXPECT_FALSE(session->bootstrapError());
}

// A store that does not answer within its bound counts as unavailable, as a locked keyring: the
// machine's identifier serves without being stored, the signed-in device keeps its secrets, and
// without a hardware value the identifier is missing with its text.
TEST_F(AppSessionTest, AStoreThatTimesOutAtLaunchIsUnavailable) {
  setCurrentAppLanguage(AppLanguage::english);
  NoHardware noHardware;
  struct Row {
    const char* name;
    const HardwareIdentity* hardware;
    bool identified;
    bool signedIn;
  };
  // Both machines sign in first, so both have secrets to lose. They differ in whether the
  // identifier can be derived again without the store.
  const Row rows[] = {
      {"machine with a hardware value", &hardware_, true, true},
      {"machine without one", &noHardware, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("p.conf")));
    test::FakeSecretStore secrets;
    {
      auto earlier = makeSession(&secrets, &prefs, row.hardware);
      signIn(*earlier);
    }
    const auto itemsBefore = secrets.items();
    const int detachedBefore = runningDetachedTasks();
    secrets.holdAnswers();
    auto session = makeSession(&secrets, &prefs, row.hardware);
    // Repeated until the start is over, because a later step asks the store only after the one
    // before has its answer. A single timeout would leave the next call held.
    ASSERT_TRUE(test::waitUntil([&] {
      secrets.timeOutHeld();
      return session->isStoredStateLoaded();
    }));
    settle(secrets, detachedBefore);
    EXPECT_EQ(session->deviceID().isEmpty(), !row.identified);
    EXPECT_EQ(session->bootstrapError().value_or(QString()),
              row.identified ? QString() : QStringLiteral("Could not read device identity."));
    EXPECT_EQ(session->deviceIDText() == QStringLiteral("Pending"), !row.identified);
    // The cached answer is looked up by identifier. Without one it cannot be found, so the second
    // machine does not show as signed in although its secrets are untouched.
    EXPECT_EQ(session->isSignedIn(), row.signedIn);
    EXPECT_FALSE(session->authSession());
    EXPECT_EQ(secrets.items(), itemsBefore) << "nothing deleted or written";
  }
}

// The session may go while the store still answers its start: it is not touched afterwards.
TEST_F(AppSessionTest, ASessionGoneBeforeTheStoreAnswersIsLeftAlone) {
  const int detachedBefore = runningDetachedTasks();
  secrets_.holdAnswers();
  auto session = makeSession();
  // Destroys the session while its first read is still held.
  session.reset();
  settle(secrets_, detachedBefore);
  // The identifier's load, once started, still stores what it derived; nothing follows it.
  const QString device = QLatin1String(DeviceIDStore::kService);
  // The tokens are not read: that step belongs to the session, which is gone by then.
  EXPECT_EQ(storeCalls(secrets_), (QStringList{"read " + device, "replace " + device}));
}

// A desktop without a Secret Service: the device activates with the machine-derived identifier
// (nothing written), and a sign-in fails with a clear text before anything reaches the backend,
// leaving nothing stored anywhere.
TEST_F(AppSessionTest, WithoutASecretStoreTheDeviceActivatesAndSignInFailsClearly) {
  setCurrentAppLanguage(AppLanguage::english);
  // Set before the session is built, so that the start already meets a store that cannot be used.
  secrets_.setAllUnavailable();
  backend_.setReply(QStringLiteral("/v1/device/bootstrap"),
                    ScriptedReply::json(200, guestBootstrap()));
  auto session = makeSession();
  EXPECT_FALSE(session->deviceID().isEmpty());
  EXPECT_FALSE(session->bootstrapError()) << session->bootstrapError()->toStdString();
  test::runSync(session->bootstrapDevice());
  ASSERT_EQ(paths(), QStringList{QStringLiteral("/v1/device/bootstrap")});
  // The derived identifier is sent as it is. Failing to store it does not stop the activation.
  EXPECT_EQ(backend_.requests().first().json->toObject().value("device_id").toString(),
            session->deviceID());
  EXPECT_TRUE(session->bootstrap().has_value());
  EXPECT_TRUE(session->canUseVPN());

  backend_.clearRequests();
  // Synced first so that the file holds what is in memory. A file that does not exist yet counts
  // as empty.
  const QByteArray prefsBefore = [&] {
    prefs_.sync();
    QFile file(prefs_.filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }();
  test::runSync(session->authenticate(QStringLiteral("alice"), QStringLiteral("pw"), true));
  ASSERT_TRUE(session->authError().has_value());
  // The text has to name what is lacking on this desktop, so a general failure message would not
  // pass.
  EXPECT_TRUE(session->authError()->contains(QStringLiteral("Secret Service")))
      << session->authError()->toStdString();
  EXPECT_TRUE(backend_.requests().isEmpty()) << "the backend never sees the sign-in";
  EXPECT_FALSE(session->authSession());
  prefs_.sync();
  QFile file(prefs_.filePath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The bytes are compared, so a token or password written under whatever key would show.
  EXPECT_EQ(file.readAll(), prefsBefore) << "nothing is kept in the preferences instead";
  secrets_.setAllUnavailable(false);
  EXPECT_TRUE(secrets_.items().isEmpty()) << "nothing was written to the store";
}

// A sign-in that completes while a guest's bootstrap is on its way: the guest answer that comes
// back afterwards must not sign the new account out or delete its secrets.
TEST_F(AppSessionTest, ASignInDuringAGuestBootstrapKeepsTheAccount) {
  auto session = makeSession();
  // Holding the guest's answer keeps the bootstrap open for the whole sign-in that follows.
  backend_.queueReply(QStringLiteral("/v1/device/bootstrap"),
                      ScriptedReply::held(200, guestBootstrap()));
  auto bootstrap = session->bootstrapDevice();
  ASSERT_TRUE(test::waitUntil([&] { return backend_.heldCount() == 1; }));
  // Also clears the recorded requests, but the held reply stays with the backend and is released
  // below.
  signIn(*session);
  backend_.releaseHeld();
  test::runSync(std::move(bootstrap));

  EXPECT_TRUE(session->isSignedIn());
  // An empty session stands in when there is none, so a failure shows as a wrong token instead of
  // reading an empty optional.
  EXPECT_EQ(session->authSession().value_or(StoredAuthSession{}).accessToken, "at1");
  EXPECT_TRUE(secrets_.value(QLatin1String(AuthTokenStore::kService),
                             QLatin1String(AuthTokenStore::kAccount)));
  // Checks the password apart from the tokens, as signing out would have removed both.
  EXPECT_EQ(test::runSync(session->storedAccountPassword()), QStringLiteral("pw"));
  EXPECT_FALSE(session->bootstrapError());
  EXPECT_FALSE(session->authError());
}

// A token item that cannot be read at start (a locked keyring) and opens later: the bootstrap
// sent meanwhile cannot carry the token, and the guest answer it gets must cost neither the
// sign-in nor the stored secrets; once the item opens, requests carry the token again.
TEST_F(AppSessionTest, ATokenItemLockedAtStartKeepsTheSignInUntilItOpens) {
  {
    auto session = makeSession();
    signIn(*session);
  }
  const auto itemsBefore = secrets_.items();
  const QString service = QLatin1String(AuthTokenStore::kService);
  const QString account = QLatin1String(AuthTokenStore::kAccount);
  // Just the token item is locked. The identifier can still be read, so the cached answer is found
  // and the session shows the account.
  secrets_.setUnreadable(service, account);
  auto session = makeSession();
  // As a backend answers: a guest without the bearer, the account with it.
  backend_.setHandler([](const RecordedRequest& request) {
    return ScriptedReply::json(200, request.hasHeader(QStringLiteral("authorization"))
                                        ? signedInBootstrap()
                                        : guestBootstrap());
  });
  test::runSync(session->bootstrapDevice());
  ASSERT_EQ(paths(), QStringList{QStringLiteral("/v1/device/bootstrap")});
  EXPECT_FALSE(backend_.requests()[0].hasHeader(QStringLiteral("authorization")));
  // The guest answer came to a request without the bearer. It says nothing about the account and
  // must not end the sign-in.
  EXPECT_TRUE(session->isSignedIn());
  EXPECT_FALSE(session->bootstrapError());
  EXPECT_EQ(secrets_.items(), itemsBefore);

  secrets_.setUnreadable(service, account, false);
  backend_.clearRequests();
  test::runSync(session->bootstrapDevice());
  const auto bootstraps = backend_.requestsTo(QStringLiteral("/v1/device/bootstrap"));
  ASSERT_EQ(bootstraps.size(), 1);
  // The token is read from the store again for this bootstrap, without a new session.
  EXPECT_EQ(bootstraps[0].header(QStringLiteral("authorization")), QStringLiteral("Bearer at1"));
  EXPECT_TRUE(session->isSignedIn());
  EXPECT_EQ(test::runSync(session->storedAccountPassword()), QStringLiteral("pw"));
}

// Signing out while a token refresh is on its way: every caller waiting for the refresh fails at
// once, and the answer that may still come is never stored.
TEST_F(AppSessionTest, SigningOutDuringARefreshFailsItsWaitersAtOnce) {
  auto session = makeSession();
  // With 30 seconds left, the first token request below starts a refresh at once.
  signIn(*session, 30);
  backend_.setReply(
      QStringLiteral("/v1/auth/refresh"),
      ScriptedReply::held(200, QJsonObject{{"ok", true}, {"auth", authJson("at2", "rt2")}}));
  auto first = session->validAccessToken();
  auto second = session->validAccessToken();
  // Makes sure that the refresh has reached the backend, so the account is cleared in the middle
  // of it.
  ASSERT_TRUE(test::waitUntil([&] { return backend_.heldCount() == 1; }));
  session->clearLocalAccountState(true);
  // The answer is still held, so the exception can come from the clearing alone. The limit of one
  // second turns a waiter that hangs into a failure.
  EXPECT_THROW(test::runSync(std::move(first), 1s), CancellationError);
  EXPECT_THROW(test::runSync(std::move(second), 1s), CancellationError);
  backend_.releaseHeld();
  // Gives the released answer 100 ms to arrive. Checking at once could pass before it had a chance
  // to be stored.
  test::waitUntil([] { return false; }, 100ms);
  EXPECT_FALSE(session->authSession());
  EXPECT_FALSE(secrets_.value(QLatin1String(AuthTokenStore::kService),
                              QLatin1String(AuthTokenStore::kAccount)));
  EXPECT_EQ(backend_.requestsTo(QStringLiteral("/v1/auth/refresh")).size(), 1);
}

TEST_F(AppSessionTest, DerivationsTable) {
  setCurrentAppLanguage(AppLanguage::english);
  struct Row {
    const char* name;
    QJsonObject bootstrap;
    qint64 endsInSeconds;  // 0: no subscription
    bool exhausted;
    bool canUse;
    bool pro;
    const char* blockMessage;  // "" for none
    const char* remaining;
    const char* proRemaining;  // "" for none
  };
  // Builds one answer from a few numbers. A null code leaves the plan out, an empty quota leaves
  // the subscription without a limit, and 0 for `endsIn` leaves out the whole subscription along
  // with its quota and usage.
  auto withPlan = [](qint64 freeRemaining, const char* code, const char* tier,
                     std::optional<qint64> quota, qint64 used, qint64 endsIn,
                     const char* deviceStatus = "active") {
    QJsonObject body{{"ok", true}, {"device", device(freeRemaining, deviceStatus)}};
    if (code) {
      body.insert("plan", QJsonObject{{"code", code},
                                      {"name", "P"},
                                      {"tier", tier},
                                      {"device_limit", 3},
                                      {"concurrent_limit", 1}});
    }
    if (endsIn != 0) {
      QJsonObject subscription{
          {"id", "s"},
          {"status", "active"},
          {"starts_at", "2025-01-01T00:00:00Z"},
          {"ends_at",
           QDateTime::fromSecsSinceEpoch(1767225600 + endsIn, Qt::UTC).toString(Qt::ISODate)},
          {"traffic_used_mb", used}};
      if (quota) subscription.insert("traffic_quota_mb", *quota);
      body.insert("subscription", subscription);
    }
    return body;
  };
  // Remaining time is rounded up to whole hours: 1800 seconds show as 1 hour and 86400 as 24
  // hours, while 86401 make 25 hours and switch to 1 days 1 hour. An end 10 seconds ago is
  // Expired. A used quota blocks the device only when the free traffic is used up too, so 1000 of
  // 1000 MB with 5 MB free still allows use.
  const Row rows[] = {
      {"free plan used up", withPlan(0, "free", "free", {}, 0, 0), 0, true, false, false,
       "Upgrade your plan", "Free trial", ""},
      {"free plan with 1 MB", withPlan(1, "free", "free", 1000, 1000, 0), 0, false, true, false, "",
       "Free trial", ""},
      {"no plan, quota used, free 0", withPlan(0, nullptr, "", 1000, 1000, 1800), 1800, true, false,
       false, "Upgrade your plan", "1 hour", ""},
      {"no plan, quota used, free 5", withPlan(5, nullptr, "", 1000, 1000, 86400), 86400, false,
       true, false, "", "24 hours", ""},
      {"no plan, no quota", withPlan(0, nullptr, "", {}, 1000, 86401), 86401, false, true, false,
       "", "1 days 1 hour", ""},
      {"pro over quota", withPlan(5, "pro_month", "pro", 500, 800, 3 * 86400), 3 * 86400, false,
       true, false, "", "3 days", "0 MB"},
      {"pro unlimited", withPlan(5, "pro_month", "pro", {}, 800, 50 * 3600), 50 * 3600, false, true,
       true, "", "2 days 2 hours", "Unlimited"},
      {"blocked device", withPlan(5, "pro_month", "pro", {}, 0, -10, "blocked"), -10, false, false,
       true, "Device blocked", "Expired", "Unlimited"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("p.conf")));
    test::FakeSecretStore secrets;
    // Exists to learn the identifier under which the cached answer has to be saved. The session
    // under test uses the same store and hardware and therefore finds that answer.
    auto probe =
        std::make_unique<AppSession>(std::make_unique<CorvaneAPI>(backend_.baseUrl(), &network_),
                                     secrets, hardware_, prefs, clock_);
    BootstrapCache(prefs).save(
        DeviceBootstrapResponse::fromJson(QJsonDocument(row.bootstrap).toJson()),
        probe->deviceID());
    // Built after the save, because the cached answer is taken up at the start.
    AppSession session(std::make_unique<CorvaneAPI>(backend_.baseUrl(), &network_), secrets,
                       hardware_, prefs, clock_);
    EXPECT_EQ(session.isPlanExhausted(), row.exhausted);
    EXPECT_EQ(session.canUseVPN(), row.canUse);
    // Going over the quota, as with 800 of 500 MB, ends pro access. A blocked device keeps it: the
    // block shows in canUseVPN and in the message.
    EXPECT_EQ(session.hasProAccess(), row.pro);
    EXPECT_EQ(session.accessBlockMessage().value_or(QString()),
              QString::fromUtf8(row.blockMessage));
    EXPECT_EQ(session.remainingTimeText(), QString::fromUtf8(row.remaining));
    // No limit reads as Unlimited, and usage above the limit is shown as 0 MB instead of a
    // negative amount.
    EXPECT_EQ(session.proTrafficRemainingText().value_or(QString()),
              QString::fromUtf8(row.proRemaining));
  }
}

TEST_F(AppSessionTest, RemainingTimeReadsOnlyInternetDateTimes) {
  setCurrentAppLanguage(AppLanguage::english);
  struct Row {
    // Offsets are applied before the difference is taken: 03:00 at +02:00 and 20:00 of the day
    // before at -05:00 are both 01:00 UTC, one hour away. A date alone, a time without a zone, or
    // a space in place of the T gives no end, and the text falls back to Free trial.
    const char* endsAt;
    const char* remaining;
  };
  // The clock stands at 2026-01-01T00:00:00Z.
  const Row rows[] = {
      {"2026-01-01T00:30:00Z", "1 hour"},
      {"2026-01-01T00:30:00.500Z", "1 hour"},
      {"2026-01-01T03:00:00+02:00", "1 hour"},
      {"2025-12-31T20:00:00-05:00", "1 hour"},
      {"2026-01-10", "Free trial"},
      {"2026-01-01T10:00:00", "Free trial"},
      {"2026-01-01T10:00:00.000", "Free trial"},
      {"2026-01-01 10:00:00Z", "Free trial"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.endsAt);
    QJsonObject body = signedInBootstrap();
    body.insert("subscription", QJsonObject{{"id", "s"},
                                            {"status", "active"},
                                            {"starts_at", "2025-01-01T00:00:00Z"},
                                            {"ends_at", row.endsAt},
                                            {"traffic_used_mb", 0}});
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("p.conf")));
    test::FakeSecretStore secrets;
    // The temporary session ends with this statement. The copied identifier is what the cached
    // answer is then saved under for the session being tested.
    const QString deviceID = AppSession(std::make_unique<CorvaneAPI>(backend_.baseUrl(), &network_),
                                        secrets, hardware_, prefs, clock_)
                                 .deviceID();
    BootstrapCache(prefs).save(DeviceBootstrapResponse::fromJson(QJsonDocument(body).toJson()),
                               deviceID);
    AppSession session(std::make_unique<CorvaneAPI>(backend_.baseUrl(), &network_), secrets,
                       hardware_, prefs, clock_);
    EXPECT_EQ(session.remainingTimeText(), QString::fromUtf8(row.remaining));
  }
}

}  // namespace
}  // namespace corvane
