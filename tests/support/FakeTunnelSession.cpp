/*
 * Plays a tunnel provider whose status changes and replies follow the test's script. A held start
 * parks its coroutine until heldStartEnded is emitted; held_ names the start that still counts, so
 * a coroutine that wakes can tell that it was dropped.
 */
#include "FakeTunnelSession.h"

#include <QPointer>
#include <QTimer>

#include "support/EmissionOrDestruction.h"

namespace corvane::test {

QCoro::Task<void> FakeTunnelSession::start(TunnelStartOptions options) {
  starts_.append(std::move(options));
  const qsizetype number = starts_.size();
  if (held_ != 0) {
    // A newer start drops the held one.
    held_ = 0;
    QTimer::singleShot(0, this, &FakeTunnelSession::heldStartEnded);
  }
  // Thrown before any status change. A pending hold is not used up and applies to the next start.
  if (startFailure_) {
    TunnelSessionError error = std::move(*startFailure_);
    startFailure_.reset();
    throw error;
  }
  if (unreachable_) co_return;
  if (!holdNext_) {
    driveStatus(TunnelSessionStatus::connecting);
    co_return;
  }
  holdNext_ = false;
  held_ = number;
  if (status_ != TunnelSessionStatus::connecting) driveStatus(TunnelSessionStatus::connecting);
  const QPointer<FakeTunnelSession> self(this);
  co_await EmissionOrDestruction(this, &FakeTunnelSession::heldStartEnded);
  // `self` is checked first, because no member may be read once the session is gone. If start 1
  // was held and stop() set held_ to 0, then 0 differs from 1 and the start ends without an error.
  if (!self || held_ != number) co_return;
  held_ = 0;
  if (heldFailure_) {
    TunnelSessionError error = std::move(*heldFailure_);
    heldFailure_.reset();
    driveStatus(TunnelSessionStatus::disconnected);
    throw error;
  }
}

void FakeTunnelSession::releaseHeldStart() { emit heldStartEnded(); }

void FakeTunnelSession::failHeldStart(TunnelSessionError error) {
  heldFailure_ = std::move(error);
  emit heldStartEnded();
}

void FakeTunnelSession::stop() {
  ++stopCount_;
  if (stopIgnored_) return;
  if (held_ != 0) {
    held_ = 0;
    QTimer::singleShot(0, this, &FakeTunnelSession::heldStartEnded);
    driveStatus(TunnelSessionStatus::disconnected);
    return;
  }
  // Goes no further than disconnecting; the test drives the final disconnected status itself.
  if (status_ == TunnelSessionStatus::connecting || status_ == TunnelSessionStatus::connected ||
      status_ == TunnelSessionStatus::reasserting) {
    driveStatus(TunnelSessionStatus::disconnecting);
  }
}

void FakeTunnelSession::sendProviderMessage(const QByteArray& message, ReplyHandler onReply) {
  messages_.append(message);
  ScriptedReply scripted = replies_.isEmpty() ? ScriptedReply{} : replies_.takeFirst();
  // Even a zero delay passes through the event loop, so the handler runs after this call returns.
  QTimer::singleShot(
      scripted.delay, this,
      [handler = std::move(onReply), reply = std::move(scripted.reply)] { handler(reply); });
}

void FakeTunnelSession::driveStatus(TunnelSessionStatus status) {
  status_ = status;
  emit statusChanged();
}

}  // namespace corvane::test
