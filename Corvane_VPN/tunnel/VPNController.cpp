/*
 * Turns the tunnel session's reports, and the steps the buttons take, into one published state. A
 * report travels from the session's signal through a queued call to applyStatus, which picks a
 * presentation and ends in setters that signal only real changes. The flag wasConnecting_ links
 * the paths: it decides whether a later disconnected report is a failed start, which gets an error
 * text, or an ordinary stop. The entry points therefore update it together with the presentation.
 */
#include "tunnel/VPNController.h"

#include <QPointer>

#include "l10n/Localization.h"
#include "tunnel/DiagnosticsLog.h"
#include "tunnel/MacSystemExtensionInstaller.h"

namespace corvane {

namespace {

// Lines kept as the error text of a tunnel that stopped before it came up.
constexpr int kRecentDiagnosticLineCount = 8;

constexpr auto kStoppedBeforeConnectingText =
    "VPN tunnel stopped before connecting. No diagnostics were written.";
constexpr auto kActivationFailedText = "Unable to activate this device. Please try again.";

}  // namespace

// profiles_ stays null here. The initial texts equal those of presentDisconnected.
VPNController::VPNController(const DiagnosticsLog& diagnostics,
                             MacSystemExtensionInstaller* installer, QObject* parent)
    : QObject(parent),
      diagnostics_(diagnostics),
      installer_(installer),
      hostResolver_(diagnostics),
      statusText_(localized(QStringLiteral("Disconnected"))),
      actionText_(localized(QStringLiteral("Tap to Link World"))) {
  observeExtensionApproval();
}

void VPNController::observeExtensionApproval() {
  if (!installer_) return;
  extensionApprovalObservation_ = connect(installer_, &MacSystemExtensionInstaller::needsApproval,
                                          this, &VPNController::handleExtensionNeedsApproval);
}

// The log, store and installer are kept by reference or pointer, not owned, so they must outlive
// the controller.
VPNController::VPNController(const DiagnosticsLog& diagnostics, TunnelProfileStore& profiles,
                             MacSystemExtensionInstaller* installer, VPNControllerOptions options,
                             QObject* parent)
    : QObject(parent),
      diagnostics_(diagnostics),
      profiles_(&profiles),
      installer_(installer),
      timeScale_(options.timeScale),
      latencyClients_(options.latencyClients),
      hostResolver_(diagnostics, std::move(options.hostLookup)),
      statusText_(localized(QStringLiteral("Disconnected"))),
      actionText_(localized(QStringLiteral("Tap to Link World"))) {
  observeExtensionApproval();
}

VPNController::~VPNController() {
  cancelConnectionWatchdog();
  // The members are destroyed before QObject drops its connections, so both are cut here, while a
  // handler could still use them.
  disconnect(extensionApprovalObservation_);
  disconnect(statusObserver_);
}

// A request that is still true is not announced again; it must go back to false before the next
// failure can raise it.
void VPNController::setShowSetupCaution(bool show) {
  if (showSetupCaution_ == show) return;
  showSetupCaution_ = show;
  emit showSetupCautionChanged();
  emit changed();
}

void VPNController::setShowOnlineLimitAlert(bool show) {
  if (showOnlineLimitAlert_ == show) return;
  showOnlineLimitAlert_ = show;
  emit showOnlineLimitAlertChanged();
  emit changed();
}

void VPNController::observeStatus(TunnelSession* session) {
  disconnect(statusObserver_);
  statusObserver_ = {};
  if (!session) return;
  QPointer<TunnelSession> observed(session);
  statusObserver_ = connect(session, &TunnelSession::statusChanged, this, [this, observed] {
    // The status is read on delivery, not when signalled. If disconnecting and disconnected arrive
    // before the loop turns, both calls apply disconnected; the second finds wasConnecting_
    // cleared and equal values, so it signals nothing.
    QMetaObject::invokeMethod(
        this,
        [this, observed] {
          if (observed) applyStatus(observed->status());
        },
        Qt::QueuedConnection);
  });
}

void VPNController::applyStatus(TunnelSessionStatus status) {
  switch (status) {
    case TunnelSessionStatus::connected:
      cancelAndDropConnectionWatchdog();
      presentConnected();
      setBusy(false);
      setErrorMessage(std::nullopt);
      wasConnecting_ = false;
      return;
    // Reasserting also marks a pending start, so a tunnel lost while it reasserts ends with an
    // error text. The busy flag is left as it is.
    case TunnelSessionStatus::connecting:
    case TunnelSessionStatus::reasserting:
      presentConnecting();
      wasConnecting_ = true;
      return;
    case TunnelSessionStatus::disconnecting:
      // Returning here keeps "Connecting" on screen and leaves the busy flag, the watchdog and
      // wasConnecting_ untouched.
      if (suppressDisconnectForReconnect_) {
        diagnostics_.appendDiagnostic(
            QStringLiteral("app: suppressing disconnecting during reconnect"));
        return;
      }
      presentDisconnecting();
      return;
    case TunnelSessionStatus::disconnected:
      if (suppressDisconnectForReconnect_) {
        diagnostics_.appendDiagnostic(
            QStringLiteral("app: suppressing disconnected during reconnect"));
        return;
      }
      applyDisconnected();
      return;
    // Invalid is applied even while a reconnect hides the other disconnect reports.
    case TunnelSessionStatus::invalid:
      break;
  }
  // Invalid, and any value the session type does not name.
  applyDisconnected();
}

void VPNController::applyDisconnected() {
  cancelAndDropConnectionWatchdog();
  presentDisconnected();
  setBusy(false);
  // Without a pending start the error text is left alone, so a message already set by showFailure
  // or failConnect survives the session's late report.
  if (wasConnecting_) {
    diagnostics_.appendDiagnostic(
        QStringLiteral("app: status changed to disconnected before connected"));
    setErrorMessage(diagnostics_.recentDiagnosticLines(kRecentDiagnosticLineCount)
                        .value_or(QLatin1String(kStoppedBeforeConnectingText)));
  }
  wasConnecting_ = false;
}

bool VPNController::beginTransition() {
  // Read first, because the presentations below overwrite status_.
  const bool wasConnected = status_ == VPNConnectionStatus::connected;
  setErrorMessage(std::nullopt);
  setBusy(true);
  if (wasConnected) {
    presentDisconnecting();
    // The user asked for this stop, so its disconnected report must not count as a failed start.
    wasConnecting_ = false;
  } else {
    presentConnecting();
    wasConnecting_ = true;
  }
  return wasConnected;
}

void VPNController::showFailure(const std::optional<QString>& message) {
  presentDisconnected();
  setBusy(false);
  wasConnecting_ = false;
  setErrorMessage(message.value_or(QLatin1String(kActivationFailedText)));
}

void VPNController::resetToDisconnected() {
  cancelConnectionWatchdog();
  presentDisconnected();
  setBusy(false);
  wasConnecting_ = false;
}

// Unlike beginTransition, this shows a start even from connected; the result tells reconnect
// whether a tunnel must be stopped first.
bool VPNController::beginReconnectPresentation() {
  const bool wasConnected = status_ == VPNConnectionStatus::connected;
  setErrorMessage(std::nullopt);
  setBusy(true);
  presentConnecting();
  wasConnecting_ = true;
  return wasConnected;
}

void VPNController::handleExtensionNeedsApproval() {
  resetToDisconnected();
  setErrorMessage(std::nullopt);
}

// The texts change before the status, so a statusChanged handler finds matching texts, while a
// changed() handler can run in between and still see the old status.
void VPNController::presentConnected() {
  setStatusText(localized(QStringLiteral("Connected")));
  setActionText(localized(QStringLiteral("Tap to disconnect")));
  setStatus(VPNConnectionStatus::connected);
}

void VPNController::presentConnecting() {
  setStatusText(localized(QStringLiteral("Connecting")));
  setActionText(localized(QStringLiteral("Starting")));
  setStatus(VPNConnectionStatus::connecting);
}

void VPNController::presentDisconnecting() {
  setStatusText(localized(QStringLiteral("Disconnecting")));
  setActionText(localized(QStringLiteral("Stopping")));
  setStatus(VPNConnectionStatus::disconnecting);
}

void VPNController::presentDisconnected() {
  setStatusText(localized(QStringLiteral("Disconnected")));
  setActionText(localized(QStringLiteral("Tap to Link World")));
  setStatus(VPNConnectionStatus::disconnected);
}

void VPNController::cancelConnectionWatchdog() {
  if (connectionWatchdog_) connectionWatchdog_->cancel();
}

void VPNController::cancelAndDropConnectionWatchdog() {
  cancelConnectionWatchdog();
  connectionWatchdog_.reset();
}

// The field is stored before the signals, so handlers read the new value. Going from disconnected
// to connecting emits changed() three times: two texts and the status.
void VPNController::setStatusText(const QString& text) {
  if (statusText_ == text) return;
  statusText_ = text;
  emit statusTextChanged();
  emit changed();
}

void VPNController::setActionText(const QString& text) {
  if (actionText_ == text) return;
  actionText_ = text;
  emit actionTextChanged();
  emit changed();
}

void VPNController::setStatus(VPNConnectionStatus status) {
  if (status_ == status) return;
  status_ = status;
  emit statusChanged();
  emit changed();
}

void VPNController::setBusy(bool busy) {
  if (isBusy_ == busy) return;
  isBusy_ = busy;
  emit isBusyChanged();
  emit changed();
}

// None and an empty text compare as different: moving between them signals, since hasErrorMessage
// flips although errorMessageText stays "".
void VPNController::setErrorMessage(const std::optional<QString>& message) {
  if (errorMessage_ == message) return;
  errorMessage_ = message;
  emit errorMessageChanged();
  emit changed();
}

}  // namespace corvane
