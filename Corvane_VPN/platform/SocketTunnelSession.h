#pragma once

#include <sys/types.h>

#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <optional>

#include "platform/ProviderFrameReader.h"
#include "platform/TunnelProfileStore.h"
#include "platform/TunnelSession.h"
#include "support/Generation.h"

class QLocalSocket;
class QTimer;

namespace corvane {

class ProviderLaunch;
class TunnelProviderLauncher;

// The tunnel session of one profile, spoken to the tunnel provider process over the Unix-domain
// socket in its runtime directory. Each start gets a new session id; the provider tags its status
// frames with it, and frames of any other id are ignored. When the session is created while the
// provider runs, it asks which tunnel runs: one its profile started earlier (in an earlier run of
// the app) is followed as if this session had started it. The provider must run as the same user
// in a directory only that user may enter. With a launcher, a start that finds no provider starts
// one and reports `connecting` at once; the start is handed over when the provider serves its
// socket. The process is started on a worker thread and the socket looked for on a timer, so the
// event loop runs on meanwhile.
class SocketTunnelSession final : public TunnelSession {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(SocketTunnelSession)

 public:
  using ProfileLookup = std::function<std::optional<TunnelProfile>()>;
  using PeerLookup = std::function<std::optional<uid_t>(int fd)>;

  struct Settings {
    // Where the provider's socket lives.
    QString runtimeDirectory;
    // The session's profile as stored now; none when it is not stored.
    ProfileLookup profile;
    // Who is at the other end of a connected socket; replaceable so that a test can play a
    // provider of another user.
    PeerLookup peerUserId;
    // The largest provider-message reply handed to a caller.
    qsizetype replyCapBytes = 65'536;
    // Starts the provider when a start finds none; none: the session only connects. Not owned.
    TunnelProviderLauncher* launcher = nullptr;
    // How long a start waits for a provider it started to serve its socket.
    std::chrono::milliseconds providerStartDeadline = std::chrono::seconds(3);
    // How long a provider message waits for its reply before it is answered with none.
    std::chrono::milliseconds replyDeadline = std::chrono::seconds(10);
    // How long the session waits for the provider to tell which tunnel it runs.
    std::chrono::milliseconds attachAnswerDeadline = std::chrono::seconds(1);
  };

  explicit SocketTunnelSession(Settings settings, QObject* parent = nullptr);
  ~SocketTunnelSession() override;

  TunnelSessionStatus status() const override { return status_; }
  QCoro::Task<void> start(TunnelStartOptions options) override;
  void stop() override;
  void sendProviderMessage(const QByteArray& message, ReplyHandler onReply) override;

  // Finishes once the status shows the tunnel of this profile that the provider already ran when
  // the session was created: when the provider has answered, at once when none runs, and after
  // attachAnswerDeadline at the latest.
  QFuture<void> attached() const { return attached_.future(); }

 private:
  struct PendingReply {
    ReplyHandler handler;
    QTimer* deadline = nullptr;
  };

  // Connects when the provider runs and asks it for the tunnel it runs.
  void attach();
  void finishAttach();
  bool ensureConnected();
  // Starts the provider and follows it until it serves its socket (then connected to). None
  // without a launcher.
  ProviderLaunch* launchProvider();
  // Ends the watch of a started provider, which then serves whoever connects later.
  void abandonLaunch();
  void send(const QByteArray& frame);
  void readFrames();
  void handleFrame(const QJsonObject& frame);
  void finishReply(qint64 id, std::optional<QByteArray> reply);
  void dropConnection();
  void setStatus(TunnelSessionStatus status);

  Settings settings_;
  QPointer<QLocalSocket> socket_;
  ProviderFrameReader reader_;
  QString sessionId_;
  TunnelSessionStatus status_ = TunnelSessionStatus::disconnected;
  std::map<qint64, PendingReply> pendingReplies_;
  qint64 nextMessageId_ = 1;
  // The provider being started, while its socket is looked for; every start waiting for it
  // awaits its end.
  QPointer<ProviderLaunch> launch_;
  // Raised by every start and stop: a start waiting for the provider hands itself over only when
  // no newer call came meanwhile.
  Generation starts_;
  QPromise<void> attached_;
};

}  // namespace corvane
