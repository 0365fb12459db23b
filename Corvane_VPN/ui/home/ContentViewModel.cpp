/*
 * Decides which sheets and alerts the main screen shows and when session, route and update data
 * are refreshed. Stored consent gates nearly all of it: without it there is no activation, no
 * refresh loop and no update prompt. Signals from the VPN, session, update manager and scene phase
 * start detached coroutines, which check after each wait that this object still exists. Many paths
 * end in presentAppUpdateIfPossible, which offers a release only when nothing else is in the way.
 * The periodic refresh is a single-shot timer, re-armed after each tick and guarded by a
 * generation number.
 */
#include "ui/home/ContentViewModel.h"

#include <QPointer>

#include "app/MacAppUpdateManager.h"
#include "platform/ScenePhase.h"
#include "platform/UrlOpener.h"
#include "routes/RouteStore.h"
#include "session/AppSession.h"
#include "support/Detach.h"
#include "support/Preferences.h"
#include "tunnel/DiagnosticsLog.h"
#include "tunnel/VPNController.h"

namespace corvane {

namespace {

const QString kPrivacyPolicyPath = QStringLiteral("/privacy.html");

}  // namespace

// Later initialisers read models_, so it must be declared before them. Sign-in state and status
// start from the current values, so a first signal that brings no change is ignored.
ContentViewModel::ContentViewModel(Models models, Actions actions, QObject* parent)
    : QObject(parent),
      models_(std::move(models)),
      actions_(std::move(actions)),
      hasAcceptedVPNDataConsent_(
          models_.preferences.boolValue(QString::fromLatin1(kConsentKey)).value_or(false)),
      wasSignedIn_(models_.appSession.isSignedIn()),
      lastStatus_(models_.vpn.status()) {
  refreshTimer_.setObjectName(QStringLiteral("refreshTimer"));
  refreshTimer_.setSingleShot(true);
  refreshTimer_.setInterval(kRefreshInterval);
  connect(&refreshTimer_, &QTimer::timeout, this, &ContentViewModel::onRefreshTimer);

  connect(&models_.vpn, &VPNController::showSetupCautionChanged, this,
          &ContentViewModel::showSetupCautionChanged);
  connect(&models_.vpn, &VPNController::showOnlineLimitAlertChanged, this,
          &ContentViewModel::showOnlineLimitAlertChanged);
  connect(&models_.vpn, &VPNController::statusChanged, this, &ContentViewModel::onStatusChanged);
  connect(&models_.appSession, &AppSession::changed, this, &ContentViewModel::onSessionChanged);
  connect(&models_.appUpdate, &MacAppUpdateManager::availableReleaseChanged, this,
          &ContentViewModel::presentAppUpdateIfPossible);
  connect(&models_.scenePhase, &ScenePhase::activeChanged, this,
          &ContentViewModel::onSceneActiveChanged);
}

ContentViewModel::~ContentViewModel() = default;

// These two flags live in the VPN controller; no copy is kept here that could drift from it.
bool ContentViewModel::showSetupCaution() const { return models_.vpn.showSetupCaution(); }
bool ContentViewModel::showOnlineLimitAlert() const { return models_.vpn.showOnlineLimitAlert(); }
void ContentViewModel::setShowSetupCaution(bool show) { models_.vpn.setShowSetupCaution(show); }
void ContentViewModel::setShowOnlineLimitAlert(bool show) {
  models_.vpn.setShowOnlineLimitAlert(show);
}

void ContentViewModel::selectTab(AppTab tab) {
  const bool changed = selectedTab_ != tab;
  selectedTab_ = tab;
  if (changed) emit selectedTabChanged();
  // Clicking the tab already shown changes nothing and runs no handler.
  if (!changed) return;
  if (hasAcceptedVPNDataConsent_ || tab == AppTab::home) {
    presentAppUpdateIfPossible();
    return;
  }
  // The requested tab has already been announced, so a second signal is needed to bring bound
  // views back to home before consent is asked for.
  selectedTab_ = AppTab::home;
  emit selectedTabChanged();
  setShowVPNDataConsent(true);
}

void ContentViewModel::selectTabNamed(const QString& name) {
  if (const auto tab = appTabFromName(name)) selectTab(*tab);
}

void ContentViewModel::setShowSettings(bool show) {
  if (showSettings_ == show) return;
  showSettings_ = show;
  emit showSettingsChanged();
  // Closing settings may let a waiting release through; on opening, the call returns because
  // showSettings_ is already set.
  presentAppUpdateIfPossible();
}

// Offers no release on closing, unlike setShowSettings: after acceptance, activateAfterConsent
// makes that attempt when its update check ends.
void ContentViewModel::setShowVPNDataConsent(bool show) {
  if (showVPNDataConsent_ == show) return;
  showVPNDataConsent_ = show;
  emit showVPNDataConsentChanged();
}

void ContentViewModel::setPresentedAppUpdate(std::optional<MacAppUpdateRelease> release) {
  if (presentedAppUpdate_ == release) return;
  presentedAppUpdate_ = std::move(release);
  emit presentedAppUpdateChanged();
}

void ContentViewModel::setHasAcceptedVPNDataConsent(bool accepted) {
  if (hasAcceptedVPNDataConsent_ == accepted) return;
  // Set before the signal and the calls below, since restartRefreshLoop and
  // presentAppUpdateIfPossible read it.
  hasAcceptedVPNDataConsent_ = accepted;
  models_.preferences.setBool(QString::fromLatin1(kConsentKey), accepted);
  models_.preferences.sync();
  emit hasAcceptedVPNDataConsentChanged();
  if (accepted) detach(activateAfterConsent());
  // Also right for a withdrawal: the restart stops the loop, then returns without starting it.
  if (wasShown_) restartRefreshLoop();
}

// May be called repeatedly: start-up runs each time, but the loop and the activation state are set
// only on the first call.
void ContentViewModel::rootViewShown() {
  detach(startUp());
  if (!hasAcceptedVPNDataConsent_) setShowVPNDataConsent(true);
  const bool firstShowing = !wasShown_;
  wasShown_ = true;
  if (firstShowing) sawActiveSinceShown_ = models_.scenePhase.isActive();
  if (firstShowing) restartRefreshLoop();
}

void ContentViewModel::rootViewAppeared() {
  if (!hasAcceptedVPNDataConsent_) setShowVPNDataConsent(true);
}

void ContentViewModel::migrateDiagnosticsPrivacy() {
  const QString key = QString::fromLatin1(kPrivacySchemaVersionKey);
  // A missing version counts as 0, so 0 and 1 both delete the log. The version stored below must
  // exceed 1, or every start would delete it again.
  if (models_.preferences.int64Value(key).value_or(0) > 1) return;
  models_.diagnostics.deleteDiagnosticsLogFile();
  // Written after the deletion, so an interruption between the two repeats the deletion instead of
  // skipping it.
  models_.preferences.setInt64(key, kCurrentPrivacySchemaVersion);
  models_.preferences.sync();
}

QCoro::Task<void> ContentViewModel::startUp() {
  // Runs even without consent, ahead of the check.
  migrateDiagnosticsPrivacy();
  if (!hasAcceptedVPNDataConsent_) co_return;
  QPointer<ContentViewModel> self(this);
  // Copied into the coroutine's frame, so the callable survives the wait even if this object, and
  // actions_ with it, is destroyed.
  const Action activate = actions_.activateIfNeeded;
  MacAppUpdateManager* appUpdate = &models_.appUpdate;
  co_await activate();
  if (!self) co_return;
  co_await appUpdate->checkForUpdates();
  if (!self) co_return;
  presentAppUpdateIfPossible();
}

QCoro::Task<void> ContentViewModel::activateAfterConsent() {
  QPointer<ContentViewModel> self(this);
  const Action activate = actions_.activateIfNeeded;
  MacAppUpdateManager* appUpdate = &models_.appUpdate;
  co_await activate();
  if (!self) co_return;
  co_await appUpdate->checkForUpdates();
  if (!self) co_return;
  presentAppUpdateIfPossible();
}

QCoro::Task<void> ContentViewModel::refreshOnBecomingActive() {
  QPointer<ContentViewModel> self(this);
  AppSession* session = &models_.appSession;
  MacAppUpdateManager* appUpdate = &models_.appUpdate;
  co_await session->loadPlansConfig();
  if (!self) co_return;
  co_await session->bootstrapDevice();
  if (!self) co_return;
  // Comes after bootstrapDevice so that the route store receives the access state as it stands
  // after that request.
  updateProAccess();
  co_await appUpdate->checkForUpdates();
  if (!self) co_return;
  presentAppUpdateIfPossible();
}

QCoro::Task<void> ContentViewModel::refreshOnDisconnected() {
  QPointer<ContentViewModel> self(this);
  AppSession* session = &models_.appSession;
  co_await session->bootstrapDevice();
  if (!self) co_return;
  updateProAccess();
  // Picks up a release held back while the connection was being made or ended.
  presentAppUpdateIfPossible();
}

void ContentViewModel::updateProAccess() {
  models_.routeStore.updateProAccess(models_.appSession.hasProAccess());
}

// A blocked release is not queued; it stays with the update manager until a later call finds every
// condition met. One already presented is not replaced.
void ContentViewModel::presentAppUpdateIfPossible() {
  if (presentedAppUpdate_) return;
  const auto& available = models_.appUpdate.availableRelease();
  if (!available) return;
  if (!hasAcceptedVPNDataConsent_) return;
  if (selectedTab_ != AppTab::home) return;
  if (showSettings_ || showVPNDataConsent_) return;
  const VPNController& vpn = models_.vpn;
  if (vpn.showSetupCaution() || vpn.showOnlineLimitAlert() || vpn.errorMessage()) return;
  if (vpn.status() == VPNConnectionStatus::connecting ||
      vpn.status() == VPNConnectionStatus::disconnecting) {
    return;
  }
  setPresentedAppUpdate(available);
}

void ContentViewModel::acceptVPNDataConsent() {
  setHasAcceptedVPNDataConsent(true);
  setShowVPNDataConsent(false);
}

// Consent stays unset, so choosing a tab other than home, or the root view appearing, asks again.
void ContentViewModel::declineVPNDataConsent() { setShowVPNDataConsent(false); }

QUrl ContentViewModel::privacyPolicyURL() const {
  QUrl url = models_.webOrigin;
  url.setPath(kPrivacyPolicyPath);
  return url;
}

void ContentViewModel::openPrivacyPolicy() { models_.urlOpener.openUrl(privacyPolicyURL()); }

void ContentViewModel::updateApp() {
  if (!presentedAppUpdate_) return;
  const MacAppUpdateRelease release = *presentedAppUpdate_;
  models_.urlOpener.openUrl(models_.appUpdate.appDownloadPageURL());
  models_.appUpdate.dismiss(release);
  // Cleared last: should dismissing signal availableReleaseChanged, presentAppUpdateIfPossible
  // still finds a release presented and returns.
  setPresentedAppUpdate(std::nullopt);
}

void ContentViewModel::dismissAppUpdate() {
  if (!presentedAppUpdate_) return;
  const MacAppUpdateRelease release = *presentedAppUpdate_;
  models_.appUpdate.dismiss(release);
  setPresentedAppUpdate(std::nullopt);
}

QCoro::Task<void> ContentViewModel::toggleVPN() {
  const Action toggle = actions_.toggleConnection;
  co_await toggle();
}

void ContentViewModel::setRefreshInterval(std::chrono::milliseconds interval) {
  refreshTimer_.setInterval(interval);
  // A running loop begins a full new wait; a stopped one just keeps the interval for later.
  if (refreshLoopRunning_) restartRefreshLoop();
}

void ContentViewModel::restartRefreshLoop() {
  stopRefreshLoop();
  if (!hasAcceptedVPNDataConsent_) return;
  refreshLoopRunning_ = true;
  refreshTimer_.start();
}

void ContentViewModel::stopRefreshLoop() {
  // Stopping the timer cannot cancel a tick that is waiting on the session. If it began at
  // generation 3 and a restart made it 4, the mismatch keeps it from re-arming the new loop's
  // timer and stretching its wait.
  ++refreshLoopGeneration_;
  refreshLoopRunning_ = false;
  refreshTimer_.stop();
}

// The lambda captures nothing: parameters are copied into the coroutine's frame, while captures
// would vanish with the temporary lambda at the first suspension.
void ContentViewModel::onRefreshTimer() {
  // The next sleep starts when this tick has ended, as long as the same loop still runs.
  detach([](QPointer<ContentViewModel> self, quint64 generation) -> QCoro::Task<void> {
    co_await self->refreshTick();
    // A tick that skipped its work arrives here too, so the loop keeps going while the app is
    // inactive or signed out.
    if (!self || !self->refreshLoopRunning_ || self->refreshLoopGeneration_ != generation) {
      co_return;
    }
    self->refreshTimer_.start();
  }(QPointer<ContentViewModel>(this), refreshLoopGeneration_));
}

QCoro::Task<void> ContentViewModel::refreshTick() {
  if (!models_.scenePhase.isActive()) co_return;
  AppSession* session = &models_.appSession;
  if (!session->isSignedIn() || session->isAuthenticating()) co_return;
  QPointer<ContentViewModel> self(this);
  co_await session->bootstrapDevice();
  if (!self) co_return;
  updateProAccess();
}

void ContentViewModel::onSessionChanged() {
  const bool signedIn = models_.appSession.isSignedIn();
  if (signedIn == wasSignedIn_) return;
  wasSignedIn_ = signedIn;
  // Acts on sign-out alone, and the disconnect action may be left empty.
  if (!signedIn && actions_.disconnect) detach(actions_.disconnect());
}

void ContentViewModel::onStatusChanged() {
  const VPNConnectionStatus status = models_.vpn.status();
  if (status == lastStatus_) return;
  // Stored before acting, so repeated signals for one status start one refresh: connected,
  // disconnecting, disconnected refreshes at the last step only.
  lastStatus_ = status;
  if (status == VPNConnectionStatus::disconnected && hasAcceptedVPNDataConsent_) {
    detach(refreshOnDisconnected());
  }
}

void ContentViewModel::onSceneActiveChanged(bool active) {
  if (!active || !wasShown_) return;
  // The activation that comes with the first showing is the start-up's, not a return.
  if (!sawActiveSinceShown_) {
    // If first shown while inactive, the first activation only sets this flag and the second
    // refreshes. If shown while active, rootViewShown has set it, and the first return refreshes.
    sawActiveSinceShown_ = true;
    return;
  }
  if (hasAcceptedVPNDataConsent_) detach(refreshOnBecomingActive());
}

}  // namespace corvane
