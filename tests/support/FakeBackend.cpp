/*
 * Serves scripted HTTP/1.x answers on the loopback address, over plain TCP or TLS, from the event
 * loop of the thread it lives in. Each accepted socket gets a Connection, which collects bytes,
 * parses one request, has the backend record it and pick a reply, then sends, delays, holds,
 * streams or drops that reply. Later requests on the same connection wait in its buffer until the
 * current one is answered. Set up replies first, then call listen(); the port and base URL are
 * meaningful only after that.
 */
#include "support/FakeBackend.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <stdexcept>

namespace corvane::test {
namespace {

// The head limit applies while the blank line that ends the head has not arrived; the body limit
// is checked against the declared Content-Length before the body is awaited.
constexpr qsizetype kMaxHeadBytes = 64 * 1024;
constexpr qsizetype kMaxBodyBytes = 16 * 1024 * 1024;
constexpr int kOpensslTimeoutMs = 30'000;

QByteArray reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 409:
      return "Conflict";
    case 413:
      return "Payload Too Large";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

// Blocks until openssl ends and throws if it cannot start, exceeds the timeout, crashes or returns
// non-zero. The channels are merged so that the exception text includes what openssl wrote to
// stderr.
void runOpenssl(const QString& directory, const QStringList& arguments) {
  QProcess process;
  process.setWorkingDirectory(directory);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QStringLiteral("openssl"), arguments);
  if (!process.waitForFinished(kOpensslTimeoutMs) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    throw std::runtime_error("FakeBackend: openssl failed: " + process.readAll().toStdString());
  }
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw std::runtime_error("FakeBackend: cannot read " + path.toStdString());
  }
  return file.readAll();
}

// The test CA and the server certificate it signs, made once per process.
struct TestCertificates {
  // Kept as a member so that the files outlive the constructor: caCertificatePath() hands out the
  // path of ca.pem in here.
  QTemporaryDir directory;
  QSslCertificate ca;
  QSslCertificate server;
  QSslKey serverKey;

  // The steps depend on each other: the self-signed CA comes first, then the server's key and
  // signing request, then the extension file, and last the CA signs the request with those
  // extensions.
  TestCertificates() {
    if (!directory.isValid()) throw std::runtime_error("FakeBackend: no temporary directory");
    const QString dir = directory.path();
    // The -nodes option leaves the private keys unencrypted, so openssl asks for no passphrase and
    // QSslKey can load the key without one.
    const QStringList ecKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                               "-nodes"};
    runOpenssl(
        dir, QStringList{"req", "-x509"} + ecKey +
                 QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
                             "/CN=Corvane Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                             "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    runOpenssl(dir, QStringList{"req"} + ecKey +
                        QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj",
                                    "/CN=127.0.0.1"});
    QFile extensions(dir + "/server.ext");
    if (!extensions.open(QIODevice::WriteOnly)) {
      throw std::runtime_error("FakeBackend: cannot write certificate extensions");
    }
    extensions.write(
        "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
        "basicConstraints=CA:FALSE\n"
        "keyUsage=critical,digitalSignature\n"
        "extendedKeyUsage=serverAuth\n");
    // Closing flushes the text to disk before the next openssl process reads it.
    extensions.close();
    runOpenssl(dir,
               {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext"});
    ca = QSslCertificate(readFile(dir + "/ca.pem"), QSsl::Pem);
    server = QSslCertificate(readFile(dir + "/server.pem"), QSsl::Pem);
    serverKey = QSslKey(readFile(dir + "/server.key"), QSsl::Ec, QSsl::Pem);
    if (ca.isNull() || server.isNull() || serverKey.isNull()) {
      throw std::runtime_error("FakeBackend: generated certificates do not load");
    }
  }

  static const TestCertificates& shared() {
    // Initialised on first use, so runs without TLS never start openssl. If the constructor
    // throws, the next call tries again.
    static const TestCertificates certificates;
    return certificates;
  }
};

std::optional<QJsonValue> parseJson(const QByteArray& body) {
  if (body.isEmpty()) return std::nullopt;
  QJsonParseError error{};
  // Wrapping accepts any JSON value at the top, not only objects and arrays.
  const auto document = QJsonDocument::fromJson("[" + body + "]", &error);
  // The size check rejects what only the wrapping made valid: a body of 1,2 becomes an array of
  // two, and a body of spaces becomes an empty one.
  if (error.error != QJsonParseError::NoError || !document.isArray() ||
      document.array().size() != 1) {
    return std::nullopt;
  }
  return document.array().first();
}

}  // namespace

