#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

#include "app/MacAppUpdateRelease.h"
#include "tunnel/VPNConnectionStatus.h"
#include "ui/home/AppTab.h"

namespace corvane {

class AppSession;
class DiagnosticsLog;
class MacAppUpdateManager;
class Preferences;
class RouteStore;
class ScenePhase;
class UrlOpener;
class VPNController;

// The root view's state and work: which of the update prompt, the settings screen and the tabs
// is shown; the data-collection consent and the tab guard behind it; the start-up work, the
// periodic refresh and the reactions to the scene becoming active, to sign-out and to the tunnel
// returning to disconnected; the update prompt's conditions and answers; the two alerts raised
// by the tunnel controller.
//
// Lives on the GUI thread as long as the root view. Work started by a handler runs to its end
// even when this object goes away; it touches this object only while it lives.
class ContentViewModel final : public QObject {
  Q_OBJECT
  // "home", "subscription", "referral" or "me". Writing a tab applies the consent guard.
  Q_PROPERTY(
      QString selectedTab READ selectedTabName WRITE selectTabNamed NOTIFY selectedTabChanged)
  Q_PROPERTY(bool showSettings READ showSettings WRITE setShowSettings NOTIFY showSettingsChanged)
  Q_PROPERTY(bool showVPNDataConsent READ showVPNDataConsent NOTIFY showVPNDataConsentChanged)
  Q_PROPERTY(bool hasPresentedAppUpdate READ hasPresentedAppUpdate NOTIFY presentedAppUpdateChanged)
  Q_PROPERTY(bool hasAcceptedVPNDataConsent READ hasAcceptedVPNDataConsent NOTIFY
                 hasAcceptedVPNDataConsentChanged)
  // The controller's alert flags; writing false dismisses the alert.
  Q_PROPERTY(bool showSetupCaution READ showSetupCaution WRITE setShowSetupCaution NOTIFY
                 showSetupCautionChanged)
  Q_PROPERTY(bool showOnlineLimitAlert READ showOnlineLimitAlert WRITE setShowOnlineLimitAlert
                 NOTIFY showOnlineLimitAlertChanged)

 public:
  using Action = std::function<QCoro::Task<void>()>;

  // What the root view works on. Every reference must outlive this object.
  struct Models {
    VPNController& vpn;
    RouteStore& routeStore;
    AppSession& appSession;
    MacAppUpdateManager& appUpdate;
    const DiagnosticsLog& diagnostics;
    Preferences& preferences;
    UrlOpener& urlOpener;
    ScenePhase& scenePhase;
    // The maker's web host: the privacy page lives under it.
    QUrl webOrigin;
  };

  // The shared state's operations: the activation (which itself refuses to run without consent
  // or twice at once), the connect button's toggle and the tunnel's stop. Each never fails.
  struct Actions {
    Action activateIfNeeded;
    Action toggleConnection;
    Action disconnect;
  };

  static constexpr char kConsentKey[] = "Corvane.vpnDataConsentAccepted.v1";
  static constexpr char kPrivacySchemaVersionKey[] = "diagnosticsPrivacySchemaVersion";
  static constexpr qint64 kCurrentPrivacySchemaVersion = 2;
  static constexpr std::chrono::milliseconds kRefreshInterval = std::chrono::seconds(30);

  ContentViewModel(Models models, Actions actions, QObject* parent = nullptr);
  ~ContentViewModel() override;
  Q_DISABLE_COPY_MOVE(ContentViewModel)

  AppTab selectedTab() const { return selectedTab_; }
  QString selectedTabName() const { return appTabName(selectedTab_); }
  bool showSettings() const { return showSettings_; }
  bool showVPNDataConsent() const { return showVPNDataConsent_; }
  const std::optional<MacAppUpdateRelease>& presentedAppUpdate() const {
    return presentedAppUpdate_;
  }
  bool hasPresentedAppUpdate() const { return presentedAppUpdate_.has_value(); }
  bool hasAcceptedVPNDataConsent() const { return hasAcceptedVPNDataConsent_; }
  bool showSetupCaution() const;
  bool showOnlineLimitAlert() const;
  void setShowSetupCaution(bool show);
  void setShowOnlineLimitAlert(bool show);

