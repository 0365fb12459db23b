#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace corvane::test {

// One request as the backend saw it on the wire.
struct RecordedRequest {
  QByteArray method;
  QString path;
  QString query;                   // raw query string, without "?"
  QMap<QString, QString> headers;  // names lower-cased; repeated headers joined by ", "
  QByteArray body;
  std::optional<QJsonValue> json;  // the parsed body, absent when it is not JSON
  bool overTls = false;

  QJsonObject jsonObject() const {
    return json && json->isObject() ? json->toObject() : QJsonObject{};
  }
  bool hasHeader(const QString& lowerName) const { return headers.contains(lowerName); }
  QString header(const QString& lowerName) const { return headers.value(lowerName); }
};

// What the backend does with one request.
struct ScriptedReply {
  enum class Action {
    answer,  // send status + body after `delay`
    hold,    // keep the answer until the test calls FakeBackend::releaseHeld()
    silent,  // read the request and never answer (the connection stays open)
    drop,    // abort the connection without answering
    stream,  // send status and headers, then the body bit by bit (see streamChunk)
  };

  Action action = Action::answer;
  int status = 200;
  QByteArray body;
  QByteArray contentType = "application/json";
  std::chrono::milliseconds delay{0};
  QList<QPair<QByteArray, QByteArray>> extraHeaders;  // e.g. {"Location", "..."}
  // A streamed answer writes `streamChunk` every `streamInterval`: `body` in pieces of that size
  // after a Content-Length of its size, or, with an empty body, without end and without a length
  // until the client goes away.
  qsizetype streamChunk = 0;
  std::chrono::milliseconds streamInterval{0};

  static ScriptedReply json(int status, const QJsonObject& object);
  static ScriptedReply json(int status, const QJsonDocument& document);
  static ScriptedReply raw(int status, QByteArray body, QByteArray contentType = "text/plain");
  static ScriptedReply held(int status, const QJsonObject& object);
  static ScriptedReply silent();
  static ScriptedReply dropped();
  // A JSON-typed body that never ends: chunks of 64 KiB of "a", as fast as the client reads.
  static ScriptedReply endless();
  // `body` with its full Content-Length, one byte every `every`.
  static ScriptedReply trickle(QByteArray body, std::chrono::milliseconds every);
  ScriptedReply after(std::chrono::milliseconds wait) const;
};

// An HTTP/1.1 backend on 127.0.0.1 and a free port, plain or TLS. TLS uses a certificate signed by
// a CA generated for this instance (openssl, into a temporary directory); clients trust it through
// clientSslConfiguration(), certificate verification stays on.
//
// Answers come, in this order, from a one-shot queue per path, a standing reply per path, the
// handler, or a 404 {"ok": false, "error": "not_found"}. Every request is recorded.
//
// Written on QTcpServer with a small parser so that it can hold answers and drop connections at
// will; it handles keep-alive and Content-Length bodies, which is what QNetworkAccessManager sends.
class FakeBackend final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(FakeBackend)

 public:
  enum class Transport { plain, tls };
  using Handler = std::function<ScriptedReply(const RecordedRequest&)>;

  explicit FakeBackend(Transport transport = Transport::plain, QObject* parent = nullptr);
  ~FakeBackend() override;

  // Binds 127.0.0.1 on `port` (0 = a free one). Throws std::runtime_error when it cannot.
  void listen(quint16 port = 0);
  quint16 port() const;
  // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT", no trailing slash.
  QUrl baseUrl() const;

  // The generated CA (TLS only) and a client configuration that trusts it besides the system store.
  QSslCertificate caCertificate() const { return caCertificate_; }
  QString caCertificatePath() const;
  QSslConfiguration clientSslConfiguration() const;

  void setReply(const QString& path, ScriptedReply reply);
  void queueReply(const QString& path, ScriptedReply reply);
  void setHandler(Handler handler) { handler_ = std::move(handler); }

  // On by default; a long-running server turns it off so that bodies do not pile up in memory.
  void setRecording(bool on) { recording_ = on; }
  const QList<RecordedRequest>& requests() const { return requests_; }
  QList<RecordedRequest> requestsTo(const QString& path) const;
  void clearRequests() { requests_.clear(); }
  // Spins the event loop (test helper) until `count` requests were recorded; false on timeout.
  bool waitForRequests(qsizetype count,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  qsizetype heldCount() const;
  // Sends every held answer.
  void releaseHeld();
  // Aborts every open connection (also silent and held ones).
  void dropAllConnections();

 signals:
  void requestReceived(const corvane::test::RecordedRequest& request);

 private:
  class Connection;

  void acceptPending();
  ScriptedReply replyFor(const RecordedRequest& request);
  void record(const RecordedRequest& request);
  void generateCertificates();

  Transport transport_;
  QTcpServer* server_ = nullptr;
  std::unique_ptr<QTemporaryDir> certificateDir_;
  QSslCertificate caCertificate_;
  QSslConfiguration serverSslConfiguration_;
  QHash<QString, ScriptedReply> standing_;
  QHash<QString, std::deque<ScriptedReply>> queued_;
  Handler handler_;
  QList<RecordedRequest> requests_;
  bool recording_ = true;
  QList<QPointer<Connection>> connections_;
};

}  // namespace corvane::test