ScriptedReply ScriptedReply::json(int status, const QJsonObject& object) {
  return json(status, QJsonDocument(object));
}

ScriptedReply ScriptedReply::json(int status, const QJsonDocument& document) {
  ScriptedReply reply;
  reply.status = status;
  reply.body = document.toJson(QJsonDocument::Compact);
  return reply;
}

ScriptedReply ScriptedReply::raw(int status, QByteArray body, QByteArray contentType) {
  ScriptedReply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.contentType = std::move(contentType);
  return reply;
}

// The answer is complete from the start; only its sending waits for releaseHeld().
ScriptedReply ScriptedReply::held(int status, const QJsonObject& object) {
  auto reply = json(status, object);
  reply.action = Action::hold;
  return reply;
}

ScriptedReply ScriptedReply::silent() {
  ScriptedReply reply;
  reply.action = Action::silent;
  return reply;
}

ScriptedReply ScriptedReply::dropped() {
  ScriptedReply reply;
  reply.action = Action::drop;
  return reply;
}

// The body is left empty on purpose, because stream() takes an empty body to mean filler without
// end.
ScriptedReply ScriptedReply::endless() {
  ScriptedReply reply;
  reply.action = Action::stream;
  reply.streamChunk = 64 * 1024;
  return reply;
}

// Sends one byte per interval, so a 10-byte body at 50 ms takes about half a second. The body must
// not be empty, or stream() would treat the reply as endless.
ScriptedReply ScriptedReply::trickle(QByteArray body, std::chrono::milliseconds every) {
  ScriptedReply reply;
  reply.action = Action::stream;
  reply.body = std::move(body);
  reply.streamChunk = 1;
  reply.streamInterval = every;
  return reply;
}

// Returns a changed copy and leaves the original reusable. The delay is looked at only for replies
// with the plain answer action.
ScriptedReply ScriptedReply::after(std::chrono::milliseconds wait) const {
  auto copy = *this;
  copy.delay = wait;
  return copy;
}

// One client connection: parses requests one at a time and answers them in order.
class FakeBackend::Connection final : public QObject {
 public:
  // The backend owns the connection, which in turn takes the socket over from the server. The
  // direct readMore() call picks up bytes that arrived before readyRead was connected and would
  // otherwise raise no new signal.
  Connection(FakeBackend* backend, QTcpSocket* socket, bool overTls)
      : QObject(backend), backend_(backend), socket_(socket), overTls_(overTls) {
    socket_->setParent(this);
    connect(socket_, &QTcpSocket::readyRead, this, &Connection::readMore);
    connect(socket_, &QTcpSocket::disconnected, this, &Connection::finish);
    readMore();
  }

  bool isHolding() const { return held_.has_value(); }

  // held_ is emptied before sending, because send() goes on to the next buffered request, and that
  // one may be put on hold in the same call.
  void release() {
    if (!held_) return;
    auto reply = std::move(*held_);
    held_.reset();
    send(reply);
  }

  // Aborting the socket can emit disconnected and so run finish() already; the second call then
  // returns at once.
  void abort() {
    held_.reset();
    socket_->abort();
    finish();
  }

 private:
  // Bytes are stored even while an answer is pending. processBuffer() then does nothing, and
  // send() resumes parsing later.
  void readMore() {
    buffer_ += socket_->readAll();
    processBuffer();
  }

  // Runs its body once. Deletion is deferred because this can be called from the object's own
  // slots or from inside processBuffer().
  void finish() {
    if (finished_) return;
    finished_ = true;
    busy_ = true;
    deleteLater();
  }

