/*
 * Sends real QNetworkAccessManager requests to a fake HTTP backend and checks both ends: the
 * error, status and body the client got, and the requests the backend recorded. Each test has its
 * own backend and calls listen() before it builds a URL, because the URL contains the bound port.
 * finish() runs one request to its end; tests that must look at an unfinished reply keep the reply
 * themselves and poll it with waitUntil().
 */
#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <memory>

#include "support/FakeBackend.h"
#include "support/RunSync.h"

using namespace std::chrono_literals;

namespace corvane::test {
namespace {

// Values copied out of a reply, because finish() deletes the QNetworkReply on return. A status of
// 0 means that no HTTP status arrived.
struct Finished {
  QNetworkReply::NetworkError error = QNetworkReply::NoError;
  int status = 0;
  QByteArray body;
};

// Waits for a reply the plain Qt way; the fixture is what is under test here.
Finished finish(QNetworkReply* reply) {
  std::unique_ptr<QNetworkReply> owner(reply);
  // ASSERT_TRUE needs a void function, so a timeout is only noted here and the values of the
  // unfinished reply still go back to the caller.
  EXPECT_TRUE(waitUntil([reply] { return reply->isFinished(); }, 20s));
  return {reply->error(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
          reply->readAll()};
}

// The argument must begin with a slash, since the base URL ends in the port. QUrl parses the
// joined text, so "/a?x=1" gives a path and a query.
QNetworkRequest requestTo(const FakeBackend& backend, const QString& pathAndQuery) {
  return QNetworkRequest(QUrl(backend.baseUrl().toString() + pathAndQuery));
}

TEST(FakeBackendTest, HttpsIsTrustedOnlyThroughTheTestCa) {
  FakeBackend backend(FakeBackend::Transport::tls);
  backend.listen();
  backend.setReply("/v1/plans", ScriptedReply::json(200, QJsonObject{{"ok", true}}));
  // Separate managers: Qt reuses an open TLS connection across requests of one manager.
  QNetworkAccessManager trustingNetwork;
  QNetworkAccessManager plainNetwork;

  auto trusting = requestTo(backend, "/v1/plans");
  // The test CA is set on this one request; the request below goes out with Qt's default
  // configuration.
  trusting.setSslConfiguration(backend.clientSslConfiguration());
  const auto trusted = finish(trustingNetwork.get(trusting));
  EXPECT_EQ(trusted.error, QNetworkReply::NoError);
  EXPECT_EQ(trusted.status, 200);
  EXPECT_EQ(trusted.body, R"({"ok":true})");

  const auto untrusted = finish(plainNetwork.get(requestTo(backend, "/v1/plans")));
  EXPECT_EQ(untrusted.error, QNetworkReply::SslHandshakeFailedError);
  EXPECT_TRUE(untrusted.body.isEmpty());
  // Still one request: the second client gave up during the handshake, before it sent any HTTP.
  // The assertion also guards first(), which needs a non-empty list.
  ASSERT_EQ(backend.requests().size(), 1);
  EXPECT_TRUE(backend.requests().first().overTls);
}

TEST(FakeBackendTest, RecordsMethodPathQueryLowerCasedHeadersAndBody) {
  FakeBackend backend;
  backend.listen();
  QNetworkAccessManager network;

  auto post = requestTo(backend, "/v1/auth/signin?tier=all&x=1");
  post.setRawHeader("Content-Type", "application/json");
  post.setRawHeader("X-Mixed-Case", "Value Kept");
  const auto answer = finish(network.post(post, R"({"username":"ada","n":8067443144401436654})"));
  // No reply was scripted for this path, so the default 404 comes back; the request is recorded
  // all the same.
  EXPECT_EQ(answer.status, 404);

  ASSERT_EQ(backend.requests().size(), 1);
  const auto& seen = backend.requests().first();
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.path, "/v1/auth/signin");
  EXPECT_EQ(seen.query, "tier=all&x=1");
  EXPECT_EQ(seen.header("content-type"), "application/json");
  EXPECT_EQ(seen.header("x-mixed-case"), "Value Kept");
  // Lookup is by exact key and the keys are lower-cased, so the spelling that was sent finds
  // nothing.
  EXPECT_FALSE(seen.hasHeader("X-Mixed-Case"));
  // Compared as bytes because n is above 2^53 and has no exact double; a trip through floating
  // point would change its digits.
  EXPECT_EQ(seen.body, R"({"username":"ada","n":8067443144401436654})");
  ASSERT_TRUE(seen.json.has_value());
  EXPECT_EQ(seen.jsonObject().value("username").toString(), "ada");
  EXPECT_FALSE(seen.overTls);
}

TEST(FakeBackendTest, AnswersFromQueueThenStandingReplyThenHandlerThenNotFound) {
  FakeBackend backend;
  backend.listen();
  backend.queueReply("/a", ScriptedReply::raw(201, "first"));
  backend.setReply("/a", ScriptedReply::raw(200, "standing"));
  backend.setHandler([](const RecordedRequest& request) {
    return ScriptedReply::raw(202, "handled " + request.path.toUtf8());
  });
  QNetworkAccessManager network;

  struct Row {
    const char* path;
    int status;
    QByteArray body;
  };
  // The first /a uses up the queued 201. The next two get the standing 200, which is not used up,
  // and /b has neither, so the handler answers.
  const Row rows[] = {{"/a", 201, "first"},
                      {"/a", 200, "standing"},
                      {"/a", 200, "standing"},
                      {"/b", 202, "handled /b"}};
  for (const auto& row : rows) {
    const auto answer = finish(network.get(requestTo(backend, row.path)));
    EXPECT_EQ(answer.status, row.status) << row.path;
    EXPECT_EQ(answer.body, row.body) << row.path;
  }

  // A null handler leaves the std::function empty, so the built-in 404 is the last choice.
  backend.setHandler(nullptr);
  const auto missing = finish(network.get(requestTo(backend, "/c")));
  EXPECT_EQ(missing.status, 404);
  // QJsonObject keeps its keys sorted, so "error" comes before "ok" in the text.
  EXPECT_EQ(missing.body, R"({"error":"not_found","ok":false})");
}

TEST(FakeBackendTest, HeldAnswerArrivesOnlyAfterRelease) {
  FakeBackend backend;
  backend.listen();
  backend.setReply("/held", ScriptedReply::held(200, QJsonObject{{"ok", true}}));
  QNetworkAccessManager network;

  // Declared after the manager so that it is destroyed first. The manager is the reply's parent
  // and would otherwise delete it before the unique_ptr does.
  std::unique_ptr<QNetworkReply> reply(network.get(requestTo(backend, "/held")));
  // Once the count is 1 the request has arrived and its answer is parked. Without this wait the
  // next check could pass just because the request was still on its way, and releaseHeld() might
  // find nothing to send.
  ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
  EXPECT_FALSE(waitUntil([&] { return reply->isFinished(); }, 200ms));

  backend.releaseHeld();
  ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
  EXPECT_EQ(reply->error(), QNetworkReply::NoError);
  EXPECT_EQ(reply->readAll(), R"({"ok":true})");
  EXPECT_EQ(backend.heldCount(), 0);
}

TEST(FakeBackendTest, DelayedAnswerComesAfterItsDelay) {
  FakeBackend backend;
  backend.listen();
  backend.setReply("/slow", ScriptedReply::raw(200, "late").after(300ms));
  QNetworkAccessManager network;

  std::unique_ptr<QNetworkReply> reply(network.get(requestTo(backend, "/slow")));
  ASSERT_TRUE(backend.waitForRequests(1));
  // Watching for 100 ms of a 300 ms delay leaves roughly 200 ms of slack before the answer is due.
  EXPECT_FALSE(waitUntil([&] { return reply->isFinished(); }, 100ms));
  ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
  EXPECT_EQ(reply->readAll(), "late");
}

TEST(FakeBackendTest, DroppedAndSilentConnectionsNeverLookAnswered) {
  FakeBackend backend;
  backend.listen();
  backend.setReply("/drop", ScriptedReply::dropped());
  backend.setReply("/silent", ScriptedReply::silent());
  QNetworkAccessManager network;

  const auto dropped = finish(network.get(requestTo(backend, "/drop")));
  EXPECT_EQ(dropped.error, QNetworkReply::RemoteHostClosedError);
  // The connection closed before a status line was sent, so the attribute is unset and converts to
  // 0.
  EXPECT_EQ(dropped.status, 0);

  std::unique_ptr<QNetworkReply> silent(network.get(requestTo(backend, "/silent")));
  // Makes sure the backend has read the request, so the quiet period below tests its silence and
  // dropAllConnections() has this connection to abort.
  ASSERT_TRUE(waitUntil([&] { return !backend.requestsTo("/silent").isEmpty(); }));
  EXPECT_FALSE(waitUntil([&] { return silent->isFinished(); }, 200ms));
  backend.dropAllConnections();
  ASSERT_TRUE(waitUntil([&] { return silent->isFinished(); }, 20s));
  EXPECT_NE(silent->error(), QNetworkReply::NoError);
}

TEST(FakeBackendTest, KeepAliveConnectionServesSeveralRequestsInOrder) {
  FakeBackend backend;
  // Echoing the body ties each answer to its own request: an answer to another round would carry
  // the wrong number.
  backend.setHandler(
      [](const RecordedRequest& request) { return ScriptedReply::raw(200, request.body); });
  backend.listen();
  QNetworkAccessManager network;
  for (int i = 0; i < 5; ++i) {
    const QByteArray body = "body-" + QByteArray::number(i);
    auto request = requestTo(backend, "/echo");
    request.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain");
    // Each round waits for its answer, which leaves the connection idle for Qt to reuse in the
    // next POST.
    const auto answer = finish(network.post(request, body));
    EXPECT_EQ(answer.body, body) << i;
  }
  EXPECT_EQ(backend.requests().size(), 5);
}

}  // namespace
}  // namespace corvane::test
