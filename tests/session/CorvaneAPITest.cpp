/*
 * Runs the HTTP client against a scripted backend and checks both directions: what an operation
 * puts on the wire, and what its caller gets for a good answer, a refusal or a broken connection.
 * A test sets the reply for a path, runs the returned coroutine to its end, and then reads the
 * recorded requests or turns the result into one outcome value with error kind, code, user text
 * and session flag. The two large tables share this route, so a further operation or failure is
 * mostly one more row. The last two tests need no backend and check how error objects map to texts
 * and to the invalid-session verdict.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QSet>
#include <QTcpServer>
#include <functional>
#include <memory>

#include "session/AppSession.h"
#include "session/AppSessionError.h"
#include "session/CorvaneAPI.h"
#include "session/NetworkError.h"
#include "support/FakeBackend.h"
#include "support/RunSync.h"
#include "support/StrictJsonError.h"

using namespace std::chrono_literals;

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace corvane {
namespace {

using test::FakeBackend;
using test::RecordedRequest;
using test::ScriptedReply;

constexpr auto kToken = "tok-8067443144401436654";
// These texts are compared for equality, so a change of wording in the client has to be repeated
// here.
const QString kNoConnection = "No internet connection. Check your network and try again.";
const QString kTimedOut = "The request timed out. Please try again.";

// Every operation as "call it and forget the answer", so one table can hold all sixteen.
using Operation = std::function<QCoro::Task<void>(const CorvaneAPI&)>;

// Loses the value but not the failure: an exception from the awaited task still reaches whoever
// awaits this one. The task is taken by value, so it lives in the coroutine frame until it has
// finished.
template <typename T>
QCoro::Task<void> discard(QCoro::Task<T> task) {
  co_await task;
}

// Text that does not parse as an object gives an empty object and no error, so a typing mistake in
// a row would quietly send {}.
QJsonObject parse(const char* json) { return QJsonDocument::fromJson(json).object(); }

// Minimal answers that decode.
const char* const kBootstrapAnswer =
    R"({"ok":true,"device":{"device_id":"d1","status":"active","free_limit_mb":1024,)"
    R"("free_used_mb":0,"free_remaining_mb":1024,"suspicious":false}})";
const char* const kRefreshAnswer =
    R"({"ok":true,"auth":{"access_token":"a2","refresh_token":"r2","expires_in":3600}})";
// The failure table edits this text with replace("true", "false"), which works because the value
// of ok is its sole "true". Another true member would be flipped along with it.
const char* const kReferralAnswer =
    R"({"ok":true,"account":{"username":"ada"},"referral_code":"CODE1234",)"
    R"("inviter_summary":{"invited_count":0,"max_invitees":10,"remaining_slots":10,)"
    R"("reward_days_total":0,"invitees":[]},"reward_days_total":0})";
const char* const kVPNConfigAnswer =
    R"({"ok":true,"plan":"free","node":{"id":"n1","name":"N1","protocol":"vless",)"
    R"("host":"127.0.0.1","port":443,"config":{"uuid":"x"}}})";
// Has a second true in features, so the failure table replaces the whole text "ok":true here. The
// spelling without a space must stay: otherwise the replacement finds nothing and the row tests a
// good answer.
const char* const kPlansAnswer = R"({"ok":true,"version":"1","free":{"quota_mb":1024},"plans":[],)"
                                 R"("features":{"auth_enabled":true,"iap_enabled":false}})";

// The last member is left unset, and the sign-up and sign-in rows expect no key for it: an unset
// optional is omitted from the body, not sent as null.
AuthRequest credentials() { return AuthRequest{"ada", "secret-pass", "d1", std::nullopt}; }

DeviceBootstrapRequest bootstrapBody() {
  return DeviceBootstrapRequest{"d1", std::nullopt, "1.0.0", "macos", "Debian 12"};
}

SupportTicketRequest ticketBody() {
  return SupportTicketRequest{"d1",         "bug",       "a@b.example", "it broke",
                              std::nullopt, "1.0.0 (1)", "macos"};
}

// Sets three members by name and leaves the others at their defaults. The request table expects
// exactly these three keys, so a default that starts to be sent shows up there.
VPNConfigRequest vpnConfigBody() {
  VPNConfigRequest body;
  body.deviceID = "d1";
  body.selectionMode = "auto";
  body.preferredNodeIDs = QList<QString>{"n1", "n2"};
  return body;
}

// Headers the transport adds on its own; the client adds none of these itself.
const QSet<QString> kTransportHeaders = {"host", "connection", "accept-encoding", "accept-language",
                                         "user-agent"};

// The names are compared as exact strings with lower-case sets, so they have to be recorded in
// lower case.
QSet<QString> headerNames(const RecordedRequest& request) {
  QSet<QString> names;
  for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it)
    names.insert(it.key());
  return names;
}

// Takes the top-level keys alone. The GET rows expect an empty set here and check separately that
// the body has no bytes.
QSet<QString> bodyKeys(const RecordedRequest& request) {
  const auto keys = request.jsonObject().keys();
  return QSet<QString>(keys.begin(), keys.end());
}

// Sorted because a QSet has no fixed order; otherwise the same failure could print differently
// from run to run.
std::string describe(const QSet<QString>& set) {
  QStringList list(set.begin(), set.end());
  list.sort();
  return list.join(", ").toStdString();
}

class CorvaneAPITest : public ::testing::Test {
 protected:
  // The backend listens before a test body starts, because api() asks it for the address to give
  // to the client.
  CorvaneAPITest() { backend_.listen(); }

  // The client gets a pointer to the fixture's network manager, so it must not outlive the
  // fixture.
  CorvaneAPI api(CorvaneAPI::Options options = shortTimeouts()) {
    return CorvaneAPI(backend_.baseUrl(), &network_, std::move(options));
  }

  // Both limits are set because fetching nodes has one of its own. Tests that wait for a time-out
  // choose smaller values, and the one about oversized answers a larger one.
  static CorvaneAPI::Options shortTimeouts() {
    CorvaneAPI::Options options;
    options.requestTimeout = 2s;
    options.nodesTimeout = 2s;
    return options;
  }

  // Declared before the network manager and so destroyed after it: the client's side goes away
  // while the backend still exists.
  FakeBackend backend_;
  QNetworkAccessManager network_;
};

// Header names and body keys are compared as whole sets, so an additional header or member fails a
// row just as a missing one does.
TEST_F(CorvaneAPITest, EveryOperationSendsItsMethodPathHeadersAndBody) {
  struct Row {
    const char* name;
    Operation call;
    const char* answer;
    QByteArray method;
    QString path;
    QString query;
    bool bearer;
    QSet<QString> bodyKeys;
  };
  const std::optional<QString> token = QString::fromLatin1(kToken);
  // The three bootstrap rows differ only in the token: present, absent and empty. An empty token
  // has to count as absent; otherwise an authorization header with nothing after "Bearer" would go
  // out.
  const Row rows[] = {
      {"bootstrap with token",
       [](const CorvaneAPI& api) {
         return discard(api.bootstrap(bootstrapBody(), QString(kToken)));
       },
       kBootstrapAnswer,
       "POST",
       "/v1/device/bootstrap",
       "",
       true,
       {"device_id", "app_version", "platform", "os_version"}},
      {"bootstrap without token",
       [](const CorvaneAPI& api) { return discard(api.bootstrap(bootstrapBody(), std::nullopt)); },
       kBootstrapAnswer,
       "POST",
       "/v1/device/bootstrap",
       "",
       false,
       {"device_id", "app_version", "platform", "os_version"}},
      {"bootstrap with empty token",
       [](const CorvaneAPI& api) { return discard(api.bootstrap(bootstrapBody(), QString())); },
       kBootstrapAnswer,
       "POST",
       "/v1/device/bootstrap",
       "",
       false,
       {"device_id", "app_version", "platform", "os_version"}},
      {"sign up",
       [](const CorvaneAPI& api) { return discard(api.signUp(credentials())); },
       kBootstrapAnswer,
       "POST",
       "/v1/auth/signup",
       "",
       false,
       {"username", "password", "device_id"}},
      {"sign in",
       [](const CorvaneAPI& api) { return discard(api.signIn(credentials())); },
       kBootstrapAnswer,
       "POST",
       "/v1/auth/signin",
       "",
       false,
       {"username", "password", "device_id"}},
      {"refresh",
       [](const CorvaneAPI& api) { return discard(api.refreshSession("r1")); },
       kRefreshAnswer,
       "POST",
       "/v1/auth/refresh",
       "",
       false,
       {"refresh_token"}},
      {"sign out",
       [](const CorvaneAPI& api) {
         // Signing out reuses the request type of signing in, with user name and password unset,
         // which leaves the device identifier as the whole body.
         return api.signOut(AuthRequest{std::nullopt, std::nullopt, "d1", std::nullopt},
                            QString(kToken));
       },
       R"({"ok":true})",
       "POST",
       "/v1/auth/signout",
       "",
       true,
       {"device_id"}},
      {"change password",
       [](const CorvaneAPI& api) {
         return api.changePassword(ChangePasswordRequest{"d1", "new-pass-1", true},
                                   QString(kToken));
       },
       R"({"ok":true})",
       "POST",
       "/v1/auth/change-password",
       "",
       true,
       {"device_id", "new_password", "sign_out_current_device"}},
      {"delete account",
       [](const CorvaneAPI& api) {
         return api.deleteAccount(DeleteAccountRequest{"d1", "secret-pass"}, QString(kToken));
       },
       R"({"ok":true})",
       "POST",
       "/v1/auth/delete-account",
       "",
       true,
       {"device_id", "password"}},
      {"list devices",
       [](const CorvaneAPI& api) {
         return discard(api.listDevices(DeviceListRequest{"d1"}, QString(kToken)));
       },
       R"({"ok":true,"devices":[]})",
       "POST",
       "/v1/devices/list",
       "",
       true,
       {"device_id"}},
      {"unbind device",
       [](const CorvaneAPI& api) {
         return api.unbindDevice(DeviceUnbindRequest{"d1", "d2"}, QString(kToken));
       },
       R"({"ok":true})",
       "POST",
       "/v1/devices/unbind",
       "",
       true,
       {"device_id", "target_device_id"}},
      {"referral me",
       [](const CorvaneAPI& api) {
         return discard(api.referralMe(ReferralDeviceRequest{"d1"}, QString(kToken)));
       },
       kReferralAnswer,
       "POST",
       "/v1/referral/me",
       "",
       true,
       {"device_id"}},
      {"bind referral",
       [](const CorvaneAPI& api) {
         return discard(api.bindReferral(ReferralBindRequest{"d1", " code1234 "}, QString(kToken)));
       },
       kReferralAnswer,
       "POST",
       "/v1/referral/bind",
       "",
       true,
       {"device_id", "code"}},
      {"referral history, first page",
       [](const CorvaneAPI& api) {
         // The first page has no cursor, so the key must be missing from the body. The next test
         // sends one and expects it to appear.
         return discard(api.fetchReferralHistory(ReferralHistoryRequest{"d1", 20, std::nullopt},
                                                 QString(kToken)));
       },
       R"({"ok":true,"items":[]})",
       "POST",
       "/v1/referral/history",
       "",
       true,
       {"device_id", "limit"}},
      {"VPN configuration",
       [](const CorvaneAPI& api) {
         return discard(api.fetchVPNConfig(vpnConfigBody(), QString(kToken)));
       },
       kVPNConfigAnswer,
       "POST",
       "/v1/vpn/config",
       "",
       true,
       {"device_id", "selection_mode", "preferred_node_ids"}},
      {"support ticket",
       [](const CorvaneAPI& api) { return api.submitSupportTicket(ticketBody()); },
       R"({"ok":true})",
       "POST",
       "/v1/support/tickets",
       "",
       false,
       {"device_id", "category", "email", "message", "app_version", "platform"}},
      {"plans",
       [](const CorvaneAPI& api) { return discard(api.fetchPlans()); },
       kPlansAnswer,
       "GET",
       "/v1/plans",
       "",
       false,
       {}},
      {"nodes",
       [](const CorvaneAPI& api) { return discard(api.fetchNodes("all")); },
       R"({"ok":true,"nodes":[]})",
       "GET",
       "/v1/nodes",
       "tier=all",
       false,
       {}},
  };

  const auto client = api();
  for (const auto& row : rows) {
    // One backend serves the whole table. Clearing its record before each row makes the count of 1
    // below mean that this call sent a single request, with no retry or extra round trip.
    backend_.clearRequests();
    backend_.setReply(row.path, ScriptedReply::raw(200, row.answer, "application/json"));
    // The answer must decode too, since a decoding error would surface here as an exception. A
    // failed ASSERT ends the whole test, so later rows are not run.
    ASSERT_NO_THROW(test::runSync(row.call(client))) << row.name;
    ASSERT_EQ(backend_.requests().size(), 1) << row.name;
    const auto& seen = backend_.requests().first();
    EXPECT_EQ(seen.method, row.method) << row.name;
    EXPECT_EQ(seen.path, row.path) << row.name;
    EXPECT_EQ(seen.query, row.query) << row.name;

    // Starts from the five transport headers, and these must be present as well. Signing in, a
    // POST without a token, gives 5 + 2 = 7 names, signing out gives 8 with authorization, and
    // plans stays at 5.
    QSet<QString> expectedHeaders = kTransportHeaders;
    if (row.method == "POST") expectedHeaders += {"content-type", "content-length"};
    if (row.bearer) expectedHeaders += "authorization";
    EXPECT_EQ(headerNames(seen), expectedHeaders)
        << row.name << ": got " << describe(headerNames(seen));
    if (row.method == "POST") {
      EXPECT_EQ(seen.header("content-type"), "application/json") << row.name;
    }
    if (row.bearer) {
      EXPECT_EQ(seen.header("authorization"), QString("Bearer ") + kToken) << row.name;
    }
    EXPECT_EQ(bodyKeys(seen), row.bodyKeys) << row.name << ": got " << describe(bodyKeys(seen));
    if (row.method == "GET") EXPECT_TRUE(seen.body.isEmpty()) << row.name;
  }
}

TEST_F(CorvaneAPITest, BodiesCarryTheCallersValuesUnchanged) {
  const auto client = api();
  backend_.setReply("/v1/auth/refresh", ScriptedReply::raw(200, kRefreshAnswer));
  backend_.setReply("/v1/referral/bind", ScriptedReply::raw(200, kReferralAnswer));
  backend_.setReply("/v1/referral/history", ScriptedReply::raw(200, R"({"ok":true,"items":[]})"));

  // The token holds a slash, a plus, an equals sign and a quote, which must survive JSON encoding:
  // the backend has to decode the same string.
  const auto refreshed = test::runSync(client.refreshSession("r1/+=\"x"));
  EXPECT_EQ(refreshed.auth.accessToken, "a2");
  test::runSync(client.bindReferral(ReferralBindRequest{"d1", " code1234 "}, std::nullopt));
  test::runSync(
      client.fetchReferralHistory(ReferralHistoryRequest{"d1", 20, "c-20"}, std::nullopt));

  ASSERT_EQ(backend_.requests().size(), 3);
  EXPECT_EQ(backend_.requests()[0].jsonObject(), parse(R"({"refresh_token":"r1/+=\"x"})"));
  // The spaces and the lower case arrive as given. The client neither trims nor upper-cases a
  // code, so a caller that wants it normalised must do that first.
  EXPECT_EQ(backend_.requests()[1].jsonObject().value("code").toString(), " code1234 ");
  // The comparison covers types as well: a limit sent as the string "20" would not equal the
  // number 20.
  EXPECT_EQ(backend_.requests()[2].jsonObject(),
            parse(R"({"device_id":"d1","limit":20,"cursor":"c-20"})"));
  // The bearer endpoints called without a token send no authorization header.
  EXPECT_FALSE(backend_.requests()[1].hasHeader("authorization"));
}

TEST_F(CorvaneAPITest, WorksOverHttpsWithTheTestCa) {
  FakeBackend tls(FakeBackend::Transport::tls);
  tls.listen();
  tls.setReply("/v1/device/bootstrap", ScriptedReply::raw(200, kBootstrapAnswer));
  tls.setReply("/v1/nodes", ScriptedReply::raw(200, R"({"ok":true,"nodes":[]})"));
  auto options = shortTimeouts();
  // Makes the client accept the backend's test certificate. UntrustedCertificateNeverSucceeds
  // shows the same handshake failing without it.
  options.sslConfiguration = tls.clientSslConfiguration();
  const CorvaneAPI client(tls.baseUrl(), &network_, options);

  const auto answer = test::runSync(client.bootstrap(bootstrapBody(), QString(kToken)));
  EXPECT_EQ(answer.device.deviceID, "d1");
  EXPECT_TRUE(test::runSync(client.fetchNodes("all")).nodes.isEmpty());
  ASSERT_EQ(tls.requests().size(), 2);
  EXPECT_TRUE(tls.requests()[0].overTls);
  EXPECT_EQ(tls.requests()[0].header("authorization"), QString("Bearer ") + kToken);
  EXPECT_EQ(tls.requests()[1].query, "tier=all");
}

// What a caller ends up with.
struct Outcome {
  // The kinds follow the exception type. Server errors carry a code, either from the answer or a
  // fallback; bootstrapFailed covers the other AppSessionError kinds; decode stands for
  // StrictJsonError and network for NetworkError.
  enum class Kind { success, server, bootstrapFailed, decode, network };
  Kind kind = Kind::success;
  QString code;     // server codes
  QString message;  // AppSession::userFacingMessage
  bool sessionInvalid = false;
};

// Runs the task to its end and turns the three expected exception types into a value, so that a
// table can compare results. An exception of another type is not caught and fails the test that
// called this.
Outcome outcomeOf(QCoro::Task<void> task) {
  try {
    // The 30 s limit lies above the longest client limit used with this helper, 20 s, so that the
    // client's own time-out gets to act first.
    test::runSync(std::move(task), 30s);
    return {};
  } catch (const AppSessionError& error) {
    const auto kind = error.kind() == AppSessionError::Kind::server
                          ? Outcome::Kind::server
                          : Outcome::Kind::bootstrapFailed;
    return {kind, error.code(), AppSession::userFacingMessage(error),
            AppSession::isSessionInvalidError(error)};
  } catch (const StrictJsonError& error) {
    // Decode and network failures are reported with a valid session without asking
    // isSessionInvalidError, so the flag says something about AppSessionError alone.
    return {Outcome::Kind::decode, {}, AppSession::userFacingMessage(error), false};
  } catch (const NetworkError& error) {
    return {Outcome::Kind::network, {}, AppSession::userFacingMessage(error), false};
  }
}

// There is no default branch, so compilers that check enum switches can warn when a new kind lacks
// a name. The last return is reached just for a value outside the enum.
const char* kindName(Outcome::Kind kind) {
  switch (kind) {
    case Outcome::Kind::success:
      return "success";
    case Outcome::Kind::server:
      return "server";
    case Outcome::Kind::bootstrapFailed:
      return "bootstrapFailed";
    case Outcome::Kind::decode:
      return "decode";
    case Outcome::Kind::network:
      return "network";
  }
  return "?";
}

TEST_F(CorvaneAPITest, FailuresBecomeTheRightErrors) {
  using Kind = Outcome::Kind;
  // Operations without a result already return Task<void> and are passed on directly; those with
  // an answer go through discard().
  const auto signOut = [](const CorvaneAPI& api) {
    return api.signOut(AuthRequest{std::nullopt, std::nullopt, "d1", std::nullopt},
                       QString(kToken));
  };
  const auto signIn = [](const CorvaneAPI& api) { return discard(api.signIn(credentials())); };
  const auto bootstrap = [](const CorvaneAPI& api) {
    return discard(api.bootstrap(bootstrapBody(), std::nullopt));
  };
  const auto changePassword = [](const CorvaneAPI& api) {
    return api.changePassword(ChangePasswordRequest{"d1", "new-pass-1", true}, QString(kToken));
  };
  const auto unbind = [](const CorvaneAPI& api) {
    return api.unbindDevice(DeviceUnbindRequest{"d1", "d2"}, QString(kToken));
  };
  const auto referralMe = [](const CorvaneAPI& api) {
    return discard(api.referralMe(ReferralDeviceRequest{"d1"}, QString(kToken)));
  };
  const auto bindReferral = [](const CorvaneAPI& api) {
    return discard(api.bindReferral(ReferralBindRequest{"d1", "X"}, QString(kToken)));
  };
  const auto history = [](const CorvaneAPI& api) {
    return discard(
        api.fetchReferralHistory(ReferralHistoryRequest{"d1", 20, std::nullopt}, QString(kToken)));
  };
  const auto listDevices = [](const CorvaneAPI& api) {
    return discard(api.listDevices(DeviceListRequest{"d1"}, QString(kToken)));
  };
  const auto vpnConfig = [](const CorvaneAPI& api) {
    return discard(api.fetchVPNConfig(vpnConfigBody(), QString(kToken)));
  };
  // Tickets have their own fallback code: ok false without a code gives support_ticket_failed,
  // where the other rows with a fallback give request_failed. An empty 200 body counts as
  // accepted.
  const auto ticket = [](const CorvaneAPI& api) { return api.submitSupportTicket(ticketBody()); };
  const auto refresh = [](const CorvaneAPI& api) { return discard(api.refreshSession("r1")); };
  // The GET operations do not pass on a code from a failing status. A 404 with session_revoked
  // becomes bootstrapFailed and leaves the session valid, while a 401 with the same code on
  // sign-in ends it.
  const auto plans = [](const CorvaneAPI& api) { return discard(api.fetchPlans()); };
  const auto nodes = [](const CorvaneAPI& api) { return discard(api.fetchNodes("all")); };

  const QByteArray html = "<html><body><h1>502 Bad Gateway</h1></body></html>";
  // A complete answer in which just the ok member is changed and a code added. It still has what
  // decoding needs, so the expected error must come from the refusal itself.
  const QString refusedReferral =
      QString(kReferralAnswer).replace(R"("ok":true)", R"("ok":false,"error":"referral_locked")");

  // The rows also fix the order of checks. A bare {"ok":false} gives request_failed for the VPN
  // configuration, where the refusal is found before the full answer is decoded. The same body
  // gives decode for the device list and for plans, where the full answer has to decode before ok
  // counts.
  struct Row {
    const char* name;
    Operation call;
    QString path;
    ScriptedReply reply;
    // A missing ok is no refusal to the envelope check, so signing out succeeds on {}. Bootstrap
    // and VPN configuration answers need that member to decode, so leaving it out gives decode
    // there.
    Kind kind;
    // Compared for server rows alone; the value is ignored for the other kinds.
    QString code = {};
    // Empty means that the text is not compared, not that it has to be empty.
    QString message = {};
    // Compared for every row, so a row that leaves it out states that the session must stay valid.
    bool sessionInvalid = false;
  };
  // For signing in and out, a failing status gives a server error when the body holds a non-empty
  // code, and bootstrapFailed otherwise. Under status 200 a refusal is a server error even without
  // a code. So {"ok":false,"error":""} gives bootstrapFailed with status 400 on signing out, but
  // request_failed with status 200 on changing the password.
  const Row rows[] = {
      // Status check.
      {"401 with a code", signIn, "/v1/auth/signin",
       ScriptedReply::json(401, parse(R"({"error":"session_revoked"})")), Kind::server,
       "session_revoked", "session revoked", true},
      {"500 HTML page", signIn, "/v1/auth/signin", ScriptedReply::raw(500, html, "text/html"),
       Kind::bootstrapFailed, "", "Could not activate this device."},
      {"500 ok false without code", signOut, "/v1/auth/signout",
       ScriptedReply::json(500, parse(R"({"ok":false})")), Kind::bootstrapFailed, "",
       "Could not activate this device."},
      {"400 with an empty code", signOut, "/v1/auth/signout",
       ScriptedReply::json(400, parse(R"({"ok":false,"error":""})")), Kind::bootstrapFailed, "",
       "Could not activate this device."},
      {"401 on sign-out", signOut, "/v1/auth/signout",
       ScriptedReply::json(401, parse(R"({"error":"session_revoked"})")), Kind::server,
       "session_revoked", "session revoked", true},
      {"refresh 401 with a longer code", refresh, "/v1/auth/refresh",
       ScriptedReply::json(401, parse(R"({"error":"auth.refresh_token_not_found.v2"})")),
       Kind::server, "auth.refresh_token_not_found.v2", "auth.refresh token not found.v2", true},
      // Envelope check.
      {"200 ok false without code", changePassword, "/v1/auth/change-password",
       ScriptedReply::json(200, parse(R"({"ok":false})")), Kind::server, "request_failed",
       "request failed"},
      {"200 ok false with empty code", changePassword, "/v1/auth/change-password",
       ScriptedReply::json(200, parse(R"({"ok":false,"error":""})")), Kind::server,
       "request_failed", "request failed"},
      {"200 ok false invalid_token", changePassword, "/v1/auth/change-password",
       ScriptedReply::json(200, parse(R"({"ok":false,"error":"invalid_token"})")), Kind::server,
       "invalid_token", "invalid token", true},
      {"200 ok false with a code of other case", changePassword, "/v1/auth/change-password",
       ScriptedReply::json(200, parse(R"({"ok":false,"error":"Invalid_Token"})")), Kind::server,
       "Invalid_Token", "Invalid Token", false},
      {"200 ok true with an error", signOut, "/v1/auth/signout",
       ScriptedReply::json(200, parse(R"({"ok":true,"error":"ignored"})")), Kind::success},
      {"204 empty", signOut, "/v1/auth/signout", ScriptedReply::raw(204, ""), Kind::success},
      {"200 missing ok", signOut, "/v1/auth/signout", ScriptedReply::json(200, parse("{}")),
       Kind::success},
      {"200 plain text passes the envelope", signOut, "/v1/auth/signout",
       ScriptedReply::raw(200, "done"), Kind::success},
      // Envelope check on unbinding and the referral calls.
      {"unbind ok false", unbind, "/v1/devices/unbind",
       ScriptedReply::json(200, parse(R"({"ok":false,"error":"device_not_found"})")), Kind::server,
       "device_not_found"},
      {"referral me ok false", referralMe, "/v1/referral/me",
       ScriptedReply::raw(200, QString(kReferralAnswer).replace("true", "false").toUtf8()),
       Kind::server, "request_failed"},
      {"bind referral ok false with code", bindReferral, "/v1/referral/bind",
       ScriptedReply::raw(200, refusedReferral.toUtf8()), Kind::server, "referral_locked"},
      {"history ok false", history, "/v1/referral/history",
       ScriptedReply::json(200, parse(R"({"ok":false,"items":[]})")), Kind::server,
       "request_failed"},
      // Bootstrap-style answers.
      {"bootstrap ok false with code", bootstrap, "/v1/device/bootstrap",
       ScriptedReply::raw(200,
                          QString(kBootstrapAnswer)
                              .replace(R"("ok":true)", R"("ok":false,"error":"device_blocked")")
                              .toUtf8()),
       Kind::server, "device_blocked"},
      {"bootstrap missing ok", bootstrap, "/v1/device/bootstrap",
       ScriptedReply::raw(200, QString(kBootstrapAnswer).replace(R"("ok":true,)", "").toUtf8()),
       Kind::decode},
      {"bootstrap undecodable", bootstrap, "/v1/device/bootstrap",
       ScriptedReply::raw(200, "{\"ok\":tru"), Kind::decode},
      {"bootstrap missing device", bootstrap, "/v1/device/bootstrap",
       ScriptedReply::json(200, parse(R"({"ok":true})")), Kind::decode},
      // The device list reads its own "ok".
      {"devices ok false with code", listDevices, "/v1/devices/list",
       ScriptedReply::json(200, parse(R"({"ok":false,"devices":[],"error":"not_signed_in"})")),
       Kind::server, "not_signed_in", "not signed in", true},
      {"devices ok false without code", listDevices, "/v1/devices/list",
       ScriptedReply::json(200, parse(R"({"ok":false,"devices":[]})")), Kind::server,
       "request_failed"},
      {"devices ok false without devices", listDevices, "/v1/devices/list",
       ScriptedReply::json(200, parse(R"({"ok":false})")), Kind::decode},
      // VPN configuration.
      {"vpn config ok false", vpnConfig, "/v1/vpn/config",
       ScriptedReply::json(200, parse(R"({"ok":false})")), Kind::server, "request_failed"},
      {"vpn config missing ok", vpnConfig, "/v1/vpn/config",
       ScriptedReply::raw(200, QString(kVPNConfigAnswer).replace(R"("ok":true,)", "").toUtf8()),
       Kind::decode},
      // Support tickets.
      {"ticket empty body", ticket, "/v1/support/tickets", ScriptedReply::raw(200, ""),
       Kind::success},
      {"ticket ok false", ticket, "/v1/support/tickets",
       ScriptedReply::json(200, parse(R"({"ok":false})")), Kind::server, "support_ticket_failed",
       "support ticket failed"},
      {"ticket 429 with code", ticket, "/v1/support/tickets",
       ScriptedReply::json(429, parse(R"({"ok":false,"error":"rate_limited"})")), Kind::server,
       "rate_limited"},
      // The refresh looks at the status only.
      {"refresh ok false", refresh, "/v1/auth/refresh",
       ScriptedReply::raw(200, QString(kRefreshAnswer).replace("true", "false").toUtf8()),
       Kind::success},
      // The GET check.
      {"plans 404 with a code", plans, "/v1/plans",
       ScriptedReply::json(404, parse(R"({"error":"session_revoked"})")), Kind::bootstrapFailed, "",
       "Could not activate this device."},
      {"plans ok false", plans, "/v1/plans",
       ScriptedReply::raw(200,
                          QString(kPlansAnswer).replace("\"ok\":true", "\"ok\":false").toUtf8()),
       Kind::bootstrapFailed},
      {"plans bare ok false", plans, "/v1/plans",
       ScriptedReply::json(200, parse(R"({"ok":false})")), Kind::decode},
      {"nodes 503 HTML", nodes, "/v1/nodes", ScriptedReply::raw(503, html, "text/html"),
       Kind::bootstrapFailed},
      {"nodes array body", nodes, "/v1/nodes", ScriptedReply::raw(200, "[]"), Kind::decode},
      // No HTTP answer.
      {"nodes never answered", nodes, "/v1/nodes", ScriptedReply::silent(), Kind::network, "",
       kTimedOut},
      {"sign-in never answered", signIn, "/v1/auth/signin", ScriptedReply::silent(), Kind::network,
       "", kTimedOut},
      {"dropped connection", signIn, "/v1/auth/signin", ScriptedReply::dropped(), Kind::network, "",
       kNoConnection},
      // An answer that keeps coming, a byte at a time, ends at the whole exchange's deadline.
      {"nodes answer trickling in", nodes, "/v1/nodes",
       ScriptedReply::trickle(QByteArray(kPlansAnswer), 100ms), Kind::network, "", kTimedOut},
      {"sign-in answer trickling in", signIn, "/v1/auth/signin",
       ScriptedReply::trickle(QByteArray(kBootstrapAnswer), 100ms), Kind::network, "", kTimedOut},
  };

  CorvaneAPI::Options options;
  // Short, because several rows have to run into it. The trickled answers are longer than 100
  // bytes, so at one byte per 100 ms they would need over 10 s, yet no gap comes near 400 ms. A
  // limit on idle time alone would let them finish; a limit on the whole exchange ends them.
  options.requestTimeout = 400ms;
  options.nodesTimeout = 400ms;
  const auto client = api(options);
  for (const auto& row : rows) {
    // Replaces the reply left by an earlier row, since many rows share a path.
    backend_.setReply(row.path, row.reply);
    const auto outcome = outcomeOf(row.call(client));
    // Names are compared instead of enum values, so a failure prints readable words. The
    // std::string makes this a comparison of text and not of pointers.
    EXPECT_EQ(kindName(outcome.kind), std::string(kindName(row.kind)))
        << row.name << ": " << outcome.message.toStdString();
    if (row.kind == Kind::server) EXPECT_EQ(outcome.code, row.code) << row.name;
    if (!row.message.isEmpty()) EXPECT_EQ(outcome.message, row.message) << row.name;
    EXPECT_EQ(outcome.sessionInvalid, row.sessionInvalid) << row.name;
    // After a network failure the backend may still hold a silent or trickling connection.
    // Dropping it keeps that leftover away from the next row.
    if (row.kind == Kind::network) backend_.dropAllConnections();
  }
}

// An answer far larger than any real one ends as undecodable once it passes the cap, whether it
// declares its length or never ends. The idle time-out is long here, so that only the cap can end
// the exchange on a loaded machine.
TEST_F(CorvaneAPITest, AnswersPastTheCapFailAsUndecodable) {
  struct Row {
    const char* name;
    ScriptedReply reply;
  };
  // The first body is complete, well-formed JSON with 52,428,800 bytes of padding after the same
  // ok and nodes members that decode elsewhere, so it is its size that makes it fail. The second
  // never completes, so there is no end to wait for.
  const Row rows[] = {
      {"50 MB of valid JSON", ScriptedReply::raw(200, R"({"ok":true,"nodes":[],"padding":")" +
                                                          QByteArray(50 * 1024 * 1024, 'a') +
                                                          R"("})")},
      {"a body without end", ScriptedReply::endless()},
  };
  CorvaneAPI::Options options;
  options.nodesTimeout = 20s;
  const auto client = api(options);
  for (const Row& row : rows) {
    backend_.setReply("/v1/nodes", row.reply);
    const auto outcome = outcomeOf(discard(client.fetchNodes("all")));
    // Decode rather than network: an oversized answer must not reach the user as a lost connection
    // or a time-out.
    EXPECT_EQ(std::string(kindName(outcome.kind)), "decode")
        << row.name << ": " << outcome.message.toStdString();
    // The endless reply would otherwise go on sending after the client has given up.
    backend_.dropAllConnections();
  }
}

TEST_F(CorvaneAPITest, ClosedPortMeansNoInternetConnection) {
  QTcpServer probe;
  // Port 0 lets the system pick a free port. Closing the probe afterwards leaves a number on which
  // nothing listens, so connecting is refused rather than left to time out.
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  // A copy of the backend's address, so scheme and host stay the same and the port alone differs.
  QUrl closed = backend_.baseUrl();
  closed.setPort(probe.serverPort());
  probe.close();

  const CorvaneAPI client(closed, &network_, shortTimeouts());
  const auto outcome = outcomeOf(discard(client.signIn(credentials())));
  EXPECT_EQ(outcome.kind, Outcome::Kind::network);
  EXPECT_EQ(outcome.message, kNoConnection);
}

TEST_F(CorvaneAPITest, UntrustedCertificateNeverSucceeds) {
  FakeBackend tls(FakeBackend::Transport::tls);
  tls.listen();
  tls.setReply("/v1/device/bootstrap", ScriptedReply::raw(200, kBootstrapAnswer));
  QNetworkAccessManager freshNetwork;  // no TLS session left over from a trusting client
  const CorvaneAPI client(tls.baseUrl(), &freshNetwork, shortTimeouts());

  // Caught here instead of through outcomeOf(), because an Outcome does not keep the network error
  // code that this test needs.
  try {
    test::runSync(client.bootstrap(bootstrapBody(), QString(kToken)), 30s);
    FAIL() << "an untrusted server was accepted";
  } catch (const NetworkError& error) {
    EXPECT_EQ(error.code(), QNetworkReply::SslHandshakeFailedError);
    EXPECT_FALSE(AppSession::userFacingMessage(error).isEmpty());
  }
  // The handshake comes before any HTTP data, so the backend must have recorded no request, and
  // with it no bearer token.
  EXPECT_TRUE(tls.requests().isEmpty()) << "the request left the client";
}

TEST_F(CorvaneAPITest, RedirectToAnotherOriginIsNotFollowed) {
  FakeBackend elsewhere;
  elsewhere.listen();
  // The other backend would give a good bootstrap answer. If the client followed the redirect, the
  // outcome would be a success and the first check below would fail along with the second.
  elsewhere.setReply("/steal", ScriptedReply::raw(200, kBootstrapAnswer));
  auto redirect = ScriptedReply::raw(302, "");
  redirect.extraHeaders = {{"Location", elsewhere.baseUrl().toString().toUtf8() + "/steal"}};
  backend_.setReply("/v1/device/bootstrap", redirect);

  const auto outcome = outcomeOf(discard(api().bootstrap(bootstrapBody(), QString(kToken))));
  // Leaves the kind of failure open; what matters is that a redirect does not pass as an answer.
  EXPECT_NE(outcome.kind, Outcome::Kind::success);
  EXPECT_TRUE(elsewhere.requests().isEmpty()) << "the bearer token left the backend's origin";
}

TEST_F(CorvaneAPITest, ExtraCaFileAddsTrustAndAMissingOneAddsNothing) {
  FakeBackend tls(FakeBackend::Transport::tls);
  tls.listen();
  tls.setReply("/v1/nodes", ScriptedReply::raw(200, R"({"ok":true,"nodes":[]})"));
  struct Row {
    const char* name;
    QString caFile;
    bool trusted;
  };
  // A missing file has to behave like no file at all: the setup must not throw, and certificate
  // checks must stay on, so the test server is still refused.
  const Row rows[] = {
      {"the test CA file", tls.caCertificatePath(), true},
      {"a missing file", tls.caCertificatePath() + ".missing", false},
      {"no file", QString(), false},
  };
  for (const auto& row : rows) {
    QNetworkAccessManager network;  // one per row: Qt reuses open TLS connections
    auto options = shortTimeouts();
    // Called for the empty path as well, so callers can pass an unset option without testing it
    // first.
    options.sslConfiguration = CorvaneAPI::trustingExtraCa(row.caFile);
    const CorvaneAPI client(tls.baseUrl(), &network, options);
    const auto outcome = outcomeOf(discard(client.fetchNodes("all")));
    EXPECT_EQ(outcome.kind == Outcome::Kind::success, row.trusted) << row.name;
  }
}

TEST_F(CorvaneAPITest, HeldAnswerArrivesAfterReleaseWithinTheIdleTimeout) {
  backend_.setReply("/v1/auth/signin", ScriptedReply::held(200, parse(kBootstrapAnswer)));
  const auto client = api();
  // A QCoro task starts running when the function is called, so the request is already on its way
  // before runSync() awaits the result.
  auto task = client.signIn(credentials());
  // Waits until the backend holds the request, so that the release below has an answer to let go.
  ASSERT_TRUE(test::waitUntil([&] { return backend_.heldCount() == 1; }));
  backend_.releaseHeld();
  EXPECT_EQ(test::runSync(std::move(task)).device.deviceID, "d1");
}

TEST(AppSessionErrorTest, DescriptionsAndSessionInvalidCodes) {
  struct Row {
    AppSessionError error;
    QString description;
    bool sessionInvalid;
  };
  // The text of a server error is its code with underscores turned into spaces and case kept. The
  // verdict is case-sensitive, and invalid_token must match as a whole, since invalid_token2 does
  // not count. The refresh-token code also counts inside a longer one, as
  // x_refresh_token_already_used_y shows.
  const Row rows[] = {
      {AppSessionError::server("request_failed"), "request failed", false},
      {AppSessionError::server("invalid_token"), "invalid token", true},
      {AppSessionError::server("session_revoked"), "session revoked", true},
      {AppSessionError::server("device_user_mismatch"), "device user mismatch", true},
      {AppSessionError::server("not_signed_in"), "not signed in", true},
      {AppSessionError::server("x_refresh_token_already_used_y"), "x refresh token already used y",
       true},
      {AppSessionError::server("session_not_found"), "session not found", true},
      {AppSessionError::server("invalid_token2"), "invalid token2", false},
      {AppSessionError::server("INVALID_TOKEN"), "INVALID TOKEN", false},
      {AppSessionError::keychainReadFailed(), "Could not read device identity.", false},
      {AppSessionError::keychainWriteFailed(), "Could not save device identity.", false},
      {AppSessionError::bootstrapFailed(), "Could not activate this device.", false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(AppSession::userFacingMessage(row.error), row.description)
        << row.description.toStdString();
    EXPECT_EQ(AppSession::isSessionInvalidError(row.error), row.sessionInvalid)
        << row.description.toStdString();
    // The same question asked through an exception_ptr, the form in which a stored failure is
    // passed around, must get the same answer.
    EXPECT_EQ(AppSession::isSessionInvalidError(std::make_exception_ptr(row.error)),
              row.sessionInvalid)
        << row.description.toStdString();
  }
  // The type decides before the text: another exception whose message equals a listed code does
  // not end the session.
  EXPECT_FALSE(AppSession::isSessionInvalidError(std::runtime_error("invalid_token")));
}

TEST(AppSessionErrorTest, TransportFailuresMapToTheTwoConnectionTexts) {
  struct Row {
    NetworkError error;
    QString message;
  };
  // The two OperationCanceledError rows with the same description differ in the third argument
  // alone. With true the cancellation counts as a time-out and gets that text; without it the
  // error's own description is shown. The handshake failure keeps its own description too, so a
  // certificate problem is not reported as a missing connection.
  const Row rows[] = {
      {NetworkError(QNetworkReply::ConnectionRefusedError, "refused"), kNoConnection},
      {NetworkError(QNetworkReply::RemoteHostClosedError, "closed"), kNoConnection},
      {NetworkError(QNetworkReply::HostNotFoundError, "not found"), kNoConnection},
      {NetworkError(QNetworkReply::UnknownNetworkError, "unreachable"), kNoConnection},
      {NetworkError(QNetworkReply::TemporaryNetworkFailureError, "down"), kNoConnection},
      {NetworkError(QNetworkReply::NetworkSessionFailedError, "no session"), kNoConnection},
      {NetworkError(QNetworkReply::TimeoutError, "socket timeout"), kTimedOut},
      {NetworkError::timeout(), kTimedOut},
      {NetworkError(QNetworkReply::OperationCanceledError, "Operation canceled", true), kTimedOut},
      {NetworkError(QNetworkReply::OperationCanceledError, "Operation canceled"),
       "Operation canceled"},
      {NetworkError(QNetworkReply::SslHandshakeFailedError, "SSL handshake failed"),
       "SSL handshake failed"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(AppSession::userFacingMessage(row.error), row.message)
        << row.error.description().toStdString();
  }
  // An exception outside the client's own types shows its what() text unchanged.
  EXPECT_EQ(AppSession::userFacingMessage(std::runtime_error("plain")), "plain");
}

}  // namespace
}  // namespace corvane
