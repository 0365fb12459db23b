#include "FakeTunnelSession.h"

#include <QPointer>
#include <QTimer>

namespace corvane::test {

void FakeTunnelSession::start(const TunnelStartOptions& options) {
  starts_.append(options);
  if (startFailure_) {
    TunnelSessionError error = std::move(*startFailure_);
    startFailure_.reset();
    throw error;
  }
  if (unreachable_) return;
  driveStatus(TunnelSessionStatus::connecting);
}

void FakeTunnelSession::stop() {
  ++stopCount_;
  if (stopIgnored_) return;
  if (status_ == TunnelSessionStatus::connecting || status_ == TunnelSessionStatus::connected ||
      status_ == TunnelSessionStatus::reasserting) {
    driveStatus(TunnelSessionStatus::disconnecting);
  }
}

void FakeTunnelSession::sendProviderMessage(const QByteArray& message, ReplyHandler onReply) {
  messages_.append(message);
  ScriptedReply scripted = replies_.isEmpty() ? ScriptedReply{} : replies_.takeFirst();
  QTimer::singleShot(
      scripted.delay, this,
      [handler = std::move(onReply), reply = std::move(scripted.reply)] { handler(reply); });
}

void FakeTunnelSession::driveStatus(TunnelSessionStatus status) {
  status_ = status;
  emit statusChanged();
}

}  // namespace corvane::test
