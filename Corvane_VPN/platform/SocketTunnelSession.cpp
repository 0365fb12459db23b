/*
 * Controls a tunnel in a separate provider process by exchanging JSON frames over a local socket.
 * Calls encode a frame and write it through send(); incoming bytes pass from readFrames() to
 * handleFrame(), which changes the status, adopts a tunnel already running or answers a pending
 * message. Connections are made in ensureConnected(), and dropConnection() clears up when one
 * ends. sessionId_ decides which status frames count, and starts_ whether a start suspended during
 * a launch may still go on.
 */
#include "platform/SocketTunnelSession.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QTimer>
#include <QUuid>
#include <cerrno>
#include <cstring>

#include "platform/ProviderFrame.h"
#include "platform/ProviderLaunch.h"
#include "platform/TunnelProviderLauncher.h"
#include "support/EmissionOrDestruction.h"

namespace corvane {

namespace {

Q_LOGGING_CATEGORY(lcSession, "com.velmora.corvane.tunnel-session")

std::optional<TunnelSessionStatus> statusFromText(const QString& text) {
  static const std::pair<const char*, TunnelSessionStatus> kStatuses[] = {
      {"invalid", TunnelSessionStatus::invalid},
      {"disconnected", TunnelSessionStatus::disconnected},
      {"connecting", TunnelSessionStatus::connecting},
      {"connected", TunnelSessionStatus::connected},
      {"reasserting", TunnelSessionStatus::reasserting},
      {"disconnecting", TunnelSessionStatus::disconnecting},
  };
  for (const auto& [name, status] : kStatuses) {
    if (text == QLatin1String(name)) return status;
  }
  return std::nullopt;
}

// `disconnecting` does not count as running, so a second stop() during a stop sends no further
// frame.
bool isRunning(TunnelSessionStatus status) {
  return status == TunnelSessionStatus::connecting || status == TunnelSessionStatus::connected ||
         status == TunnelSessionStatus::reasserting;
}

// A connected socket descriptor, or -1. Unix-domain connects finish at once, so this never waits.
int connectUnixSocket(const QString& path) {
  const QByteArray encoded = QFile::encodeName(path);
  sockaddr_un address{};
  // The path must leave room for its terminating zero, so a length equal to the array is refused
  // too: with the 108 bytes of Linux, 107 is the longest accepted. The zero itself comes from the
  // cleared `address`.
  if (encoded.size() >= qsizetype(sizeof(address.sun_path))) return -1;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, encoded.constData(), encoded.size());
  // Non-blocking, so that a listener with a full backlog fails the connect instead of holding up
  // the event loop; close-on-exec keeps the descriptor out of programs started later.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

SocketTunnelSession::SocketTunnelSession(Settings settings, QObject* parent)
    : TunnelSession(parent), settings_(std::move(settings)) {
  if (!settings_.peerUserId) settings_.peerUserId = &ProviderFrame::peerUserId;
  // The promise must be started before attach(), which finishes it at once when there is no
  // provider to ask.
  attached_.start();
  attach();
}

void SocketTunnelSession::attach() {
  // No socket, no provider, no tunnel: stay quietly disconnected.
  const QString socketPath =
      settings_.runtimeDirectory + QLatin1Char('/') + QLatin1String(ProviderFrame::kSocketName);
  if (settings_.runtimeDirectory.isEmpty() || !QFileInfo::exists(socketPath) ||
      !ensureConnected()) {
    finishAttach();
    return;
  }
  send(ProviderFrame::encode(QJsonObject{{"type", "query"}}));
  // The answer, a lost connection and this timer all lead to finishAttach(); the first one
  // finishes the future and the others find it finished.
  QTimer::singleShot(settings_.attachAnswerDeadline, this, &SocketTunnelSession::finishAttach);
}

void SocketTunnelSession::finishAttach() {
  if (attached_.future().isFinished()) return;
  attached_.finish();
}

SocketTunnelSession::~SocketTunnelSession() {
  // Gives whoever waits for attached() a normal end; a started promise destroyed unfinished would
  // cancel its future.
  finishAttach();
  // Handlers of unanswered messages are dropped, not called: their callers may be gone too.
  for (auto& [id, pending] : pendingReplies_) delete pending.deadline;
  pendingReplies_.clear();
  if (socket_) {
    // Signals are cut before abort(), which would otherwise call dropConnection() on a session
    // being destroyed.
    socket_->disconnect(this);
    socket_->abort();
  }
}

// The profile is looked up and the frame encoded before any state changes, so a start that throws
// there leaves the status, the session id and an earlier waiting start as they were.
QCoro::Task<void> SocketTunnelSession::start(TunnelStartOptions options) {
  const std::optional<TunnelProfile> profile =
      settings_.profile ? settings_.profile() : std::nullopt;
  if (!profile) {
    throw TunnelSessionError(TunnelSessionError::Code::configurationInvalid,
                             QStringLiteral("The VPN configuration is not stored."));
  }
  QJsonObject optionsJson;
  for (auto it = options.cbegin(); it != options.cend(); ++it) optionsJson.insert(it.key(), *it);
  const QString sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  QByteArray frame;
  try {
    frame = ProviderFrame::encode(QJsonObject{{"type", "start"},
                                              {"session", sessionId},
                                              {"profile", ProviderFrame::profileToJson(*profile)},
                                              {"options", optionsJson}});
  } catch (const ProviderFrameError&) {
    throw TunnelSessionError(TunnelSessionError::Code::connectionFailed,
                             QStringLiteral("The tunnel start options are too large."));
  }
  // Outdates every start still waiting. If start A waits for the launch when start B comes, A
  // later finds itself no longer current and returns without sending or throwing, and B alone
  // sends its frame.
  starts_.advance();
  const quint64 start = starts_.current();
  bool announced = false;
  // launch_ is tested first, so a start during a launch joins it instead of connecting on its own.
  if (launch_ || !ensureConnected()) {
    // A start that finds the provider coming up waits for the same launch; the newest start is
    // the one handed over.
    const QPointer<ProviderLaunch> launch = launch_ ? launch_.data() : launchProvider();
    if (!launch) co_return;
    setStatus(TunnelSessionStatus::connecting);
    announced = true;
    const QPointer<SocketTunnelSession> self(this);
    co_await EmissionOrDestruction(launch.data(), &ProviderLaunch::finished);
    // The session may have been destroyed during the wait, so `self` is checked before any member
    // is read.
    if (!self || !starts_.isCurrent(start)) co_return;
    // A launch that succeeded has set socket_ through its own probe; without a socket there is
    // nobody to take the frame.
    if (!socket_) {
      setStatus(TunnelSessionStatus::disconnected);
      throw TunnelSessionError(TunnelSessionError::Code::connectionFailed,
                               launch && launch->failedToStart()
                                   ? QStringLiteral("The tunnel provider could not be started.")
                                   : QStringLiteral("The tunnel provider did not start in time."));
    }
  }
  // Adopted only as the frame goes out; until then, status frames are still matched against the
  // previous id.
  sessionId_ = sessionId;
  send(frame);
  if (announced) co_return;
  // Announced even when the status already was `connecting`: this start replaces the one before.
  status_ = TunnelSessionStatus::connecting;
  emit statusChanged();
}

void SocketTunnelSession::stop() {
  // Comes before abandonLaunch(), whose waiting starts resume later: being outdated, they return
  // quietly instead of throwing that the provider did not start.
  starts_.advance();
  if (launch_) {
    abandonLaunch();
    setStatus(TunnelSessionStatus::disconnected);
    return;
  }
  if (isRunning(status_) && socket_) {
    send(ProviderFrame::encode(QJsonObject{{"type", "stop"}, {"session", sessionId_}}));
    // Only an interim status: `disconnected` follows from a status frame of this session or from
    // the loss of the connection.
    setStatus(TunnelSessionStatus::disconnecting);
    return;
  }
  if (status_ == TunnelSessionStatus::disconnecting) return;
  // Nothing of ours runs, but a tunnel started before this session existed (by an earlier run of
  // the app) may: ask the provider to stop whatever it runs.
  if (ensureConnected()) send(ProviderFrame::encode(QJsonObject{{"type", "stop"}}));
}

void SocketTunnelSession::sendProviderMessage(const QByteArray& message, ReplyHandler onReply) {
  // Even a refusal is answered on a later turn of the event loop, so the handler does not run
  // inside the caller's own call. With the session as the timer's context, its destruction drops
  // the handler.
  const auto answerNoneLater = [this, &onReply] {
    QTimer::singleShot(0, this, [handler = std::move(onReply)] { handler(std::nullopt); });
  };
  if (!socket_ ||
      (status_ != TunnelSessionStatus::connected && status_ != TunnelSessionStatus::reasserting)) {
    answerNoneLater();
    return;
  }
  const qint64 id = nextMessageId_++;
  QByteArray frame;
  try {
    frame = ProviderFrame::encode(QJsonObject{{"type", "message"},
                                              {"session", sessionId_},
                                              {"id", id},
                                              {"payload", ProviderFrame::encodePayload(message)}});
  } catch (const ProviderFrameError&) {
    answerNoneLater();
    return;
  }
  auto* deadline = new QTimer(this);
  deadline->setSingleShot(true);
  // Holds the id and not the entry, so a timeout for a message already answered finds nothing in
  // the map and does nothing.
  connect(deadline, &QTimer::timeout, this, [this, id] { finishReply(id, std::nullopt); });
  pendingReplies_.emplace(id, PendingReply{std::move(onReply), deadline});
  deadline->start(settings_.replyDeadline);
  send(frame);
}

ProviderLaunch* SocketTunnelSession::launchProvider() {
  if (!settings_.launcher) return nullptr;
  const QString socketPath =
      settings_.runtimeDirectory + QLatin1Char('/') + QLatin1String(ProviderFrame::kSocketName);
  // The probe checks for the socket file and then connects, so when it succeeds socket_ is already
  // set for the starts that wait.
  auto* launch = new ProviderLaunch(
      settings_.launcher->launch(),
      [this, socketPath] { return QFileInfo::exists(socketPath) && ensureConnected(); },
      settings_.providerStartDeadline, this);
  launch_ = launch;
  // Runs before the waiting starts resume (it was connected first), so they find the launch over.
  connect(launch, &ProviderLaunch::finished, this, [this, launch] {
    // An abandoned launch is no longer the session's; nobody waits for its provider.
    if (launch_ == launch) {
      launch_ = nullptr;
      if (!launch->failedToStart() && !launch->served()) {
        qCWarning(lcSession) << "the tunnel provider did not serve its socket in time";
      }
    }
    // Deferred because this runs inside the launch's own signal, which the waiting starts are
    // still to receive.
    launch->deleteLater();
  });
  return launch;
}

void SocketTunnelSession::abandonLaunch() {
  ProviderLaunch* launch = launch_;
  // Cleared before abandon(), so the finished handler no longer takes the launch for the session's
  // own and logs no missed deadline.
  launch_ = nullptr;
  // The starts waiting for it end on a later turn of the event loop, not inside this call.
  if (launch) launch->abandon();
}

// Reuses a live connection or makes a new one. The directory is checked before connecting and the
// peer's user after it, both before any frame is written. Whenever it returns false, socket_ is
// null.
bool SocketTunnelSession::ensureConnected() {
  if (socket_ && socket_->state() == QLocalSocket::ConnectedState) return true;
  if (socket_) {
    // A socket on its way down: forget it without letting its last signals touch the new one.
    QLocalSocket* closing = socket_;
    socket_ = nullptr;
    closing->disconnect(this);
    closing->abort();
    closing->deleteLater();
  }
  // A missing directory only means that no provider runs yet.
  if (!QFileInfo::exists(settings_.runtimeDirectory)) return false;
  if (!ProviderFrame::isPrivateDirectory(settings_.runtimeDirectory, ::geteuid())) {
    qCWarning(lcSession) << "provider runtime directory not private; not used";
    return false;
  }
  const int fd = connectUnixSocket(settings_.runtimeDirectory + QLatin1Char('/') +
                                   QLatin1String(ProviderFrame::kSocketName));
  if (fd < 0) return false;
  if (!ProviderFrame::isTrustedPeer(settings_.peerUserId(fd), ::geteuid())) {
    qCWarning(lcSession) << "provider socket belongs to another user; not used";
    ::close(fd);
    return false;
  }
  auto* socket = new QLocalSocket(this);
  // Until this succeeds the descriptor belongs to this method, which must close it; afterwards the
  // socket object owns it.
  if (!socket->setSocketDescriptor(fd, QLocalSocket::ConnectedState, QIODevice::ReadWrite)) {
    ::close(fd);
    delete socket;
    return false;
  }
  // A fresh reader, so that half a frame left from the old connection is not joined to the first
  // bytes of the new one.
  reader_ = ProviderFrameReader();
  socket_ = socket;
  connect(socket, &QLocalSocket::readyRead, this, &SocketTunnelSession::readFrames);
  connect(socket, &QLocalSocket::disconnected, this, &SocketTunnelSession::dropConnection);
  return true;
}

void SocketTunnelSession::send(const QByteArray& frame) {
  if (socket_) socket_->write(frame);
}

void SocketTunnelSession::readFrames() {
  if (!socket_) return;
  try {
    reader_.append(socket_->readAll());
    while (auto frame = reader_.next()) {
      handleFrame(*frame);
      // Handling a frame runs slots and reply handlers, which may end the connection; frames still
      // buffered from it are then left alone.
      if (!socket_) return;
    }
  } catch (const ProviderFrameError& error) {
    qCWarning(lcSession) << "provider broke the frame rules:" << error.what();
    // One malformed frame costs the whole connection: pending messages are answered with none and
    // the status becomes `disconnected`.
    dropConnection();
  }
}

void SocketTunnelSession::handleFrame(const QJsonObject& frame) {
  const QString type = frame.value("type").toString();
  if (type == QLatin1String("status")) {
    // The empty id is ruled out explicitly, since a frame without a "session" also reads as empty
    // text and would match it.
    if (sessionId_.isEmpty() || frame.value("session").toString() != sessionId_) return;
    if (auto status = statusFromText(frame.value("status").toString())) setStatus(*status);
  } else if (type == QLatin1String("state")) {
    // The answer to the attach query: a tunnel of this profile started by an earlier run of the
    // app is ours to follow, unless this session has started one of its own meanwhile.
    const auto answered = qScopeGuard([this] { finishAttach(); });
    // The guard above runs on every way out, after setStatus() below, so whoever waits for
    // attached() finds the adopted status in place.
    const QString session = frame.value("session").toString();
    const std::optional<TunnelProfile> profile =
        settings_.profile ? settings_.profile() : std::nullopt;
    if (!sessionId_.isEmpty() || session.isEmpty() || !profile ||
        frame.value("profile").toString() != profile->identifier) {
      return;
    }
    const std::optional<TunnelSessionStatus> status =
        statusFromText(frame.value("status").toString());
    if (!status || !(isRunning(*status) || *status == TunnelSessionStatus::disconnecting)) return;
    // Set before the status, so a slot that calls stop() on the change already names the adopted
    // tunnel.
    sessionId_ = session;
    setStatus(*status);
  } else if (type == QLatin1String("reply")) {
    const QJsonValue id = frame.value("id");
    if (!id.isDouble()) return;
    const QJsonValue payload = frame.value("payload");
    std::optional<QByteArray> reply =
        payload.isString() ? ProviderFrame::decodePayload(payload.toString()) : std::nullopt;
    // The cap counts decoded bytes and is inclusive: by default 65,536 bytes pass, and 65,537 are
    // answered with none, as is a missing or undecodable payload.
    if (reply && reply->size() > settings_.replyCapBytes) reply.reset();
    // A fractional id converts to 0, which matches no message because ids start at 1.
    finishReply(id.toInteger(), std::move(reply));
  }
}

void SocketTunnelSession::finishReply(qint64 id, std::optional<QByteArray> reply) {
  auto found = pendingReplies_.find(id);
  if (found == pendingReplies_.end()) return;
  PendingReply pending = std::move(found->second);
  // The entry leaves the map before its handler runs, so the handler is called once at most and
  // may itself send new messages.
  pendingReplies_.erase(found);
  // Not deleted directly, because this may be running inside the timer's own timeout signal.
  pending.deadline->deleteLater();
  pending.handler(std::move(reply));
}

void SocketTunnelSession::dropConnection() {
  finishAttach();
  if (socket_) {
    QLocalSocket* socket = socket_;
    // Cleared before the handlers run, so a message sent from one of them finds no connection and
    // is answered with none.
    socket_ = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
  }
  std::map<qint64, PendingReply> pending;
  // The handlers may change pendingReplies_, so the loop walks a copy taken out of the member.
  pending.swap(pendingReplies_);
  for (auto& [id, reply] : pending) {
    reply.deadline->deleteLater();
    reply.handler(std::nullopt);
  }
  setStatus(TunnelSessionStatus::disconnected);
}

// The new value is stored before the signal, so slots read it from status(). A repeated status is
// silent, which is why start() emits the signal itself when one start replaces another.
void SocketTunnelSession::setStatus(TunnelSessionStatus status) {
  if (status == status_) return;
  status_ = status;
  emit statusChanged();
}

}  // namespace corvane