  // Takes complete requests off the buffer until one is incomplete or its answer keeps the
  // connection busy. Returning with a partial request is normal: nothing has been removed, and the
  // next readyRead parses it again from the start.
  void processBuffer() {
    while (!busy_ && !finished_) {
      const qsizetype headEnd = buffer_.indexOf("\r\n\r\n");
      if (headEnd < 0) {
        if (buffer_.size() > kMaxHeadBytes) failAndClose(413);
        return;
      }
      RecordedRequest request;
      request.overTls = overTls_;
      // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes.
      const QList<QByteArray> lines = buffer_.left(headEnd).split('\n');
      const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
      if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
        failAndClose(400);
        return;
      }
      request.method = requestLine[0];
      const QByteArray target = requestLine[1];
      const qsizetype question = target.indexOf('?');
      request.path = QString::fromUtf8(question < 0 ? target : target.left(question));
      request.query = question < 0 ? QString() : QString::fromUtf8(target.mid(question + 1));
      for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        const QString name = QString::fromLatin1(line.left(colon).trimmed()).toLower();
        const QString value = QString::fromUtf8(line.mid(colon + 1).trimmed());
        // Names are stored in lower case and repeated headers are joined: two lines with the
        // values a and b read as "a, b".
        request.headers[name] =
            request.headers.contains(name) ? request.headers[name] + ", " + value : value;
      }
      // Bodies are delimited by Content-Length alone, so a chunked request is refused with 501 and
      // not misread as one without a body.
      if (request.header("transfer-encoding").contains("chunked", Qt::CaseInsensitive)) {
        failAndClose(501);
        return;
      }
      bool lengthOk = true;
      const qlonglong length = request.hasHeader("content-length")
                                   ? request.header("content-length").toLongLong(&lengthOk)
                                   : 0;
      if (!lengthOk || length < 0 || length > kMaxBodyBytes) {
        failAndClose(413);
        return;
      }
      // The 4 is the blank-line terminator. With headEnd at 100 and a length of 20, the request is
      // complete at 124 bytes.
      if (buffer_.size() < headEnd + 4 + length) return;
      request.body = buffer_.mid(headEnd + 4, length);
      // What remains belongs to the next request, if the client sent one without waiting.
      buffer_.remove(0, headEnd + 4 + length);
      request.json = parseJson(request.body);
      closeAfterAnswer_ = request.header("connection").compare("close", Qt::CaseInsensitive) == 0;

