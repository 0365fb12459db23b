// VPNController: what follows a start (the watchdog and the diagnostics refresh) and the two
// ways of stopping a tunnel.

#include <array>
#include <cmath>

#include "support/Detach.h"
#include "support/SleepWhileAlive.h"
#include "tunnel/DiagnosticsLog.h"
#include "tunnel/VPNController.h"
#include "tunnel/VPNError.h"

namespace corvane {

namespace {

using namespace std::chrono_literals;

// The watchdog polls every half second; its 24th poll, 12 s after the start, is its last.
constexpr auto kWatchdogInterval = 500ms;
constexpr int kWatchdogPolls = 24;

// The pauses of the diagnostics refresh; their running sums are 1.5, 4, 7, 13 and 20 s.
constexpr std::array<std::chrono::milliseconds, 5> kDiagnosticsRefreshDelays{1500ms, 2500ms, 3000ms,
                                                                             6000ms, 7000ms};

constexpr int kRecentDiagnosticLineCount = 8;

// Meant for the two statuses the watchdog treats as a failed start; any status other than invalid
// comes out as "disconnected".
QString statusName(TunnelSessionStatus status) {
  return status == TunnelSessionStatus::invalid ? QStringLiteral("invalid")
                                                : QStringLiteral("disconnected");
}

}  // namespace

const QString& VPNController::extensionUnavailableMessage() {
  static const QString message = QStringLiteral(
      "VPN extension is unavailable. Enable CorvaneMacSystemExtension in System Settings "
      "\u2192 General \u2192 Login Items & Extensions \u2192 Network Extensions, then try again.");
  return message;
}

const QString& VPNController::connectionTimedOutMessage() {
  static const QString message = QStringLiteral(
      "VPN connection timed out. Check that CorvaneMacSystemExtension is enabled, then choose "
      "another region and try again.");
  return message;
}

// Rounds to the nearest millisecond: with a timeScale_ of 0.25 the 500 ms poll interval becomes
// 125 ms. A product below half a millisecond becomes zero.
std::chrono::milliseconds VPNController::scaled(std::chrono::milliseconds pause) const {
  return std::chrono::milliseconds(std::llround(static_cast<double>(pause.count()) * timeScale_));
}

// The previous watchdog is cancelled before its token is replaced; afterwards the controller would
// hold no token to cancel it with, and two watchdogs could report on one start.
void VPNController::startConnectionWatchdog(TunnelSession* session) {
  cancelConnectionWatchdog();
  CancellationToken token;
  connectionWatchdog_ = token;
  detach(runConnectionWatchdog(QPointer<VPNController>(this), QPointer<TunnelSession>(session),
                               token));
}

// Works through `self` instead of `this`, because the controller and the session can both be
// destroyed while it sleeps. With one sleep before the loop, poll n comes n intervals after the
// start: at scale 1, poll 2 after 1 s.
QCoro::Task<void> VPNController::runConnectionWatchdog(QPointer<VPNController> self,
                                                       QPointer<TunnelSession> session,
                                                       CancellationToken cancelled) {
  if (!self || !session) co_return;
  const auto interval = self->scaled(kWatchdogInterval);
  co_await sleepWhileAlive(self.data(), interval);
  for (int poll = 1; poll <= kWatchdogPolls; ++poll) {
    // Has to follow each sleep: only here is it known that the watchdog is still wanted and both
    // pointers are alive.
    if (cancelled.isCancelled() || !self || !session) co_return;
    const TunnelSessionStatus status = session->status();
    switch (status) {
      case TunnelSessionStatus::connected:
        self->applyStatus(TunnelSessionStatus::connected);
        co_return;
      case TunnelSessionStatus::invalid:
      // A `break` in this switch leads to the sleep below and the next poll. From the second poll
      // on, a session that is down counts as a failed start.
      case TunnelSessionStatus::disconnected:
        // The first poll may come before the provider has taken the start.
        if (poll == 1) break;
        self->diagnostics_.appendDiagnostic(QStringLiteral("app: connection watchdog detected ") +
                                            statusName(status));
        self->showFailure(extensionUnavailableMessage());
        co_return;
      case TunnelSessionStatus::connecting:
      case TunnelSessionStatus::reasserting:
      case TunnelSessionStatus::disconnecting:
        // Polls 1 to 23 keep waiting while the session is in transition; poll 24 gives up.
        if (poll < kWatchdogPolls) break;
        self->diagnostics_.appendDiagnostic(
            QStringLiteral("app: connection watchdog timed out after 12s"));
        // Without the stop the session could still connect after the user has been told that it
        // timed out.
        session->stop();
        self->showFailure(connectionTimedOutMessage());
        co_return;
    }
    co_await sleepWhileAlive(self.data(), interval);
  }
}

void VPNController::startDiagnosticsRefresh() {
  detach(runDiagnosticsRefresh(QPointer<VPNController>(this), attempts_.current()));
}

QCoro::Task<void> VPNController::runDiagnosticsRefresh(QPointer<VPNController> self,
                                                       quint64 attempt) {
  if (!self) co_return;
  const double scale = self->timeScale_;
  std::chrono::milliseconds elapsed{0};
  for (const auto delay : kDiagnosticsRefreshDelays) {
    co_await sleepWhileAlive(
        self.data(),
        std::chrono::milliseconds(std::llround(static_cast<double>(delay.count()) * scale)));
    // Sums the unscaled pauses, so the log shows nominal times whatever timeScale_ is. The cast to
    // seconds cuts fractions off: the first refresh, at 1.5 s, is logged as 1s and the next as 4s.
    elapsed += delay;
    // The refresh belongs to its attempt: after a disconnect or a newer attempt its lines would
    // describe the wrong tunnel and its error text would outlive the user's stop.
    if (!self || !self->attempts_.isCurrent(attempt)) co_return;
    // Skips this round but keeps the loop going, so a tunnel that drops before a later round is
    // still reported.
    if (self->status_ == VPNConnectionStatus::connected) continue;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    self->diagnostics_.appendDiagnostic(
        QStringLiteral("app: diagnostics refresh at %1s").arg(seconds));
    if (auto lines = self->diagnostics_.recentDiagnosticLines(kRecentDiagnosticLineCount)) {
      self->setErrorMessage(*lines);
    }
  }
}

// Everything up to the co_await runs before the profile is loaded, so the display shows the stop
// at once.
QCoro::Task<void> VPNController::disconnect() {
  // Makes the running diagnostics refresh end at its next wake-up, before it can set an error text
  // again.
  attempts_.advance();
  // A watchdog left running would take the disconnected status that follows for a failed start and
  // show its failure message.
  cancelAndDropConnectionWatchdog();
  setBusy(true);
  setErrorMessage(std::nullopt);
  presentDisconnecting();
  wasConnecting_ = false;
  diagnostics_.appendDiagnostic(QStringLiteral("app: disconnect tapped"));

  QPointer<VPNController> self(this);
  const std::optional<TunnelProfile> profile =
      co_await loadExistingManagerOrLog(QStringLiteral("app: disconnect failed error="));
  if (!self) co_return;
  if (!profile) {
    presentDisconnected();
    setBusy(false);
    co_return;
  }
  TunnelSession* session = observeProfile(*profile);
  session->stop();
  applyStatus(session->status());
}

QCoro::Task<std::optional<TunnelProfile>> VPNController::loadExistingManagerOrLog(
    QString failurePrefix) {
  QPointer<VPNController> self(this);
  std::exception_ptr failure;
  try {
    // The co_await has to be inside the try block; returning the task unawaited would let its
    // exception pass this handler.
    co_return co_await loadExistingManager();
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  // The failure is carried out of the handler and rethrown below only once the controller is known
  // to be alive, since diagnostics_ is its member.
  if (!self) co_return std::nullopt;
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    diagnostics_.appendDiagnostic(failurePrefix + describeError(error));
  }
  co_return std::nullopt;
}

// Unlike disconnect, this leaves the attempt number, the watchdog and the busy state alone, so the
// reconnect under way stays current. A failed load is logged and the task ends normally. It asks
// the session to stop but does not wait until it is down.
QCoro::Task<void> VPNController::stopCurrentTunnelForReconnect() {
  QPointer<VPNController> self(this);
  const std::optional<TunnelProfile> profile = co_await loadExistingManagerOrLog(
      QStringLiteral("app: stop current tunnel for reconnect failed error="));
  if (!self || !profile) co_return;
  TunnelSession* session = observeProfile(*profile);
  diagnostics_.appendDiagnostic(QStringLiteral("app: stopping current tunnel for reconnect"));
  session->stop();
}

}  // namespace corvane
