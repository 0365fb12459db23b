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
  QCoro::Task<void> start(TunnelStartOptions options) override;
  void stop() override;
  void sendProviderMessage(const QByteArray& message, ReplyHandler onReply) override;

  // Sets the status and emits `statusChanged`, as the provider's report would.
  void driveStatus(TunnelSessionStatus status);
  // Sets the status without a signal, as a status read later would find it.
  void setStatusSilently(TunnelSessionStatus status) { status_ = status; }

  // The next start throws `error` (once).
  void failNextStart(TunnelSessionError error) { startFailure_ = std::move(error); }
  // The next start (once) plays a provider that first has to be started: it reports connecting
  // and waits until the test ends the wait with releaseHeldStart() or failHeldStart(). A newer
  // start or a stop drops it; its wait then ends on a later turn of the event loop.
  void holdNextStart() { holdNext_ = true; }
  bool isHoldingStart() const { return held_ != 0; }
  // The provider came up: the held start is handed over.
  void releaseHeldStart();
  // The provider did not come up: the status goes back to disconnected and the start throws.
  void failHeldStart(TunnelSessionError error);
  // While set, a start leaves the status as it is and emits nothing: no provider is running.
  void setUnreachable(bool unreachable) { unreachable_ = unreachable; }
  // While set, a stop leaves the status as it is and emits nothing.
  void setStopIgnored(bool ignored) { stopIgnored_ = ignored; }
  // Queues the answer to the next provider message; without one a message is answered with none.
  void queueReply(std::optional<QByteArray> reply, std::chrono::milliseconds delay = {}) {
    replies_.append({std::move(reply), delay});
  }

  // Every start asked for, held ones included.
  const QList<TunnelStartOptions>& starts() const { return starts_; }
  int stopCount() const { return stopCount_; }
  const QList<QByteArray>& messages() const { return messages_; }

 signals:
  // The wait of a held start is over (released, failed or dropped).
  void heldStartEnded();

 private:
  TunnelSessionStatus status_ = TunnelSessionStatus::disconnected;
  std::optional<TunnelSessionError> startFailure_;
  bool holdNext_ = false;
  // The number (in starts_, from 1) of the start being held; 0: none.
  qsizetype held_ = 0;
  std::optional<TunnelSessionError> heldFailure_;
  bool unreachable_ = false;
  bool stopIgnored_ = false;
  QList<ScriptedReply> replies_;
  QList<TunnelStartOptions> starts_;
  int stopCount_ = 0;
  QList<QByteArray> messages_;
};

}  // namespace corvane::test
