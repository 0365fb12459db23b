#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <optional>

#include "platform/TunnelSession.h"
#include "support/Generation.h"
#include "tunnel/VPNConnectionStatus.h"

namespace corvane {

class DiagnosticsLog;
class MacSystemExtensionInstaller;

// The model of the tunnel, on the GUI thread. It publishes the status with its two texts, the busy
// flag, the last failure's text and the two alert requests; turns the tunnel session's status
// reports into that state; and offers the small transitions the connect button and the region
// picker use. It never throws to the screens: failures show in its state and in the diagnostics
// log, where errors appear only as describeError tags.
//
// Every published field emits its own signal and `changed()` when its value changes.
class VPNController final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
  Q_PROPERTY(QString actionText READ actionText NOTIFY actionTextChanged)
  Q_PROPERTY(
      corvane::VPNConnectionStatusMeta::VPNConnectionStatus status READ status NOTIFY statusChanged)
  Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
  // "" when there is none; hasErrorMessage tells the two apart.
  Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)
  Q_PROPERTY(bool hasErrorMessage READ hasErrorMessage NOTIFY errorMessageChanged)
  Q_PROPERTY(bool showSetupCaution READ showSetupCaution WRITE setShowSetupCaution NOTIFY
                 showSetupCautionChanged)
  Q_PROPERTY(bool showOnlineLimitAlert READ showOnlineLimitAlert WRITE setShowOnlineLimitAlert
                 NOTIFY showOnlineLimitAlertChanged)

 public:
  // `installer`, when given, is followed for its "needs approval" notification for the life of
  // the controller.
  explicit VPNController(const DiagnosticsLog& diagnostics,
                         MacSystemExtensionInstaller* installer = nullptr,
                         QObject* parent = nullptr);
  ~VPNController() override;
  Q_DISABLE_COPY_MOVE(VPNController)

  const QString& statusText() const { return statusText_; }
  const QString& actionText() const { return actionText_; }
  VPNConnectionStatus status() const { return status_; }
  bool isBusy() const { return isBusy_; }
  const std::optional<QString>& errorMessage() const { return errorMessage_; }
  QString errorMessageText() const { return errorMessage_.value_or(QString()); }
  bool hasErrorMessage() const { return errorMessage_.has_value(); }
  bool showSetupCaution() const { return showSetupCaution_; }
  bool showOnlineLimitAlert() const { return showOnlineLimitAlert_; }

  // The alerts set these back to false once shown.
  void setShowSetupCaution(bool show);
  void setShowOnlineLimitAlert(bool show);

  // Set by the region picker while it stops the running tunnel to reconnect elsewhere; while set,
  // the disconnecting and disconnected reports of that stop are not shown.
  bool suppressDisconnectStatusForReconnect() const { return suppressDisconnectForReconnect_; }
  void setSuppressDisconnectStatusForReconnect(bool suppress) {
    suppressDisconnectForReconnect_ = suppress;
  }

  // Follows `session`'s status reports from now on, replacing the previous session: each report
  // is applied on a later turn of the event loop, with the status the session has then.
  void observeStatus(TunnelSession* session);

  // Turns a status report into the published state (connected, connecting, disconnecting,
  // disconnected, or ignored while a reconnect stops the tunnel).
  void applyStatus(TunnelSessionStatus status);

  // The connect button's first step: shows the coming stop when the tunnel is connected, else the
  // coming start. Returns whether it was connected.
  bool beginTransition();

  // Shows a failed attempt as disconnected with `message` (or a generic activation text).
  void showFailure(const std::optional<QString>& message = std::nullopt);

  // Shows disconnected without touching the error text; stops the watchdog.
  void resetToDisconnected();

  // The region picker's first step: shows a start at once. Returns whether it was connected.
  bool beginReconnectPresentation();

  // The user must approve the tunnel provider: a paused activation leaves no error behind.
  void handleExtensionNeedsApproval();

 signals:
  void statusTextChanged();
  void actionTextChanged();
  void statusChanged();
  void isBusyChanged();
  void errorMessageChanged();
  void showSetupCautionChanged();
  void showOnlineLimitAlertChanged();
  // Any published field changed.
  void changed();

 private:
  void setStatusText(const QString& text);
  void setActionText(const QString& text);
  void setStatus(VPNConnectionStatus status);
  void setBusy(bool busy);
  void setErrorMessage(const std::optional<QString>& message);

  // The presentations shared by several transitions: texts and status together.
  void presentConnected();
  void presentConnecting();
  void presentDisconnecting();
  void presentDisconnected();

  // The watchdog that follows a start. Cancelling ends it at its next check; the handle may stay
  // stored (resetToDisconnected) or be dropped (the connected and disconnected outcomes).
  void cancelConnectionWatchdog();
  void cancelAndDropConnectionWatchdog();

  void applyDisconnected();

  const DiagnosticsLog& diagnostics_;

  QString statusText_;
  QString actionText_;
  VPNConnectionStatus status_ = VPNConnectionStatus::disconnected;
  bool isBusy_ = false;
  std::optional<QString> errorMessage_;
  bool showSetupCaution_ = false;
  bool showOnlineLimitAlert_ = false;

  QMetaObject::Connection statusObserver_;
  QMetaObject::Connection extensionApprovalObservation_;
  std::optional<CancellationToken> connectionWatchdog_;
  // A start is pending: set on every way into `connecting`, cleared on reaching connected or
  // disconnected.
  bool wasConnecting_ = false;
  bool suppressDisconnectForReconnect_ = false;
};

}  // namespace corvane