      if (!backend_) return;
      // Recording comes before the choice of reply, so a slot run directly by requestReceived can
      // still queue the answer for this very request.
      backend_->record(request);
      ScriptedReply reply = backend_->replyFor(request);
      switch (reply.action) {
        case ScriptedReply::Action::answer:
          if (reply.delay.count() > 0) {
            // Being busy keeps later requests from overtaking the delayed answer. With this as the
            // timer's context, the callback is dropped if the connection is deleted first.
            busy_ = true;
            QTimer::singleShot(reply.delay, this, [this, reply] { send(reply); });
            return;
          }
          send(reply);
          break;
        case ScriptedReply::Action::hold:
          busy_ = true;
          held_ = std::move(reply);
          return;
        case ScriptedReply::Action::silent:
          // busy_ is never cleared for this reply, so the connection stays open but answers
          // nothing more, including later requests on it.
          busy_ = true;
          return;
        case ScriptedReply::Action::drop:
          abort();
          return;
        case ScriptedReply::Action::stream:
          stream(std::move(reply));
          return;
      }
    }
  }

  // Writes one full answer and then either closes the connection or continues with the buffered
  // requests. It does nothing once the connection has finished, which a delayed reply can run
  // into.
  void send(const ScriptedReply& reply) {
    if (finished_) return;
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    // Content-Type is left out only for a 204 with an empty body; an empty answer with another
    // status still names its type.
    if (!reply.body.isEmpty() || reply.status != 204) {
      head += "Content-Type: " + reply.contentType + "\r\n";
    }
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    for (const auto& [name, value] : reply.extraHeaders) head += name + ": " + value + "\r\n";
    head += closeAfterAnswer_ ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    socket_->write(head + reply.body);
    busy_ = false;
    if (closeAfterAnswer_) {
      // Stays busy so that requests still in the buffer are not answered after a close was
      // announced. disconnectFromHost() sends the pending bytes before it closes.
      busy_ = true;
      socket_->disconnectFromHost();
      return;
    }
    processBuffer();
  }

  // Sends the head at once and the body in pieces from a timer. The connection stays busy and
  // serves no further request. An endless stream has no Content-Length, so the client cannot know
  // where it ends.
  void stream(ScriptedReply reply) {
    busy_ = true;
    const bool endless = reply.body.isEmpty();
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' +
                      reasonPhrase(reply.status) + "\r\nContent-Type: " + reply.contentType +
                      "\r\n";
    if (!endless) head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket_->write(head);
    const QByteArray chunk = endless ? QByteArray(reply.streamChunk, 'a') : QByteArray();
    auto* timer = new QTimer(this);
    // The lambda's captures are const, so the count of sent bytes lives behind a shared pointer
    // that it can update between ticks.
    auto sent = std::make_shared<qsizetype>(0);
    QObject::connect(timer, &QTimer::timeout, this, [this, timer, reply, chunk, sent, endless] {
      if (finished_ || socket_->state() != QAbstractSocket::ConnectedState) {
        timer->stop();
        return;
      }
      // With the 64 KiB chunks of endless(), a tick writes nothing while 256 KiB or more is still
      // unsent.
      if (endless) {
        // Only as fast as the client takes it, so the server side does not pile it up.
        if (socket_->bytesToWrite() < 4 * chunk.size()) socket_->write(chunk);
        return;
      }
      // mid() shortens the last piece by itself: a 10-byte body in chunks of 4 goes out as 4, 4
      // and 2, and the count ends at 12, which is why the test below is for at least the size.
      socket_->write(reply.body.mid(*sent, reply.streamChunk));
      *sent += reply.streamChunk;
      if (*sent >= reply.body.size()) {
        timer->stop();
        socket_->disconnectFromHost();
      }
    });
    timer->start(reply.streamInterval);
  }

  // The bad request stays in the buffer. Setting closeAfterAnswer_ first makes send() announce the
  // close and remain busy, so those bytes are not parsed a second time.
  void failAndClose(int status) {
    closeAfterAnswer_ = true;
    send(ScriptedReply::raw(status, reasonPhrase(status)));
  }

  QPointer<FakeBackend> backend_;
  QTcpSocket* socket_;
  bool overTls_;
  QByteArray buffer_;
  // True while a request awaits its answer and also once no further request may be served;
  // processBuffer() parses only while it is false.
  bool busy_ = false;
  bool finished_ = false;
  bool closeAfterAnswer_ = false;
  // Set exactly while a reply waits for releaseHeld(); heldCount() counts the connections that
  // have one.
  std::optional<ScriptedReply> held_;
};

FakeBackend::FakeBackend(Transport transport, QObject* parent)
    : QObject(parent), transport_(transport) {
  if (transport_ == Transport::tls) generateCertificates();
}

FakeBackend::~FakeBackend() = default;

// Backends in one process share the same CA and server certificate, so a client configured for one
// of them accepts the others too. VerifyNone means that clients are not asked for a certificate of
// their own.
void FakeBackend::generateCertificates() {
  const auto& certificates = TestCertificates::shared();
  caCertificate_ = certificates.ca;
  serverSslConfiguration_ = QSslConfiguration::defaultConfiguration();
  serverSslConfiguration_.setLocalCertificate(certificates.server);
  serverSslConfiguration_.setPrivateKey(certificates.serverKey);
  serverSslConfiguration_.setPeerVerifyMode(QSslSocket::VerifyNone);
}

QString FakeBackend::caCertificatePath() const {
  if (transport_ != Transport::tls) return {};
  return TestCertificates::shared().directory.path() + "/ca.pem";
}

// Adds the test CA to the default configuration and leaves certificate checking on. Without TLS it
// is the default configuration unchanged.
QSslConfiguration FakeBackend::clientSslConfiguration() const {
  auto configuration = QSslConfiguration::defaultConfiguration();
  if (!caCertificate_.isNull()) configuration.addCaCertificate(caCertificate_);
  return configuration;
}