  // The tab bar's click: keeps the tab when consent is given or it is Home; otherwise returns to
  // Home and opens the consent sheet.
  void selectTab(AppTab tab);
  void selectTabNamed(const QString& name);
  void setShowSettings(bool show);

  // The host calls this when the root view comes on screen: the start-up work (privacy
  // migration, then with consent the activation and update check), the consent sheet when
  // consent is missing, and the refresh loop while consent is given. Safe to call again on
  // later showings.
  Q_INVOKABLE void rootViewShown();
  // The appear handler at a later showing of the root view: the consent sheet opens again while
  // consent is missing (after a "Decline", for instance).
  Q_INVOKABLE void rootViewAppeared();

  // Brings the stored diagnostics log to the current privacy rules: a stored version of 1 or
  // less (or none) deletes the log and stores the current version.
  void migrateDiagnosticsPrivacy();

  // Shows the available release when nothing holds it back.
  void presentAppUpdateIfPossible();

  // The consent sheet's two answers.
  Q_INVOKABLE void acceptVPNDataConsent();
  Q_INVOKABLE void declineVPNDataConsent();
  // Opens the privacy page in the browser; the sheet stays.
  Q_INVOKABLE void openPrivacyPolicy();
  QUrl privacyPolicyURL() const;

  // The update prompt's answers: both dismiss the presented release; the update also opens the
  // download page first.
  Q_INVOKABLE void updateApp();
  Q_INVOKABLE void dismissAppUpdate();

  // The settings button and the settings screen's close.
  Q_INVOKABLE void openSettings() { setShowSettings(true); }
  Q_INVOKABLE void closeSettings() { setShowSettings(false); }

  // The home screen's hooks.
  Q_INVOKABLE void requestVPNDataConsent() { setShowVPNDataConsent(true); }
  QCoro::Task<void> toggleVPN();
  Q_INVOKABLE void upgradeTapped() { selectTab(AppTab::subscription); }

  // The refresh loop: a tick every `interval` after the previous one ends, while consent is
  // given and the root view has been shown.
  bool isRefreshLoopRunning() const { return refreshLoopRunning_; }
  void setRefreshInterval(std::chrono::milliseconds interval);
  // One tick: bootstrap and pro access when the scene is active, an account is held and no
  // account operation runs.
  QCoro::Task<void> refreshTick();

  // The work the handlers start; each can be awaited by tests.
  QCoro::Task<void> startUp();
  QCoro::Task<void> activateAfterConsent();
  QCoro::Task<void> refreshOnBecomingActive();
  QCoro::Task<void> refreshOnDisconnected();

 signals:
  void selectedTabChanged();
  void showSettingsChanged();
  void showVPNDataConsentChanged();
  void presentedAppUpdateChanged();
  void hasAcceptedVPNDataConsentChanged();
  void showSetupCautionChanged();
  void showOnlineLimitAlertChanged();

 private:
  void setShowVPNDataConsent(bool show);
  void setPresentedAppUpdate(std::optional<MacAppUpdateRelease> release);
  void setHasAcceptedVPNDataConsent(bool accepted);
  void restartRefreshLoop();
  void stopRefreshLoop();
  void onRefreshTimer();
  void onSessionChanged();
  void onStatusChanged();
  void onSceneActiveChanged(bool active);
  void updateProAccess();

  Models models_;
  Actions actions_;
  AppTab selectedTab_ = AppTab::home;
  bool showSettings_ = false;
  bool showVPNDataConsent_ = false;
  std::optional<MacAppUpdateRelease> presentedAppUpdate_;
  bool hasAcceptedVPNDataConsent_ = false;
  bool wasSignedIn_ = false;
  VPNConnectionStatus lastStatus_;

  bool wasShown_ = false;
  // The scene has been active since the first showing; only later activations are returns.
  bool sawActiveSinceShown_ = false;
  bool refreshLoopRunning_ = false;
  // Bumped whenever the loop stops or restarts, so a tick in flight does not re-arm an old loop.
  quint64 refreshLoopGeneration_ = 0;
  // A child named "refreshTimer", so that a test can wait for its ticks.
  QTimer refreshTimer_{this};
};

}  // namespace corvane
