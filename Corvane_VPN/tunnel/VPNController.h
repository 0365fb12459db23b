#pragma once

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <exception>
#include <optional>

#include "platform/TunnelProfileStore.h"
#include "platform/TunnelSession.h"
#include "routes/TunnelLatencyClient.h"
#include "support/Generation.h"
#include "tunnel/HostResolver.h"
#include "tunnel/VPNConnectionStatus.h"

namespace corvane {

class AppSession;
class DiagnosticsLog;
class MacSystemExtensionInstaller;
class RouteStore;
struct VPNConfigResponse;
struct VPNRoute;
enum class RouteSelectionMode;

// What the app's controller is built with besides its collaborators.
struct VPNControllerOptions {
  // How node host names become IPv4 addresses; the system resolver when empty.
  HostResolver::Lookup hostLookup;
  // Multiplies the pauses of the watchdog and the diagnostics refresh (tests run them faster);
  // their log lines always name the unscaled times.
  double timeScale = 1.0;
  // Told of every profile the controller observes, so that measurements through the tunnel talk
  // to the controller's current profile. Must outlive the controller when given.
  TunnelLatencyClient::Locator* latencyClients = nullptr;
};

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
  // The route selection kept in the VPN profile: the route identifier and the mode, each none when
  // the profile does not hold a readable value.
  struct SavedSelection {
    std::optional<qint64> routeID;
    std::optional<RouteSelectionMode> mode;
    bool operator==(const SavedSelection&) const = default;
  };

  // The start options of the tunnel provider: the keys the provider reads.
  static constexpr char kOptionConfigContent[] = "configContent";
  static constexpr char kOptionSelectedRouteTag[] = "selectedRouteTag";
  static constexpr char kOptionSelectedRouteName[] = "selectedRouteName";
  static constexpr char kOptionDeviceID[] = "deviceID";
  static constexpr char kOptionSessionID[] = "sessionID";
  static constexpr char kOptionNodeID[] = "nodeID";
  static constexpr char kOptionProtectedServerIP[] = "protectedServerIP";

  // The version written into every profile; a profile with any other value is replaced.
  static constexpr qint64 kProfileVersion = 2;

  // `installer`, when given, is followed for its "needs approval" notification for the life of
  // the controller. Without a profile store every profile operation finds no profile.
  explicit VPNController(const DiagnosticsLog& diagnostics,
                         MacSystemExtensionInstaller* installer = nullptr,
                         QObject* parent = nullptr);
  // The controller of the app: `profiles` keeps the VPN profile and gives its tunnel session.
  VPNController(const DiagnosticsLog& diagnostics, TunnelProfileStore& profiles,
                MacSystemExtensionInstaller* installer, VPNControllerOptions options = {},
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

  // `connect` and `disconnect` below are the tunnel's; QObject's stay available beside them.
  using QObject::connect;
  using QObject::disconnect;

  // At launch: follows the stored profile's session and shows its status, and returns the route
  // selection kept in the profile. Without a readable profile it shows disconnected and returns
  // none. Never fails.
  QCoro::Task<std::optional<SavedSelection>> loadSavedProfileState();

  // Makes the tunnel provider ready before a connection. True when it may be used now (the
  // presentation then shows the coming start); false when it is paused for the user's approval,
  // failed, or when another attempt began while it waited. Never fails.
  QCoro::Task<bool> activateSystemExtension();

  // Connects to `route` (or to the node the backend picks for it), in `mode`: asks the backend
  // for the configuration, writes the profile, starts the tunnel and follows the start with the
  // watchdog and the diagnostics refresh. Never fails: a failure shows in the published state,
  // the log and, where it applies, one of the two alerts. Callers check isBusy() first.
  QCoro::Task<void> connect(VPNRoute route, RouteSelectionMode mode, RouteStore& routeStore,
                            AppSession& appSession);

  // The user's stop. Busy until the session reports the end. Never fails.
  QCoro::Task<void> disconnect();

  // Stops the running tunnel without changing the published state (the reconnect's stop).
  QCoro::Task<void> stopCurrentTunnelForReconnect();

  // The region picker's reconnect after beginReconnectPresentation(): when the tunnel was
  // connected, stops it with its disconnect reports hidden and pauses 650 ms; then connects.
  QCoro::Task<void> reconnect(VPNRoute route, RouteSelectionMode mode, RouteStore& routeStore,
                              AppSession& appSession, bool wasConnected);

  // Profile checks, exposed for the tests of the profile rules.
  static bool isCurrentProfile(const TunnelProfile& profile);
  static std::optional<SavedSelection> savedProfileSelection(const TunnelProfile& profile);
  static ProviderConfiguration providerConfiguration(const VPNRoute& route,
                                                     RouteSelectionMode mode);

  // The failure classes that raise the two alerts.
  static bool isConcurrentLimitError(const std::exception& error);
  static bool isSetupError(const std::exception& error);

  // The watchdog's two failure texts.
  static const QString& extensionUnavailableMessage();
  static const QString& connectionTimedOutMessage();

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
  void observeExtensionApproval();

  // Profiles (VPNControllerProfile.cpp, VPNControllerProfileRoute.cpp).
  static bool belongsToProvider(const TunnelProfile& profile);
  static const ProviderConfigurationValue* providerValue(const ProviderConfiguration& configuration,
                                                         const char* key);
  QCoro::Task<std::optional<TunnelProfile>> findProfile();
  QCoro::Task<TunnelProfile> loadExistingManager();
  // The saved profile, or none after appending `failurePrefix` and the error's tag to the log.
  QCoro::Task<std::optional<TunnelProfile>> loadExistingManagerOrLog(QString failurePrefix);
  QCoro::Task<TunnelProfile> loadOrCreateManager(VPNRoute route, RouteSelectionMode mode);
  TunnelSession* sessionOf(const TunnelProfile& profile);
  // Observes the session of `profile` and hands the profile to the latency clients; returns the
  // session.
  TunnelSession* observeProfile(const TunnelProfile& profile);

  // Connect flow (VPNControllerConnect.cpp).
  QCoro::Task<TunnelStartOptions> makeTunnelOptions(VPNConfigResponse response, QString deviceID);
  void failConnect(const std::exception_ptr& error);

  // What follows a start (VPNControllerWatchdog.cpp).
  void startConnectionWatchdog(TunnelSession* session);
  void startDiagnosticsRefresh();
  std::chrono::milliseconds scaled(std::chrono::milliseconds pause) const;
  static QCoro::Task<void> runConnectionWatchdog(QPointer<VPNController> self,
                                                 QPointer<TunnelSession> session,
                                                 CancellationToken cancelled);
  static QCoro::Task<void> runDiagnosticsRefresh(QPointer<VPNController> self, quint64 attempt);

  const DiagnosticsLog& diagnostics_;
  TunnelProfileStore* profiles_ = nullptr;
  MacSystemExtensionInstaller* installer_ = nullptr;
  double timeScale_ = 1.0;
  TunnelLatencyClient::Locator* latencyClients_ = nullptr;
  HostResolver hostResolver_;
  // Raised by every user attempt (activation, connect, disconnect): work of an older attempt that
  // is still waiting ends without touching the presentation.
  Generation attempts_;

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
