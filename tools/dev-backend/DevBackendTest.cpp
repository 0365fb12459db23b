/*
 * Checks the demo backend at two levels. The fixture tests build requests by hand and pass them
 * straight to handle(), without a socket, on a clock the test moves itself. The last test puts a
 * FakeBackend in front and goes through the CorvaneAPI client. Access tokens come from sign-up,
 * sign-in or refresh and work only with the device ID they were issued to, so the device names
 * within a test have to match. GoogleTest builds a new fixture for each TEST_F, so accounts,
 * tokens and tickets don't carry over.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QSet>

#include "DevBackend.h"
#include "session/AppSession.h"
#include "session/AppSessionError.h"
#include "session/CorvaneAPI.h"
#include "session/VPNConfigTypes.h"
#include "support/RunSync.h"

using namespace std::chrono_literals;

namespace corvane::dev {
namespace {

// A body that is not a JSON object gives an empty object here, so a malformed answer shows up as
// missing keys in the checks rather than as a parse error.
QJsonObject bodyOf(const ScriptedReply& reply) {
  return QJsonDocument::fromJson(reply.body).object();
}

// Holds one backend with its seeded demo account per test. The helpers return plain replies or the
// auth object, so a test can chain calls by handing the tokens of one answer to the next request.
class DevBackendTest : public ::testing::Test {
 protected:
  DevBackendTest() : backend_(clock_, options()) {}

  // Both values differ from the defaults (443 and 900), so a test that sees 4433 or 600 knows the
  // option reached the answer. quicNodePort stays 0, which makes QUIC nodes use nodePort as well.
  static DevBackend::Options options() {
    DevBackend::Options options;
    options.nodePort = 4433;
    options.accessTokenLifetimeSeconds = 600;
    return options;
  }

  // Fills the raw body and the parsed json from the same object, since no HTTP server is there to
  // do the parsing. Without a token the authorization header is left out altogether, which is how
  // a guest calls.
  ScriptedReply post(const QString& path, const QJsonObject& body, const QString& token = {}) {
    RecordedRequest request;
    request.method = "POST";
    request.path = path;
    request.headers["content-type"] = "application/json";
    if (!token.isEmpty()) request.headers["authorization"] = "Bearer " + token;
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.json = QJsonValue(body);
    return backend_.handle(request);
  }

  // The query travels in its own field, without the question mark; the route is looked up by
  // method and path alone.
  ScriptedReply get(const QString& path, const QString& query = {}) {
    RecordedRequest request;
    request.method = "GET";
    request.path = path;
    request.query = query;
    return backend_.handle(request);
  }

  // Signs in and returns the answer's auth object.
  QJsonObject signIn(const QString& username, const QString& password, const QString& device) {
    const auto reply = post(
        "/v1/auth/signin", {{"username", username}, {"password", password}, {"device_id", device}});
    // EXPECT, because ASSERT needs a void function. After a failed sign-in the test runs on with
    // an empty auth object, and its later token checks fail too; the printed body tells the cause.
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    return bodyOf(reply).value("auth").toObject();
  }

  // The password is the same for each account made here, and long enough to pass the weak_password
  // check.
  QJsonObject signUp(const QString& username, const QString& device) {
    const auto reply =
        post("/v1/auth/signup",
             {{"username", username}, {"password", "long-enough-1"}, {"device_id", device}});
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    return bodyOf(reply).value("auth").toObject();
  }

  // Must stay declared before backend_: members are built in this order and destroyed in reverse,
  // and the backend keeps a reference to the clock for its whole life.
  ManualClock clock_;
  DevBackend backend_;
};

TEST_F(DevBackendTest, CatalogueOffersFreeAndProPlansAndADozenNodesInSeveralCountries) {
  const auto plans = bodyOf(get("/v1/plans"));
  EXPECT_TRUE(plans.value("ok").toBool());
  QSet<QString> tiers;
  for (const auto& plan : plans.value("plans").toArray()) {
    tiers.insert(plan.toObject().value("tier").toString());
  }
  // Comparing sets ignores order and repeats but fails on a third tier as well as on a missing
  // one.
  EXPECT_EQ(tiers, (QSet<QString>{"free", "pro"}));
  EXPECT_TRUE(plans.value("features").toObject().contains("iap_enabled"));

  const auto all = bodyOf(get("/v1/nodes", "tier=all"));
  const auto nodes = all.value("nodes").toArray();
  EXPECT_GE(nodes.size(), 12);
  QSet<QString> countries;
  QSet<QString> nodeTiers;
  for (const auto& node : nodes) {
    const auto object = node.toObject();
    countries.insert(object.value("country_code").toString());
    nodeTiers.insert(object.value("tier").toString());
    for (const char* key : {"id", "name", "protocol", "host", "port", "tier"}) {
      EXPECT_TRUE(object.contains(key)) << key;
    }
    // Holds whatever the node's protocol is, because quicNodePort is 0 in the fixture and then
    // falls back to nodePort.
    EXPECT_EQ(object.value("port").toInteger(), 4433);
  }
  EXPECT_GE(countries.size(), 8);
  EXPECT_EQ(nodeTiers, (QSet<QString>{"free", "pro"}));

  for (const auto& node : bodyOf(get("/v1/nodes", "tier=free")).value("nodes").toArray()) {
    EXPECT_EQ(node.toObject().value("tier").toString(), "free");
  }
  // The tier has to be named: leaving it out is an error, not a short form of "all".
  EXPECT_EQ(get("/v1/nodes").status, 400);
}

// Follows one device from guest to signed in, expired, refreshed and thrown out. The order
// matters: the replay comes last because it also kills the tokens the earlier steps use.
TEST_F(DevBackendTest, GuestBootstrapThenSignUpIssuesTokensThatExpireAndRotate) {
  const auto guest = bodyOf(post("/v1/device/bootstrap", {{"device_id", "dev-a"}}));
  EXPECT_TRUE(guest.value("ok").toBool());
  // For a guest the key is absent, not present with a null value.
  EXPECT_FALSE(guest.contains("account"));
  EXPECT_EQ(guest.value("device").toObject().value("device_id").toString(), "dev-a");
  EXPECT_EQ(guest.value("plan").toObject().value("code").toString(), "free");

  const auto auth = signUp("ada", "dev-a");
  const QString access = auth.value("access_token").toString();
  const QString refreshToken = auth.value("refresh_token").toString();
  EXPECT_EQ(auth.value("expires_in").toInteger(), 600);

  const auto signedIn = bodyOf(post("/v1/device/bootstrap", {{"device_id", "dev-a"}}, access));
  EXPECT_EQ(signedIn.value("account").toObject().value("username").toString(), "ada");

  // One second past the lifetime of 600, so the access token has run out. The refresh token
  // carries no expiry time and still works below.
  clock_.advance(601s);
  const auto expired = post("/v1/device/bootstrap", {{"device_id", "dev-a"}}, access);
  EXPECT_EQ(expired.status, 401);
  EXPECT_EQ(bodyOf(expired).value("error").toString(), "invalid_token");

  // Sent without a bearer token, as the access token is already dead, and without a device ID,
  // which the stored refresh token knows.
  const auto refreshed = post("/v1/auth/refresh", {{"refresh_token", refreshToken}});
  ASSERT_EQ(refreshed.status, 200);
  const QString newAccess =
      bodyOf(refreshed).value("auth").toObject().value("access_token").toString();
  // The new token belongs to dev-a like the old one; the refresh didn't name a device.
  EXPECT_EQ(post("/v1/device/bootstrap", {{"device_id", "dev-a"}}, newAccess).status, 200);

  // Replaying a spent refresh token is refused and ends the device's sessions.
  const auto replay = post("/v1/auth/refresh", {{"refresh_token", refreshToken}});
  EXPECT_EQ(bodyOf(replay).value("error").toString(), "refresh_token_already_used");
  // The same token got a 200 a few lines above and the clock hasn't moved since, so the 401 comes
  // from the replay and not from expiry.
  EXPECT_EQ(post("/v1/device/bootstrap", {{"device_id", "dev-a"}}, newAccess).status, 401);
}

// Covers a client that signs out with its access token and one that no longer has it and names
// just the device. Each pass uses its own device, so the first sign-out can't be what ends the
// second session.
TEST_F(DevBackendTest, SignOutEndsTheSessionWithOrWithoutAToken) {
  for (const bool withToken : {true, false}) {
    const QString device = withToken ? "dev-token" : "dev-late";
    const auto auth = signIn(DevBackend::kDemoUsername, DevBackend::kDemoPassword, device);
    const QString access = auth.value("access_token").toString();
    const auto out = post("/v1/auth/signout", {{"device_id", device}}, withToken ? access : "");
    EXPECT_EQ(out.status, 200) << withToken;
    // Tries the old access token even in the pass that signed out without it: the sign-out has to
    // find and revoke the tokens by device ID.
    EXPECT_EQ(post("/v1/devices/list", {{"device_id", device}}, access).status, 401) << withToken;
    const auto guest = bodyOf(post("/v1/device/bootstrap", {{"device_id", device}}));
    EXPECT_FALSE(guest.contains("account")) << withToken;
  }
}

// Table of refused requests, sent in order to one backend. A refusal must leave the state as it
// was, since later rows rely on the accounts, devices and bindings made before the table.
TEST_F(DevBackendTest, RefusalsCarryTheirCodes) {
  const QString access =
      signIn("corvanedemo", "corvane-demo", "dev-1").value("access_token").toString();
  // An account without a bound referral, for the refused binds (the demo account has one).
  const QString unbound = signUp("taken", "dev-2").value("access_token").toString();
  // The code is made at sign-up, so it is read back here. Two rows need it: its owner tries to
  // bind it, and the demo account tries to add it as a second code.
  const QString unboundCode = bodyOf(post("/v1/referral/me", {{"device_id", "dev-2"}}, unbound))
                                  .value("referral_code")
                                  .toString();
  // Which token a row sends: none, the demo account's for dev-1, or the one of "taken" for dev-2.
  // Rows that should get past the token check have to name that same device.
  enum class Caller { guest, demo, unbound };
  struct Row {
    const char* name;
    const char* path;
    QJsonObject body;
    Caller caller;
    int status;
    const char* code;
  };
  // Each row is built to break one rule. "dev-2" exists but belongs to another account, and is
  // reported as not found just like an unknown device. The own code is sent in lower case: were
  // case significant, the answer would be referral_code_not_found instead of cannot_bind_own_code.
  // The second code is a valid one of another account, which leaves the existing binding as the
  // reason to refuse.
  const Row rows[] = {
      {"bootstrap without device",
       "/v1/device/bootstrap",
       {},
       Caller::guest,
       400,
       "invalid_request"},
      {"short password",
       "/v1/auth/signup",
       {{"username", "bob"}, {"password", "short"}, {"device_id", "d"}},
       Caller::guest,
       400,
       "weak_password"},
      {"taken username",
       "/v1/auth/signup",
       {{"username", "taken"}, {"password", "long-enough-1"}, {"device_id", "d"}},
       Caller::guest,
       409,
       "username_taken"},
      {"wrong password",
       "/v1/auth/signin",
       {{"username", "corvanedemo"}, {"password", "nope-nope"}, {"device_id", "d"}},
       Caller::guest,
       401,
       "invalid_credentials"},
      {"unknown refresh token",
       "/v1/auth/refresh",
       {{"refresh_token", "x"}},
       Caller::guest,
       401,
       "refresh_token_not_found"},
      {"change password signed out",
       "/v1/auth/change-password",
       {{"device_id", "dev-1"},
        {"new_password", "long-enough-2"},
        {"sign_out_current_device", true}},
       Caller::guest,
       401,
       "not_signed_in"},
      {"token of another device",
       "/v1/devices/list",
       {{"device_id", "dev-9"}},
       Caller::demo,
       401,
       "device_user_mismatch"},
      {"delete with wrong password",
       "/v1/auth/delete-account",
       {{"device_id", "dev-1"}, {"password", "wrong-one"}},
       Caller::demo,
       403,
       "invalid_password"},
      {"unbind a stranger's device",
       "/v1/devices/unbind",
       {{"device_id", "dev-1"}, {"target_device_id", "dev-2"}},
       Caller::demo,
       404,
       "device_not_found"},
      {"bind own code",
       "/v1/referral/bind",
       {{"device_id", "dev-2"}, {"code", unboundCode.toLower()}},
       Caller::unbound,
       400,
       "cannot_bind_own_code"},
      {"bind unknown code",
       "/v1/referral/bind",
       {{"device_id", "dev-2"}, {"code", "NOPE1234"}},
       Caller::unbound,
       404,
       "referral_code_not_found"},
      {"ticket without e-mail",
       "/v1/support/tickets",
       {{"device_id", "d"},
        {"category", "bug"},
        {"email", "none"},
        {"message", "m"},
        {"app_version", "1.0.0 (1)"},
        {"platform", "macos"}},
       Caller::guest,
       400,
       "invalid_email"},
      {"unknown path", "/v1/nope", {}, Caller::guest, 404, "not_found"},
      {"bind a second code",
       "/v1/referral/bind",
       {{"device_id", "dev-1"}, {"code", unboundCode}},
       Caller::demo,
       409,
       "referral_already_bound"},
  };
  for (const auto& row : rows) {
    const QString token = row.caller == Caller::demo      ? access
                          : row.caller == Caller::unbound ? unbound
                                                          : QString();
    const auto reply = post(row.path, row.body, token);
    EXPECT_EQ(reply.status, row.status) << row.name;
    // Compares with a JSON false, because toBool() would also give false for a missing "ok".
    EXPECT_EQ(bodyOf(reply).value("ok"), QJsonValue(false)) << row.name;
    EXPECT_EQ(bodyOf(reply).value("error").toString(), row.code) << row.name;
  }
  // A known path with the wrong method is told apart from an unknown path, which gets 404 in the
  // table.
  EXPECT_EQ(get("/v1/auth/signin").status, 405);
}

// Two devices on the demo account; the first one removes the second.
TEST_F(DevBackendTest, DevicesListAndUnbindEndTheOtherDevicesSession) {
  const QString first =
      signIn("corvanedemo", "corvane-demo", "dev-1").value("access_token").toString();
  const QString second =
      signIn("corvanedemo", "corvane-demo", "dev-2").value("access_token").toString();

  const auto listed = bodyOf(post("/v1/devices/list", {{"device_id", "dev-1"}}, first));
  const auto devices = listed.value("devices").toArray();
  // ASSERT, since the next lines index into the array.
  ASSERT_EQ(devices.size(), 2);
  // The calling device is expected at the front of the list and is the one marked as current.
  EXPECT_EQ(devices[0].toObject().value("device_id").toString(), "dev-1");
  EXPECT_TRUE(devices[0].toObject().value("current").toBool());
  EXPECT_FALSE(devices[1].toObject().value("current").toBool());

  EXPECT_EQ(
      post("/v1/devices/unbind", {{"device_id", "dev-1"}, {"target_device_id", "dev-2"}}, first)
          .status,
      200);
  // Unbinding has to revoke the other device's token too; removing it from the list alone would
  // leave its session running.
  EXPECT_EQ(post("/v1/devices/list", {{"device_id", "dev-2"}}, second).status, 401);
  // The caller's own token survives, and its device is the one left.
  EXPECT_EQ(bodyOf(post("/v1/devices/list", {{"device_id", "dev-1"}}, first))
                .value("devices")
                .toArray()
                .size(),
            1);
}

// Binds a new account to the demo account's code, then reads the demo account's side and checks
// its summary figures against the sum of its history items.
TEST_F(DevBackendTest, ReferralBindOnceAndHistoryPages) {
  const QString access = signUp("newbie", "dev-n").value("access_token").toString();
  const auto bound =
      post("/v1/referral/bind", {{"device_id", "dev-n"}, {"code", "CORVDEMO"}}, access);
  ASSERT_EQ(bound.status, 200);
  EXPECT_EQ(bodyOf(bound).value("bound_referral").toObject().value("code").toString(), "CORVDEMO");
  // Sending the same code again is refused as well, not answered as a repeated success.
  EXPECT_EQ(
      bodyOf(post("/v1/referral/bind", {{"device_id", "dev-n"}, {"code", "CORVDEMO"}}, access))
          .value("error")
          .toString(),
      "referral_already_bound");

  const QString demo =
      signIn("corvanedemo", "corvane-demo", "dev-d").value("access_token").toString();
  // Read after the bind, so the new account counts: four seeded friends plus this one make five.
  const auto me = bodyOf(post("/v1/referral/me", {{"device_id", "dev-d"}}, demo));
  // The seeded friends and the new one.
  EXPECT_EQ(me.value("inviter_summary").toObject().value("invited_count").toInteger(), 5);

  QStringList rewardIDs;
  qint64 grantedDays = 0;
  qint64 grantedInviterDays = 0;
  qint64 bonusDays = 0;
  int reversed = 0;
  // With 22 rewards and a limit of 20, the history takes two pages of 20 and 2 items, so the
  // cursor is really used.
  QJsonObject page{{"device_id", "dev-d"}, {"limit", 20}};
  // The bound of five pages keeps a cursor that never ends from hanging the test; the normal way
  // out is the break below.
  for (int pages = 0; pages < 5; ++pages) {
    const auto answer = bodyOf(post("/v1/referral/history", page, demo));
    for (const auto& value : answer.value("items").toArray()) {
      const QJsonObject item = value.toObject();
      rewardIDs.append(item.value("reward_id").toString());
      const qint64 days = item.value("reward_days").toInteger();
      // A reversed reward stays in the history, so its ID is collected, but its days must not
      // enter the sums that are compared with the totals.
      if (item.value("status").toString() == "reversed") {
        ++reversed;
        EXPECT_TRUE(item.contains("reversed_at"));
        continue;
      }
      grantedDays += days;
      if (item.value("reward_type").toString() == "inviter_reward") grantedInviterDays += days;
      // Set rather than added up: the seeded history is expected to hold one such bonus. Its days
      // are part of grantedDays but not of the inviter figure.
      if (item.value("reward_type").toString() == "invitee_first_payment_bonus") bonusDays = days;
    }
    // The last page has no next_cursor key.
    if (!answer.contains("next_cursor")) break;
    // insert() replaces the previous cursor, while device and limit stay the same from page to
    // page.
    page.insert("cursor", answer.value("next_cursor"));
  }
  EXPECT_EQ(rewardIDs.size(), 22);  // the seeded history plus the new invitee's reward
  // As many distinct IDs as items: no reward came twice across the page border. With the count
  // above, none was skipped either.
  EXPECT_EQ(QSet<QString>(rewardIDs.begin(), rewardIDs.end()).size(), 22);
  EXPECT_GE(reversed, 1);

  // The total counts every granted reward; the inviter figure only what friends earned; the
  // bonus of the demo's own first purchase shows on its bound referral.
  EXPECT_EQ(me.value("reward_days_total").toInteger(), grantedDays);
  EXPECT_EQ(me.value("inviter_summary").toObject().value("reward_days_total").toInteger(),
            grantedInviterDays);
  // Guards the comparison below, where a missing field would read as 0 and match a bonus that was
  // never found.
  ASSERT_GT(bonusDays, 0);
  EXPECT_EQ(me.value("bound_referral").toObject().value("first_payment_bonus_days").toInteger(),
            bonusDays);
}

// Sent without a token: a guest can write to support.
TEST_F(DevBackendTest, TicketsAreKept) {
  const QJsonObject ticket{{"device_id", "d"},           {"category", "support"},
                           {"email", "a@b.example"},     {"message", "help"},
                           {"app_version", "1.0.0 (1)"}, {"platform", "macos"}};
  const auto reply = post("/v1/support/tickets", ticket);
  EXPECT_EQ(reply.status, 200);
  // ASSERT, because first() on an empty list is undefined.
  ASSERT_EQ(backend_.tickets().size(), 1);
  EXPECT_EQ(backend_.tickets().first().value("message").toString(), "help");
}

// The real client against the dev backend over loopback: every answer the demo relies on decodes
// under the client's strict wire rules, and the account story holds together.
TEST_F(DevBackendTest, VPNConfigPicksANodeForTheSelectionAndTheAccount) {
  // Binds the demo token to "pro-device"; rows that set asDemo have to use this ID, apart from the
  // one that tests the mismatch.
  const QString demoToken =
      signIn("corvanedemo", "corvane-demo", "pro-device").value("access_token").toString();
  // nodeOrCode is the expected node ID when status is 200, else the expected error code.
  struct Row {
    const char* name;
    QJsonObject body;
    bool asDemo;  // the pro demo account, else a guest device
    int status;
    const char* nodeOrCode;
  };
  // In the first row a guest can't use the pro node and "unknown" doesn't exist, so the third
  // candidate wins, although free-jp-tyo-1 is faster, as the second row shows. A location without
  // a node in the wanted tier falls back to the fastest node of that tier. A tier the account may
  // not use is refused instead, without falling back to a free node.
  const Row rows[] = {
      {"auto takes the first usable candidate",
       {{"device_id", "guest"},
        {"selection_mode", "auto"},
        {"preferred_node_ids", QJsonArray{"pro-hk-hkg-1", "unknown", "free-de-fra-1"}}},
       false,
       200,
       "free-de-fra-1"},
      {"auto without candidates takes the fastest free node",
       {{"device_id", "guest"}, {"selection_mode", "auto"}, {"preferred_node_ids", QJsonArray{}}},
       false,
       200,
       "free-jp-tyo-1"},
      {"auto for pro prefers the fastest pro node",
       {{"device_id", "pro-device"}, {"selection_mode", "auto"}},
       true,
       200,
       "pro-hk-hkg-1"},
      {"location picks the fastest node there",
       {{"device_id", "pro-device"},
        {"selection_mode", "location"},
        {"preferred_tier", "pro"},
        {"preferred_location_key", "jp-tokyo"}},
       true,
       200,
       "pro-jp-tyo-1"},
      {"location without a node there falls back to the tier",
       {{"device_id", "guest"},
        {"selection_mode", "location"},
        {"preferred_tier", "free"},
        {"preferred_location_key", "tw-taipei"}},
       false,
       200,
       "free-jp-tyo-1"},
      {"pro location for a guest",
       {{"device_id", "guest"},
        {"selection_mode", "location"},
        {"preferred_tier", "pro"},
        {"preferred_location_key", "jp-tokyo"}},
       false,
       403,
       "pro_required"},
      {"unknown selection mode",
       {{"device_id", "guest"}, {"selection_mode", "nearest"}},
       false,
       400,
       "invalid_selection_mode"},
      {"token of another device",
       {{"device_id", "guest"}, {"selection_mode", "auto"}},
       true,
       401,
       "device_user_mismatch"},
  };
  for (const Row& row : rows) {
    const auto reply = post("/v1/vpn/config", row.body, row.asDemo ? demoToken : QString());
    EXPECT_EQ(reply.status, row.status) << row.name << ": " << reply.body.toStdString();
    const auto body = bodyOf(reply);
    // Refusals have no node to decode, so the loop goes on to the next row after checking the
    // code.
    if (row.status != 200) {
      EXPECT_EQ(body.value("error").toString().toStdString(), row.nodeOrCode) << row.name;
      continue;
    }
    // The answer decodes as the client's wire type, with what the tunnel needs.
    const auto answer = VPNConfigResponse::fromJson(reply.body);
    EXPECT_TRUE(answer.ok) << row.name;
    EXPECT_EQ(answer.node.id.toStdString(), row.nodeOrCode) << row.name;
    EXPECT_EQ(answer.node.host, "127.0.0.1") << row.name;
    EXPECT_EQ(answer.node.port, 4433) << row.name;
    EXPECT_FALSE(answer.node.config.isEmpty()) << row.name;
    // Reports the caller's plan, which here follows from whether the demo token was sent.
    EXPECT_EQ(answer.plan, row.asDemo ? "pro" : "free") << row.name;
  }
}

// A device that reconnects must get the same credentials again, while two devices must not share
// them.
TEST_F(DevBackendTest, VPNConfigCredentialsAreStablePerDeviceAndDifferBetweenDevices) {
  // Asks for one fixed free node each time, so a difference between two answers comes from the
  // device and not from another node being picked.
  auto settings = [&](const char* device) {
    return bodyOf(post("/v1/vpn/config", {{"device_id", device},
                                          {"selection_mode", "auto"},
                                          {"preferred_node_ids", QJsonArray{"free-us-lax-1"}}}))
        .value("node")
        .toObject()
        .value("config")
        .toObject();
  };
  const auto first = settings("device-a");
  // Compares the whole config object, so a single value made anew per request would fail here.
  EXPECT_EQ(first, settings("device-a"));
  EXPECT_NE(first.value("uuid"), settings("device-b").value("uuid"));
  EXPECT_EQ(first.value("transport").toObject().value("type").toString(), "ws");
}

// Runs sign-up, refresh, referral, ticket, password change and deletion in one story, each step
// building on the one before. A refused call throws out of runSync(), so steps without an EXPECT
// of their own are still checked.
TEST(DevBackendOverHttpTest, ClientCompletesTheAccountStory) {
  ManualClock clock;
  DevBackend::Options options;
  options.accessTokenLifetimeSeconds = 600;
  // Declared before the server, whose handler holds a reference to it: locals are destroyed in
  // reverse order, so the backend outlives the server.
  DevBackend backend(clock, options);
  test::FakeBackend server;
  server.setHandler([&backend](const RecordedRequest& request) { return backend.handle(request); });
  server.listen();
  QNetworkAccessManager network;
  const CorvaneAPI api(server.baseUrl(), &network);
  using test::runSync;

  const auto plans = runSync(api.fetchPlans());
  EXPECT_EQ(plans.plans.first().code, "free");
  const auto nodes = runSync(api.fetchNodes("all"));
  EXPECT_GE(nodes.nodes.size(), 12);
  ASSERT_TRUE(nodes.locations.has_value());

  const DeviceBootstrapRequest device{"dev-e2e", std::nullopt, "1.0.0", "macos", "Debian 12"};
  // No token yet: the device is known to the backend but has no account.
  EXPECT_FALSE(runSync(api.bootstrap(device, std::nullopt)).account.has_value());

  const auto signedUp = runSync(api.signUp(AuthRequest{"ada", "long-enough-1", "dev-e2e", {}}));
  ASSERT_TRUE(signedUp.auth.has_value());
  const QString access = signedUp.auth->accessToken;
  EXPECT_EQ(runSync(api.bootstrap(device, access)).account->username, "ada");

  // Refreshes well before expiry, as the clock stands still here. The calls that follow use the
  // fresh token.
  const auto refreshed = runSync(api.refreshSession(signedUp.auth->refreshToken));
  const QString fresh = refreshed.auth.accessToken;
  // Sign-up and refresh both ran on dev-e2e, so two rounds of tokens still make one device.
  EXPECT_EQ(runSync(api.listDevices(DeviceListRequest{"dev-e2e"}, fresh)).devices.size(), 1);

  const auto overview =
      runSync(api.bindReferral(ReferralBindRequest{"dev-e2e", "CORVDEMO"}, fresh));
  ASSERT_TRUE(overview.boundReferral.has_value());
  // The answer to the bind and a later read describe the same account, so its own code is equal in
  // both.
  EXPECT_EQ(runSync(api.referralMe(ReferralDeviceRequest{"dev-e2e"}, fresh)).referralCode,
            overview.referralCode);
  // The reward for this bind is booked with the inviter, as the paging test shows, so the new
  // account's own history stays empty.
  EXPECT_TRUE(
      runSync(api.fetchReferralHistory(ReferralHistoryRequest{"dev-e2e", 20, std::nullopt}, fresh))
          .items.isEmpty());

  runSync(api.submitSupportTicket(SupportTicketRequest{"dev-e2e", "support", "a@b.example", "help",
                                                       std::nullopt, "1.0.0 (1)", "macos"}));
  EXPECT_EQ(backend.tickets().size(), 1);

  // A password change signs every device out: the old token is now session-invalid.
  runSync(api.changePassword(ChangePasswordRequest{"dev-e2e", "long-enough-2", true}, fresh));
  // The failure line is reached only if bootstrap() accepts the revoked token. The catch then
  // checks that the client itself classes the error as a lost session, not just that some error
  // came back.
  try {
    runSync(api.bootstrap(device, fresh));
    ADD_FAILURE() << "a revoked token was accepted";
  } catch (const AppSessionError& error) {
    EXPECT_TRUE(AppSession::isSessionInvalidError(error)) << error.code().toStdString();
  }

  // The password change ended the sessions but kept the account, so the new password opens it and
  // gives the token that the deletion needs.
  const auto again = runSync(api.signIn(AuthRequest{"ada", "long-enough-2", "dev-e2e", {}}));
  runSync(
      api.deleteAccount(DeleteAccountRequest{"dev-e2e", "long-enough-2"}, again.auth->accessToken));
  // Signs out after the account is gone, without name or token; the device ID alone has to be
  // enough, and the call must not fail.
  runSync(
      api.signOut(AuthRequest{std::nullopt, std::nullopt, "dev-e2e", std::nullopt}, std::nullopt));
  EXPECT_FALSE(runSync(api.bootstrap(device, std::nullopt)).account.has_value());
}

}  // namespace
}  // namespace corvane::dev