// May be called once per backend and throws if the address cannot be bound. Port 0 lets the system
// choose a free port, which port() then reports.
void FakeBackend::listen(quint16 port) {
  if (server_) throw std::logic_error("FakeBackend: already listening");
  if (transport_ == Transport::tls) {
    auto* tlsServer = new QSslServer(this);
    tlsServer->setSslConfiguration(serverSslConfiguration_);
    server_ = tlsServer;
  } else {
    server_ = new QTcpServer(this);
  }
  connect(server_, &QTcpServer::pendingConnectionAvailable, this, &FakeBackend::acceptPending);
  if (!server_->listen(QHostAddress::LocalHost, port)) {
    throw std::runtime_error("FakeBackend: cannot listen: " + server_->errorString().toStdString());
  }
}

quint16 FakeBackend::port() const { return server_ ? server_->serverPort() : 0; }

QUrl FakeBackend::baseUrl() const {
  QUrl url;
  url.setScheme(transport_ == Transport::tls ? "https" : "http");
  url.setHost("127.0.0.1");
  url.setPort(port());
  return url;
}

void FakeBackend::acceptPending() {
  // Loops because several connections may be waiting when the slot runs. Entries of connections
  // that have since been deleted are null and are cleared out before a new one is added.
  while (server_->hasPendingConnections()) {
    QTcpSocket* socket = server_->nextPendingConnection();
    connections_.removeAll(nullptr);
    connections_.append(new Connection(this, socket, transport_ == Transport::tls));
  }
}

void FakeBackend::setReply(const QString& path, ScriptedReply reply) {
  // Replaces an earlier standing reply for the path; queued replies accumulate instead and are
  // used once each, in order.
  standing_.insert(path, std::move(reply));
}

void FakeBackend::queueReply(const QString& path, ScriptedReply reply) {
  queued_[path].push_back(std::move(reply));
}

// Looks in a fixed order: the path's queue, its standing reply, the handler, then a 404. Once a
// queue runs empty, the standing reply applies again. The query string plays no part in the
// lookup.
ScriptedReply FakeBackend::replyFor(const RecordedRequest& request) {
  auto queue = queued_.find(request.path);
  if (queue != queued_.end() && !queue->empty()) {
    auto reply = std::move(queue->front());
    queue->pop_front();
    return reply;
  }
  if (auto standing = standing_.find(request.path); standing != standing_.end()) {
    return *standing;
  }
  if (handler_) return handler_(request);
  return ScriptedReply::json(404, QJsonObject{{"ok", false}, {"error", "not_found"}});
}

void FakeBackend::record(const RecordedRequest& request) {
  if (recording_) requests_.append(request);
  // Emitted even when recording is off, so listeners still see requests that are not kept in the
  // list.
  emit requestReceived(request);
}

QList<RecordedRequest> FakeBackend::requestsTo(const QString& path) const {
  QList<RecordedRequest> matching;
  for (const auto& request : requests_) {
    if (request.path == path) matching.append(request);
  }
  return matching;
}

// Counts recorded requests to all paths together, including those from before the call. The
// backend runs on this thread's event loop, so events are processed in short slices here, with the
// deadline checked between them; sleeping instead would keep requests from arriving.
bool FakeBackend::waitForRequests(qsizetype count, std::chrono::milliseconds timeout) const {
  QDeadlineTimer deadline(timeout);
  while (requests_.size() < count) {
    if (deadline.hasExpired()) return false;
    QEventLoop loop;
    loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  }
  return true;
}

qsizetype FakeBackend::heldCount() const {
  qsizetype count = 0;
  for (const auto& connection : connections_) {
    if (connection && connection->isHolding()) ++count;
  }
  return count;
}

void FakeBackend::releaseHeld() {
  // Works on a copy, since sending can run handlers and slots that change connections_. Each
  // connection releases one reply: if its next buffered request is held too, that one waits for
  // another call.
  const auto connections = connections_;
  for (const auto& connection : connections) {
    if (connection) connection->release();
  }
}

void FakeBackend::dropAllConnections() {
  // Copied for the same reason; a held reply is discarded along with its connection and never
  // sent.
  const auto connections = connections_;
  for (const auto& connection : connections) {
    if (connection) connection->abort();
  }
}

}  // namespace corvane::test
