#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "support/AppError.h"

namespace corvane {

// The status of a tunnel session, numbered like a system VPN connection's status.
enum class TunnelSessionStatus {
  invalid = 0,        // the session's profile is unknown to the provider
  disconnected = 1,   // no tunnel
  connecting = 2,     // a start is under way
  connected = 3,      // the tunnel is up
  reasserting = 4,    // the tunnel is coming back after a network change
  disconnecting = 5,  // a stop is under way
};

// The options a tunnel is started with: text keys, text values.
using TunnelStartOptions = QMap<QString, QString>;

// A start the session refused: the profile is no longer stored, or the options cannot be sent.
// Carries a domain and a code like a system VPN framework's errors, so callers classify it alike.
class TunnelSessionError final : public AppError {
 public:
  enum class Code {
    configurationInvalid = 1,  // the session's profile is not stored (any more)
    connectionFailed = 3,      // the start could not be handed to the provider
  };

  // The domain every session failure carries.
  static constexpr const char* kDomain = "NEVPNErrorDomain";

  TunnelSessionError(Code code, QString description)
      : AppError(std::move(description)), code_(code) {}

  QString domain() const { return QString::fromLatin1(kDomain); }
  Code code() const { return code_; }
  int numericCode() const { return static_cast<int>(code_); }

 private:
  Code code_;
};

// The tunnel of one VPN profile, as the provider runs it. Lives on the GUI thread: every call,
// signal and completion happens there.
class TunnelSession : public QObject {
  Q_OBJECT

 public:
  using ReplyHandler = std::function<void(std::optional<QByteArray>)>;

  using QObject::QObject;
  ~TunnelSession() override = default;

  // The status now. `disconnected` until a start is under way.
  virtual TunnelSessionStatus status() const = 0;

  // Starts the tunnel of the stored profile with `options`. When the provider takes the start at
  // once, the status is `connecting` before this returns and `statusChanged` has been emitted,
  // and the task has finished. When the provider first has to be started, the status is
  // `connecting` (with a signal) before this returns as well, and the task finishes once the start
  // has been handed to the provider; when the provider does not come up, the status goes back to
  // `disconnected` (with a signal) and the task throws TunnelSessionError. When no provider can be
  // reached (and none can be started) the status stays `disconnected`, no signal is emitted and
  // the task finishes: the caller finds out only by reading the status. Throws TunnelSessionError
  // when the profile is not stored or the start cannot be sent at all. A start while a tunnel runs
  // replaces that tunnel; status reports of the older start are ignored from then on. A newer
  // start or a stop while the provider is being started supersedes this start: its task finishes
  // without handing it over and leaves the status to the newer call. The task also finishes when
  // the session is destroyed meanwhile. Every call and completion happens on the GUI thread.
  virtual QCoro::Task<void> start(TunnelStartOptions options) = 0;

  // Asks the provider to stop the tunnel. The status becomes `disconnecting` (with a signal) when
  // a tunnel was running and stays so until the provider reports `disconnected`. A start still
  // waiting for the provider to come up is dropped instead: nothing reached the provider, so the
  // status becomes `disconnected` at once (with a signal). Never throws.
  virtual void stop() = 0;

  // Sends `message` to the provider. `onReply` runs exactly once, never from inside this call:
  // with the reply bytes, or with none when the tunnel is not up, the send fails, the connection
  // drops, the reply is larger than the session accepts or the session's own long deadline passes.
  // A caller with a shorter deadline gives up by ignoring the later call.
  virtual void sendProviderMessage(const QByteArray& message, ReplyHandler onReply) = 0;

 signals:
  // The status changed; read `status()` for the new value. Emitted on the GUI thread.
  void statusChanged();
};

}  // namespace corvane
