#pragma once

#include <QByteArray>
#include <QList>
#include <chrono>
#include <optional>

#include "platform/TunnelSession.h"

namespace corvane::test {

// A tunnel session that records what it was asked and lets a test play the provider.
class FakeTunnelSession final : public TunnelSession {
  Q_OBJECT

 public:
  struct ScriptedReply {
    std::optional<QByteArray> reply;
    std::chrono::milliseconds delay{0};
  };

  using TunnelSession::TunnelSession;

  TunnelSessionStatus status() const override { return status_; }
  void start(const TunnelStartOptions& options) override;
  void stop() override;
  void sendProviderMessage(const QByteArray& message, ReplyHandler onReply) override;

  // Sets the status and emits `statusChanged`, as the provider's report would.
  void driveStatus(TunnelSessionStatus status);
  // Sets the status without a signal, as a status read later would find it.
  void setStatusSilently(TunnelSessionStatus status) { status_ = status; }

  // The next start throws `error` (once).
  void failNextStart(TunnelSessionError error) { startFailure_ = std::move(error); }
  // While set, a start leaves the status as it is and emits nothing: no provider is running.
  void setUnreachable(bool unreachable) { unreachable_ = unreachable; }
  // While set, a stop leaves the status as it is and emits nothing.
  void setStopIgnored(bool ignored) { stopIgnored_ = ignored; }
  // Queues the answer to the next provider message; without one a message is answered with none.
  void queueReply(std::optional<QByteArray> reply, std::chrono::milliseconds delay = {}) {
    replies_.append({std::move(reply), delay});
  }

  const QList<TunnelStartOptions>& starts() const { return starts_; }
  int stopCount() const { return stopCount_; }
  const QList<QByteArray>& messages() const { return messages_; }

 private:
  TunnelSessionStatus status_ = TunnelSessionStatus::disconnected;
  std::optional<TunnelSessionError> startFailure_;
  bool unreachable_ = false;
  bool stopIgnored_ = false;
  QList<ScriptedReply> replies_;
  QList<TunnelStartOptions> starts_;
  int stopCount_ = 0;
  QList<QByteArray> messages_;
};

}  // namespace corvane::test
