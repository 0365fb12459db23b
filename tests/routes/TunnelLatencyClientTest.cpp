/*
 * Checks the client that asks the tunnel provider for node latencies over a tunnel session, and
 * the locator that finds this session. A request is validated, sent as one JSON message, and its
 * reply is compared with the targets asked for; a refusal at either end gives an empty result. The
 * fixture supplies a fake session with queued replies and a deadline that a test fires by hand.
 * The locator tests use a fake profile store instead, and some also check which calls reached it.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include "platform/TunnelIdentifiers.h"
#include "routes/TunnelLatencyClient.h"
#include "support/FakeTunnelProfileStore.h"
#include "support/FakeTunnelSession.h"
#include "support/RunSync.h"
#include "support/SystemLogCapture.h"

using namespace corvane;
using namespace std::chrono_literals;
using test::FakeTunnelProfileStore;
using test::FakeTunnelSession;

namespace {

const QString kLogCategory = QStringLiteral("com.velmora.corvane.SpeedTest");
// The same line is expected for a bad reply, no reply, a passed deadline and a session that is
// gone, so the log doesn't tell these apart.
const QString kRejected = QStringLiteral("critical: speed test provider response failed");

NodeLatencyTarget target(qint64 index, QString host = QStringLiteral("node.example"),
                         quint16 port = 443, bool quic = false) {
  return {index, std::move(host), port, quic};
}

// The indexes run from 0 to count - 1, so a full reply to targets(3) has to carry 0, 1 and 2.
QList<NodeLatencyTarget> targets(int count) {
  QList<NodeLatencyTarget> list;
  for (int i = 0; i < count; ++i) list.append(target(i, QStringLiteral("n%1.example").arg(i)));
  return list;
}

// A reply as the provider would write it: results given as (index, milliseconds or -1 for none).
QByteArray reply(const QList<std::pair<qint64, qint64>>& results,
                 const char* operation = "physical-latency-v1", const char* interfaceName = "en0") {
  QJsonArray array;
  for (const auto& [index, milliseconds] : results) {
    QJsonObject result{{QStringLiteral("index"), index}};
    // Zero counts as a measured time; only a negative number turns into an entry with an error and
    // no milliseconds.
    if (milliseconds >= 0) {
      result.insert(QStringLiteral("milliseconds"), milliseconds);
    } else {
      result.insert(QStringLiteral("error"), QStringLiteral("timed out"));
    }
    array.append(result);
  }
  QJsonObject object{{QStringLiteral("operation"), QLatin1StringView(operation)},
                     {QStringLiteral("results"), array}};
  // A null pointer leaves the key out altogether, which the client logs as none.
  if (interfaceName != nullptr) {
    object.insert(QStringLiteral("interfaceName"), QLatin1StringView(interfaceName));
  }
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

class TunnelLatencyClientTest : public ::testing::Test {
 protected:
  // A client whose reply deadline waits for expireDeadline().
  TunnelLatencyClient client() {
    // Instead of starting a timer, the deadline function keeps the callback. No test has to sit
    // out the deadline, and it passes only if a test calls expireDeadline().
    return TunnelLatencyClient(
        session, [this](std::chrono::milliseconds after, std::function<void()> expire) {
          deadlineLength = after;
          expireDeadline = std::move(expire);
        });
  }

  std::optional<NodeLatencyResponse> measure(QList<NodeLatencyTarget> list) {
    // The temporary client lives until the end of the full expression, so it is still there while
    // runSync() drives the measurement.
    return test::runSync(client().measure(std::move(list)));
  }

  FakeTunnelSession session;
  // The last deadline the client armed.
  std::optional<std::chrono::milliseconds> deadlineLength;
  std::function<void()> expireDeadline;
  test::SystemLogCapture log{kLogCategory};
};

}  // namespace

// A request has to have 1 to 20 targets with distinct indexes, a port other than 0 and a host of 1
// to 253 bytes. Otherwise it is dropped silently, unlike a failed exchange, which leaves a log
// line.
TEST_F(TunnelLatencyClientTest, InvalidRequestsAreNeitherSentNorLogged) {
  struct Case {
    const char* name;
    QList<NodeLatencyTarget> targets;
  };
  // The indexes become 0, 1, 0. Results are matched to targets by index, so two targets must not
  // share one.
  QList<NodeLatencyTarget> duplicate = targets(3);
  duplicate[2].index = 0;
  const Case cases[] = {
      {"no target", {}},
      {"21 targets", targets(21)},
      {"two targets with index 0", duplicate},
      {"port 0", {target(1), target(2, QStringLiteral("node.example"), 0)}},
      {"empty host", {target(1, QString())}},
      {"254-byte host", {target(1, QString(254, QLatin1Char('a')))}},
      {"127 two-byte characters (254 bytes)", {target(1, QString(127, QChar(0x00e9)))}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(measure(c.targets).has_value()) << c.name;
    EXPECT_TRUE(session.messages().isEmpty()) << c.name;
    EXPECT_TRUE(log.lines().isEmpty()) << c.name << ": " << log.lines().join('\n').toStdString();
  }
}

// The host limit counts UTF-8 bytes and not characters: 126 two-byte characters and one byte make
// 253 and pass, while 127 such characters make 254 and are refused. Negative indexes and IPv6
// addresses are accepted as they are.
TEST_F(TunnelLatencyClientTest, ValidRequestsAreSentAsOneMessage) {
  struct Case {
    const char* name;
    QList<NodeLatencyTarget> targets;
  };
  const Case cases[] = {
      {"1 target", targets(1)},
      {"20 targets", targets(20)},
      {"253-byte host", {target(5, QString(253, QLatin1Char('a')))}},
      {"126 two-byte characters and one byte (253 bytes)",
       {target(5, QString(126, QChar(0x00e9)) + QLatin1Char('a'))}},
      {"QUIC target with the highest port",
       {target(-9, QStringLiteral("2001:db8::1"), 65535, true)}},
  };
  for (const Case& c : cases) {
    session.messages();
    // The session is shared by the rows, so a row checks that the count grew by one and not its
    // total.
    const qsizetype sentBefore = session.messages().size();
    QList<std::pair<qint64, qint64>> results;
    // The reply has to answer exactly the indexes of this request, -9 included, or the client
    // would refuse it.
    for (const NodeLatencyTarget& t : c.targets) results.append({t.index, 10});
    session.queueReply(reply(results));

    const auto response = measure(c.targets);

    ASSERT_TRUE(response.has_value()) << c.name;
    ASSERT_EQ(session.messages().size(), sentBefore + 1) << c.name;
    const NodeLatencyRequest sent = NodeLatencyRequest::fromJson(session.messages().last());
    EXPECT_EQ(sent.operation, QStringLiteral("physical-latency-v1")) << c.name;
    EXPECT_EQ(sent.targets, c.targets) << c.name;
  }
}

// The whole object is compared, so a renamed, missing or additional key fails the test, and so
// does a number written as text.
TEST_F(TunnelLatencyClientTest, RequestKeysAreTheFieldNames) {
  session.queueReply(reply({{7, 12}}));
  measure({target(7, QStringLiteral("a.example"), 8443, true)});
  ASSERT_EQ(session.messages().size(), 1);
  EXPECT_EQ(
      QJsonDocument::fromJson(session.messages().first()).object(),
      (QJsonObject{{QStringLiteral("operation"), QStringLiteral("physical-latency-v1")},
                   {QStringLiteral("targets"),
                    QJsonArray{QJsonObject{{QStringLiteral("index"), 7},
                                           {QStringLiteral("host"), QStringLiteral("a.example")},
                                           {QStringLiteral("port"), 8443},
                                           {QStringLiteral("quic"), true}}}}}));
}

TEST_F(TunnelLatencyClientTest, RequestSizeCapAdmitsExactlyTheLimit) {
  const NodeLatencyRequest request{QStringLiteral("physical-latency-v1"), targets(20)};
  const qsizetype size = request.toJson().size();
  // The second argument is the cap in bytes. A request of exactly that size passes, and one byte
  // less refuses it; without the argument the default cap applies.
  EXPECT_EQ(TunnelLatencyClient::encodeRequest(request, size), request.toJson());
  EXPECT_FALSE(TunnelLatencyClient::encodeRequest(request, size - 1).has_value());

  // The largest valid request: 20 hosts of 253 control characters (each written as \u00XX)
  // and the longest indexes. It stays under the cap and is sent.
  QList<NodeLatencyTarget> largest;
  // A control character takes six bytes in the JSON text, so one host fills 253 * 6 = 1518 bytes
  // and the 20 hosts 30360. Counting up from the smallest qint64 keeps the indexes distinct and
  // all 20 characters long, sign included.
  for (int i = 0; i < 20; ++i) {
    largest.append(
        target(std::numeric_limits<qint64>::min() + i, QString(253, QChar(0x01)), 65535));
  }
  const NodeLatencyRequest big{QStringLiteral("physical-latency-v1"), largest};
  EXPECT_LE(big.toJson().size(), TunnelLatencyClient::kMaxRequestBytes);
  EXPECT_TRUE(TunnelLatencyClient::encodeRequest(big).has_value());
}

// A reply is accepted if it names the same operation and answers each requested index exactly
// once, in any order. A missing, null or negative time is no reason to refuse it; that target
// merely isn't counted as a success, so three results with one such time are logged as 2/3.
TEST_F(TunnelLatencyClientTest, RepliesAreCheckedAgainstTheRequest) {
  struct Case {
    const char* name;
    std::optional<QByteArray> reply;
    bool accepted;
    QString logLine;
  };
  const QString accepted = QStringLiteral("info: speed test provider physical interface: ");
  // Some forms are beyond reply(), so rows patch its compact text: the error entry made from -1
  // becomes a time of -3, and 999 is a marker that is swapped for null. The patterns match only
  // while the JSON is written without spaces.
  const Case cases[] = {
      {"every target answered", reply({{0, 31}, {1, 12}, {2, -1}}), true,
       accepted + QStringLiteral("en0; success=2/3")},
      {"results in another order", reply({{2, 5}, {0, 31}, {1, 12}}), true,
       accepted + QStringLiteral("en0; success=3/3")},
      {"without interfaceName", reply({{0, 31}, {1, 12}, {2, 7}}, "physical-latency-v1", nullptr),
       true, accepted + QStringLiteral("none; success=3/3")},
      {"negative time",
       reply({{0, -1}, {1, 12}, {2, 7}}).replace("\"error\":\"timed out\"", "\"milliseconds\":-3"),
       true, accepted + QStringLiteral("en0; success=2/3")},
      {"null milliseconds", reply({{0, 999}, {1, 12}, {2, 7}}).replace("999", "null"), true,
       accepted + QStringLiteral("en0; success=2/3")},
      {"another operation", reply({{0, 31}, {1, 12}, {2, 7}}, "physical-latency-v2"), false,
       kRejected},
      {"one result missing", reply({{0, 31}, {1, 12}}), false, kRejected},
      {"one result more", reply({{0, 31}, {1, 12}, {2, 7}, {3, 9}}), false, kRejected},
      {"one index twice, another missing", reply({{0, 31}, {1, 12}, {1, 7}}), false, kRejected},
      {"an index that was not asked for", reply({{0, 31}, {1, 12}, {9, 7}}), false, kRejected},
      {"milliseconds as text", reply({{0, 31}, {1, 12}, {2, 7}}).replace("31", "\"31\""), false,
       kRejected},
      {"results missing", QByteArray(R"({"operation":"physical-latency-v1"})"), false, kRejected},
      {"not JSON", QByteArray("physical-latency-v1"), false, kRejected},
      {"no reply", std::nullopt, false, kRejected},
  };
  for (const Case& c : cases) {
    // The lines of the previous row have to go, because the check below compares the whole log
    // with a single line.
    log.clear();
    session.queueReply(c.reply);
    const auto response = measure(targets(3));
    EXPECT_EQ(response.has_value(), c.accepted) << c.name;
    EXPECT_EQ(log.lines(), QStringList{c.logLine}) << c.name;
  }
}

// The results are not sorted back into the order of the request, so a caller has to match them by
// index and not by position.
TEST_F(TunnelLatencyClientTest, AcceptedReplyIsPassedOnInTheProvidersOrder) {
  session.queueReply(reply({{2, -1}, {0, 31}, {1, 12}}));
  const auto response = measure(targets(3));
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(response->operation, QStringLiteral("physical-latency-v1"));
  EXPECT_EQ(response->interfaceName, QStringLiteral("en0"));
  const QList<NodeLatencyResult> expected{
      {2, std::nullopt, QStringLiteral("timed out")},
      {0, 31, std::nullopt},
      {1, 12, std::nullopt},
  };
  EXPECT_EQ(response->results, expected);
}

TEST_F(TunnelLatencyClientTest, LateReplyIsIgnoredAfterTheDeadline) {
  session.queueReply(reply({{0, 31}}));
  // The client needs a name here, because the task runs on past the statement that creates it.
  const TunnelLatencyClient measurer = client();
  // A QCoro task starts running when it is called, so the request is sent and the deadline armed
  // by the time this line is done. The callback can therefore be fired right below.
  QCoro::Task<std::optional<NodeLatencyResponse>> measuring = measurer.measure(targets(1));
  ASSERT_EQ(deadlineLength, 2s);
  // The deadline passes before the reply, already on its way, is delivered; the reply then
  // arrives and changes nothing.
  expireDeadline();
  EXPECT_FALSE(test::runSync(std::move(measuring)).has_value());
  // Gives a delivery that is still pending the chance to run, so that a second log line from it
  // would show in the next check.
  QCoreApplication::processEvents();
  EXPECT_EQ(log.lines(), QStringList{kRejected});
}

// The stored callback outlives both the finished measurement and the temporary client, so it must
// do nothing when it is called late: the log keeps its one line for the accepted reply.
TEST_F(TunnelLatencyClientTest, ReplyJustBeforeTheDeadlineIsTaken) {
  session.queueReply(reply({{0, 31}}));
  EXPECT_TRUE(measure(targets(1)).has_value());
  ASSERT_EQ(deadlineLength, 2s);
  // The deadline passing afterwards changes nothing.
  expireDeadline();
  QCoreApplication::processEvents();
  EXPECT_EQ(log.lines().size(), 1);
}

// The client has to notice that its session no longer exists instead of using a dangling
// reference. This counts as a failed exchange and is logged, unlike an invalid request.
TEST_F(TunnelLatencyClientTest, SessionGoneBeforeSendingGivesNone) {
  auto doomed = std::make_unique<FakeTunnelSession>();
  TunnelLatencyClient client(*doomed);
  doomed.reset();
  EXPECT_FALSE(test::runSync(client.measure(targets(1))).has_value());
  EXPECT_EQ(log.lines(), QStringList{kRejected});
}

// The locator finds the tunnel session of the application's profile.

namespace {

// Only the bundle identifier varies, because that is how the locator tells the application's
// profile from others.
TunnelProfile profile(const char* bundleIdentifier) {
  TunnelProfile p;
  p.localizedDescription = QStringLiteral("Corvane VPN");
  p.protocolConfiguration =
      TunnelProviderProtocol{QLatin1StringView(bundleIdentifier), QStringLiteral("Corvane"), {}};
  return p;
}

}  // namespace

TEST(TunnelLatencyClientLocator, ClientOnlyWhileTheTunnelIsUp) {
  struct Case {
    TunnelSessionStatus status;
    bool client;
  };
  const Case cases[] = {
      {TunnelSessionStatus::disconnected, false},  {TunnelSessionStatus::connecting, false},
      {TunnelSessionStatus::connected, true},      {TunnelSessionStatus::reasserting, true},
      {TunnelSessionStatus::disconnecting, false},
  };
  for (const Case& c : cases) {
    // Each status gets a new store and locator, since a locator keeps the profile it has found.
    FakeTunnelProfileStore store;
    const TunnelProfile stored = store.seed(profile(kSystemExtensionBundleIdentifier));
    store.fakeSession(stored.identifier)->setStatusSilently(c.status);
    TunnelLatencyClient::Locator locator(store);
    EXPECT_EQ(test::runSync(locator.current()).has_value(), c.client)
        << "status " << static_cast<int>(c.status);
  }
}

TEST(TunnelLatencyClientLocator, ClientSendsThroughTheProfilesSession) {
  FakeTunnelProfileStore store;
  // The foreign profile is seeded first, so a locator that simply took the first one would end up
  // with the wrong session.
  store.seed(profile("com.example.other.provider"));
  const TunnelProfile ours = store.seed(profile(kSystemExtensionBundleIdentifier));
  FakeTunnelSession* session = store.fakeSession(ours.identifier);
  session->setStatusSilently(TunnelSessionStatus::connected);
  TunnelLatencyClient::Locator locator(store);

  const auto client = test::runSync(locator.current());
  ASSERT_TRUE(client.has_value());
  session->queueReply(reply({{0, 5}}));
  EXPECT_TRUE(test::runSync(client->measure(targets(1))).has_value());
  EXPECT_EQ(session->messages().size(), 1);
}

TEST(TunnelLatencyClientLocator, WithoutTheProfileNothingIsCachedAndTheNextCallLooksAgain) {
  FakeTunnelProfileStore store;
  store.seed(profile("com.example.other.provider"));
  TunnelLatencyClient::Locator locator(store);
  EXPECT_FALSE(test::runSync(locator.current()).has_value());

  // A failed load is treated like a missing profile: the caller gets no client and no exception,
  // and the failure is not remembered.
  store.failNext(FakeTunnelProfileStore::Operation::loadAll,
                 TunnelConfigurationError(TunnelConfigurationError::Code::readWriteFailed,
                                          QStringLiteral("unreadable")));
  EXPECT_FALSE(test::runSync(locator.current()).has_value());

  const TunnelProfile ours = store.seed(profile(kSystemExtensionBundleIdentifier));
  store.fakeSession(ours.identifier)->setStatusSilently(TunnelSessionStatus::connected);
  EXPECT_TRUE(test::runSync(locator.current()).has_value());
  // Each of the three calls had to load the profiles anew. Only the last one found ours, and it
  // then reloaded that profile within the same call.
  EXPECT_EQ(store.calls(),
            (QStringList{QStringLiteral("loadAll"), QStringLiteral("loadAll"),
                         QStringLiteral("loadAll"), QStringLiteral("reload ") + ours.identifier}));
}

TEST(TunnelLatencyClientLocator, FoundProfileIsKeptAndNeverLoadedAgain) {
  FakeTunnelProfileStore store;
  const TunnelProfile first = store.seed(profile(kSystemExtensionBundleIdentifier));
  TunnelLatencyClient::Locator locator(store);
  // Keeping the profile depends on finding it and not on its status, so this empty result already
  // fixes which profile is asked later.
  EXPECT_FALSE(test::runSync(locator.current()).has_value());  // disconnected, but found

  // The profile is replaced by a new one whose tunnel is up: the locator keeps asking the first.
  test::runSync(store.remove(first.identifier));
  const TunnelProfile second = store.seed(profile(kSystemExtensionBundleIdentifier));
  store.fakeSession(second.identifier)->setStatusSilently(TunnelSessionStatus::connected);
  EXPECT_FALSE(test::runSync(locator.current()).has_value());

  // Bringing up the first profile's session gives a client again, which shows that the empty
  // result above came from that session and not from the second profile.
  store.fakeSession(first.identifier)->setStatusSilently(TunnelSessionStatus::connected);
  EXPECT_TRUE(test::runSync(locator.current()).has_value());
  EXPECT_EQ(store.calls().count(QStringLiteral("loadAll")), 1);
}

TEST(TunnelLatencyClientLocator, FirstLookupWaitsBrieflyForAnUnknownStatus) {
  FakeTunnelProfileStore store;
  const TunnelProfile ours = store.seed(profile(kSystemExtensionBundleIdentifier));
  FakeTunnelSession* session = store.fakeSession(ours.identifier);

  session->setStatusSilently(TunnelSessionStatus::invalid);
  // The status turns valid after 60 ms, well within the 200 ms that ten checks at 20 ms take. The
  // session is the context object, so the callback would not run if the session were destroyed
  // first.
  QTimer::singleShot(60ms, session,
                     [session] { session->setStatusSilently(TunnelSessionStatus::connected); });
  TunnelLatencyClient::Locator waiting(store);
  EXPECT_TRUE(test::runSync(waiting.current()).has_value());

  session->setStatusSilently(TunnelSessionStatus::invalid);
  // A second locator is needed, because the first has already done its first lookup and kept the
  // profile.
  TunnelLatencyClient::Locator giving_up(store);
  QElapsedTimer timer;
  timer.start();
  EXPECT_FALSE(test::runSync(giving_up.current()).has_value());
  EXPECT_GE(timer.elapsed(), 180);  // ten checks 20 ms apart; short timers may fire a little early
  // The upper bound is wide so that a slow machine passes, while a lookup that keeps waiting far
  // beyond its ten checks does not.
  EXPECT_LT(timer.elapsed(), 5000);
}
