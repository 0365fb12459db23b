/*
 * Turns framed JSON requests from local sockets into tunnel status changes, log lines and latency
 * measurements. Bytes run from accept() through readFrames() to handleFrame(), which picks a
 * handler, and status changes go out through setTunnelStatus(). Two timers and the behaviour
 * settings decide when the tunnel counts as connected or dropped. The shared state has no locks
 * and relies on one event loop. Any send may drop its client, so a client's entry has to be looked
 * up again afterwards. Clients can arrive only once listen() has succeeded.
 */
#include "TunnelProvider.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLocalSocket>
#include <cstdio>

#include "LatencyMeasurement.h"
#include "StartCheck.h"
#include "platform/ProviderFrame.h"

namespace corvane::provider {

namespace {

// Puts the refusal in a later event loop pass, so that "connecting" goes out well before
// "disconnected".
constexpr auto kRefusalDelay = std::chrono::milliseconds(50);

void complain(const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); }

}  // namespace

// settings_ is declared before log_ and measurements_, so it is initialized first; both must read
// the member, since the parameter has been moved from by then.
TunnelProvider::TunnelProvider(Settings settings, QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      log_(settings_.appGroupDirectory),
      measurements_(settings_.measurements) {
  connectTimer_.setSingleShot(true);
  dropTimer_.setSingleShot(true);
  connect(&connectTimer_, &QTimer::timeout, this, [this] {
    setTunnelStatus(QStringLiteral("connected"));
    log_.append(QStringLiteral("tunnel connected"));
  });
  connect(&dropTimer_, &QTimer::timeout, this, [this] {
    // dropAfter may be shorter than connectDelay. With a drop at 100 ms and a connect due at 300
    // ms, a connect timer left running would bring the dropped tunnel back as "connected".
    connectTimer_.stop();
    setTunnelStatus(QStringLiteral("disconnected"));
    log_.append(QStringLiteral("tunnel dropped"));
  });
  connect(&listener_, &SocketListener::newConnection, this, &TunnelProvider::accept);
}

TunnelProvider::~TunnelProvider() {
  // The listener closes its sockets as it goes, after the client list is gone: their last signals
  // must not reach this object.
  for (QLocalSocket* socket : clients_.keys()) socket->disconnect(this);
}

bool TunnelProvider::listen() {
  const QString directory = settings_.runtimeDirectory;
  if (!QDir(directory).exists()) {
    if (!QDir().mkpath(directory)) {
      complain(QStringLiteral("cannot create ") + directory);
      return false;
    }
    // mkpath() leaves the mode to the umask, so a new directory is narrowed to 0700 here. One that
    // already existed keeps its mode and has to pass the check below as it is.
    QFile::setPermissions(directory,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  if (!ProviderFrame::isPrivateDirectory(directory, ::geteuid())) {
    complain(directory + QStringLiteral(" is not a directory private to this user"));
    return false;
  }
  const QString path = directory + QLatin1Char('/') + QLatin1String(ProviderFrame::kSocketName);
  if (!listener_.listen(path)) {
    complain(QStringLiteral("cannot listen on ") + path + ": " + listener_.errorString());
    return false;
  }
  return true;
}

void TunnelProvider::accept(QLocalSocket* socket) {
  if (!ProviderFrame::isTrustedPeer(ProviderFrame::peerUserId(int(socket->socketDescriptor())),
                                    ::geteuid())) {
    socket->abort();
    socket->deleteLater();
    return;
  }
  // With maxClients at 32, the 33rd connection finds 32 entries and is closed. A rejected socket
  // never enters clients_ and gets no handlers, so nothing else needs undoing.
  if (clients_.size() >= settings_.maxClients) {
    socket->abort();
    socket->deleteLater();
    return;
  }
  auto* partialFrameTimer = new QTimer(socket);
  partialFrameTimer->setSingleShot(true);
  partialFrameTimer->setInterval(settings_.partialFrameTimeout);
  // dropClient() does not cut this connection, so the timer could still fire before the socket's
  // deferred deletion; dropClient() then finds no entry and returns.
  connect(partialFrameTimer, &QTimer::timeout, this, [this, socket] { dropClient(socket); });
  clients_.insert(socket, Client{socket, {}, partialFrameTimer});
  connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrames(socket); });
  connect(socket, &QLocalSocket::disconnected, this, [this, socket] { dropClient(socket); });
}

void TunnelProvider::readFrames(QLocalSocket* socket) {
  auto found = clients_.find(socket);
  if (found == clients_.end()) return;
  try {
    found->reader.append(socket->readAll());
    bool completedAFrame = false;
    while (true) {
      // Looked up anew for each frame: handling the previous one may have sent an answer and
      // dropped this client, which leaves the old iterator invalid.
      found = clients_.find(socket);
      if (found == clients_.end()) return;
      std::optional<QJsonObject> frame = found->reader.next();
      if (!frame) break;
      completedAFrame = true;
      handleFrame(socket, *frame);
    }
    // The time a frame may take runs from its first byte; a completed frame starts it anew.
    if (!found->reader.holdsPartialFrame()) {
      found->partialFrameTimer->stop();
    } else if (completedAFrame || !found->partialFrameTimer->isActive()) {
      // Further bytes of the same frame do not extend the time. At 5000 ms, a frame begun at 0 ms
      // with more bytes at 4000 ms still closes the client at 5000 ms, unless another frame
      // completed in between.
      found->partialFrameTimer->start();
    }
  } catch (const ProviderFrameError&) {
    dropClient(socket);
  }
}

void TunnelProvider::handleFrame(QLocalSocket* socket, const QJsonObject& frame) {
  const QString type = frame.value("type").toString();
  if (type == QLatin1String("start")) {
    handleStart(frame);
  } else if (type == QLatin1String("stop")) {
    handleStop(frame);
  } else if (type == QLatin1String("message")) {
    handleMessage(socket, frame);
  } else if (type == QLatin1String("query")) {
    // A client that attaches later (the app after a relaunch) learns which tunnel runs, for
    // which profile, so that it can follow it.
    send(socket, ProviderFrame::encode(QJsonObject{{"type", "state"},
                                                   {"session", sessionId_},
                                                   {"profile", profileId_},
                                                   {"status", status_}}));
  } else if (type == QLatin1String("control") && settings_.serveControl) {
    handleControl(frame);
    // The acknowledgement tells the sender the change is in force before its next frame.
    send(socket, ProviderFrame::encode(QJsonObject{{"type", "controlled"}}));
  }
}

void TunnelProvider::handleStart(const QJsonObject& frame) {
  const QString session = frame.value("session").toString();
  if (session.isEmpty()) return;
  // Recorded before the options are checked, so rejected starts are in the record file too; a
  // start without a session is not.
  record(frame);
  // A timer left from the previous start would otherwise connect or drop the new tunnel.
  connectTimer_.stop();
  dropTimer_.stop();
  if (!sessionId_.isEmpty() && status_ != QLatin1String("disconnected")) {
    // The new start replaces the running tunnel; its own clients learn that it ended.
    setTunnelStatus(QStringLiteral("disconnected"));
  }
  // Changed only after the broadcast above, because setTunnelStatus() tags its frames with the
  // current sessionId_: the old tunnel's end must carry the old id, and "connecting" the new one.
  sessionId_ = session;
  profileId_ = frame.value("profile").toObject().value("identifier").toString();
  setTunnelStatus(QStringLiteral("connecting"));
  const QJsonObject options = frame.value("options").toObject();
  log_.append(QStringLiteral("start received node=") + options.value("nodeID").toString());

  QString problem = startProblem(options);
  if (problem.isEmpty() && settings_.behaviour.refuseStart) problem = QStringLiteral("refused");
  if (!problem.isEmpty()) {
    log_.append(QStringLiteral("start rejected reason=") + problem);
    QTimer::singleShot(kRefusalDelay, this, [this, session] {
      // A start with another id may have taken over during the delay; its status must not be
      // overwritten by this refusal.
      if (session != sessionId_) return;
      setTunnelStatus(QStringLiteral("disconnected"));
    });
    return;
  }
  log_.append(QStringLiteral("configuration accepted"));
  if (!settings_.behaviour.stayConnecting) connectTimer_.start(settings_.behaviour.connectDelay);
  // Counted from the start, not from the connect: with connectDelay 10 ms and dropAfter 100 ms the
  // tunnel is connected for about 90 ms. A negative value leaves the timer off.
  if (settings_.behaviour.dropAfter.count() >= 0) dropTimer_.start(settings_.behaviour.dropAfter);
}

void TunnelProvider::handleStop(const QJsonObject& frame) {
  // Without a session the stop is for whatever runs; with one, only for that start.
  const QJsonValue session = frame.value("session");
  // Only a missing key counts as "no session". An explicit null or a number is ignored, so a
  // malformed stop cannot end whatever runs.
  if (!session.isUndefined() && !session.isString()) return;
  // A late stop for "s0" leaves a running "s1" alone.
  if (session.isString() && session.toString() != sessionId_) return;
  if (status_ == QLatin1String("disconnected")) return;
  connectTimer_.stop();
  dropTimer_.stop();
  setTunnelStatus(QStringLiteral("disconnecting"));
  setTunnelStatus(QStringLiteral("disconnected"));
  log_.append(QStringLiteral("tunnel stopped"));
}

void TunnelProvider::handleMessage(QLocalSocket* socket, const QJsonObject& frame) {
  const qint64 id = frame.value("id").toInteger(-1);
  // The answer may be ready after the client has gone. The guarded pointer turns null on deletion,
  // so a new socket at the same address cannot receive it; between drop and deletion, send() finds
  // no entry.
  QPointer<QLocalSocket> client(socket);
  // Captures by value, since measurements_ may call it after this method has returned. No payload
  // becomes a JSON null, and the id is echoed so that the client can match the answer, -1 if it
  // sent none.
  auto reply = [this, client, id](std::optional<QByteArray> payload) {
    QJsonObject answer{{"type", "reply"}, {"id", id}};
    if (settings_.behaviour.garbleReplies) {
      answer.insert("payload", QStringLiteral("%%not base64%%"));
    } else {
      answer.insert("payload", payload ? QJsonValue(ProviderFrame::encodePayload(*payload))
                                       : QJsonValue(QJsonValue::Null));
    }
    const QByteArray bytes = ProviderFrame::encode(answer);
    QTimer::singleShot(settings_.behaviour.replyDelay, this, [this, client, bytes] {
      if (client) send(client, bytes);
    });
  };
  const bool running = status_ == QLatin1String("connected");
  const auto payload = ProviderFrame::decodePayload(frame.value("payload").toString());
  // A payload that does not decode or is not a JSON object becomes an empty object, leaving the
  // verdict to isValidRequest().
  const QJsonObject request = payload ? QJsonDocument::fromJson(*payload).object() : QJsonObject();
  if (!running || !LatencyMeasurement::isValidRequest(request)) {
    reply(std::nullopt);
    return;
  }
  const qsizetype targets = request.value("targets").toArray().size();
  // A refused request is answered at once and not logged: a flood of them must not flood the log.
  const bool accepted = measurements_.submit(
      socket, request, settings_.behaviour.probeTimeout, [reply](const QJsonObject& response) {
        reply(QJsonDocument(response).toJson(QJsonDocument::Compact));
      });
  if (accepted) log_.append(QStringLiteral("latency request targets=") + QString::number(targets));
}

void TunnelProvider::handleControl(const QJsonObject& frame) {
  // Timers already running keep the delay they were started with; new delays count from the next
  // start or reply.
  settings_.behaviour.apply(frame.value("settings").toObject());
  if (frame.value("command").toString() == QLatin1String("drop") &&
      status_ != QLatin1String("disconnected")) {
    connectTimer_.stop();
    dropTimer_.stop();
    setTunnelStatus(QStringLiteral("disconnected"));
    log_.append(QStringLiteral("tunnel dropped"));
  }
}

void TunnelProvider::setTunnelStatus(const QString& status) {
  status_ = status;
  broadcast(QJsonObject{{"type", "status"}, {"session", sessionId_}, {"status", status}});
}

void TunnelProvider::broadcast(const QJsonObject& frame) {
  const QByteArray bytes = ProviderFrame::encode(frame);
  // Sending may close a client, so the list is walked as it was.
  for (QLocalSocket* socket : clients_.keys()) send(socket, bytes);
}

void TunnelProvider::send(QLocalSocket* socket, const QByteArray& bytes) {
  // broadcast() walks a copy of the keys, so a socket dropped meanwhile can still arrive here;
  // without an entry it is skipped.
  const auto found = clients_.constFind(socket);
  if (found == clients_.constEnd() || !found->socket) return;
  // The limit is tested after the write: with 1,048,576 bytes allowed, exactly that many waiting
  // keep the client and one more closes it.
  socket->write(bytes);
  // Written out as the peer takes it; what it leaves waiting stays with the provider.
  if (socket->bytesToWrite() > settings_.maxUnsentBytes) dropClient(socket);
}

void TunnelProvider::record(const QJsonObject& frame) const {
  if (settings_.recordFile.isEmpty()) return;
  QFile file(settings_.recordFile);
  // A record that cannot be opened is skipped silently, and the start goes on.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
  const QJsonObject entry{{"profile", frame.value("profile")}, {"options", frame.value("options")}};
  file.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
}

void TunnelProvider::dropClient(QLocalSocket* socket) {
  // Removing the entry first makes repeated calls harmless, whichever of timeout, disconnect, bad
  // frame or unread answers comes first.
  if (clients_.remove(socket) == 0) return;
  // Its probes are of no use to anyone now; their sockets are closed at once.
  measurements_.forget(socket);
  // Must precede abort(), whose disconnected signal would otherwise call back into this method.
  socket->disconnect(this);
  socket->abort();
  // Deferred because this often runs inside one of the socket's own signals, and callers up the
  // stack may still hold the pointer.
  socket->deleteLater();
}

}  // namespace corvane::provider
