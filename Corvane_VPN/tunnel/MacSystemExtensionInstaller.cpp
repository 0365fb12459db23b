/*
 * Turns the system's callback-style extension requests into awaitable futures and drives
 * activation with them. Each submit method stores a promise, the waiter, and hands out its future;
 * the delegate callbacks later take that waiter and finish it with a result or an error.
 * activateForConnection asks for the current state, submits an activation if needed, then asks
 * again. activationState_ outlives a single call, so a repeated attempt does not submit a second
 * request while one is running or waiting for approval.
 */
#include "tunnel/MacSystemExtensionInstaller.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QLoggingCategory>
#include <QTimer>

#include "platform/InstallLocation.h"
#include "platform/TunnelIdentifiers.h"
#include "platform/UrlOpener.h"
#include "support/BuildConfig.h"
#include "tunnel/MacSystemExtensionActivationError.h"

namespace corvane {

namespace {

using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(lcSystemExtension, "com.velmora.corvane.systemextension")

constexpr auto kOpenSettingsDelay = 350ms;

// Ends a waiter with an error, which is rethrown in the coroutine awaiting its future. finish() is
// needed as well, since it marks the future as done.
template <typename T>
void fail(const std::shared_ptr<QPromise<T>>& waiter, std::exception_ptr error) {
  waiter->setException(error);
  waiter->finish();
}

// Empties the field before the waiter is completed. Completing it may resume a caller that stores
// a new waiter there, and a repeated callback finds null instead of finishing the same promise
// twice.
template <typename T>
std::shared_ptr<QPromise<T>> takeWaiter(std::shared_ptr<QPromise<T>>& field) {
  return std::exchange(field, nullptr);
}

}  // namespace

MacSystemExtensionInstaller::MacSystemExtensionInstaller(SystemExtensionManager& manager,
                                                         UrlOpener& urlOpener,
                                                         LocationCheck runsFromInstalledLocation,
                                                         QObject* parent)
    : QObject(parent),
      manager_(manager),
      urlOpener_(urlOpener),
      runsFromInstalledLocation_(std::move(runsFromInstalledLocation)),
      extensionIdentifier_(QLatin1String(kSystemExtensionBundleIdentifier)) {}

MacSystemExtensionInstaller::~MacSystemExtensionInstaller() {
  // Suspended callers must end with an error: a cancelled future would resume them as if the
  // request had succeeded.
  const auto gone = std::make_exception_ptr(
      SystemExtensionRequestError(-1, QStringLiteral("The installer was shut down.")));
  if (auto waiter = takeWaiter(activationWaiter_)) fail(waiter, gone);
  if (auto waiter = takeWaiter(propertiesWaiter_)) fail(waiter, gone);
}

// The order matters: openSystemSettings tries these from first to last and stops at the first one
// accepted.
const QStringList& MacSystemExtensionInstaller::extensionSettingsUrls() {
  static const QStringList urls = {
      QStringLiteral("x-apple.systempreferences:com.apple.ExtensionsPreferences?"
                     "extensionPointIdentifier=com.apple.system_extension.network_extension."
                     "extension-point"),
      QStringLiteral("x-apple.systempreferences:com.apple.LoginItems-Settings.extension?"
                     "extensionPointIdentifier=com.apple.system_extension.network_extension."
                     "extension-point"),
      QStringLiteral("x-apple.systempreferences:com.apple.LoginItems-Settings.extension"),
  };
  return urls;
}

bool MacSystemExtensionInstaller::runsFromInstallPrefix() {
  // When the build does not require an installed location, the check passes without looking at the
  // path.
  if (!build::kRequireInstalledLocation) return true;
  return InstallLocation::ofThisApplication().isInstalled();
}

QCoro::Task<void> MacSystemExtensionInstaller::activateForConnection() {
  using Error = MacSystemExtensionActivationError;
  // Checked before anything is sent, so a misplaced application never submits a request from here.
  if (!runsFromInstalledLocation_()) throw Error(Error::Case::moveToApplications);

  bool enabled = false;
  try {
    enabled = co_await isExtensionEnabled();
  } catch (const std::exception&) {
    // A failed query counts as "not enabled", so the flow goes on to the activation, which reports
    // its own error.
    enabled = false;
  }
  if (enabled) {
    // Clears a leftover awaitingApproval, for example after the user has enabled the extension in
    // the settings between two attempts.
    activationState_ = ActivationState::idle;
    co_return;
  }

  // Read after the await above, so it includes what callbacks changed in the meantime. While
  // submitting, another request would overwrite activationWaiter_ and strand the first caller;
  // while awaiting approval, the settings are opened again instead.
  switch (activationState_) {
    case ActivationState::submitting:
      throw Error(Error::Case::activationAlreadyInProgress);
    case ActivationState::awaitingApproval:
      openSystemSettings();
      throw Error(Error::Case::approvalRequired);
    case ActivationState::idle:
      break;
  }

  // Stays suspended until requestDidFinish or requestDidFail, also during the user's approval. An
  // error from either leaves this coroutine here.
  co_await submitActivationRequest();

  bool enabledAfterActivation = true;
  try {
    enabledAfterActivation = co_await isExtensionEnabled();
  } catch (const std::exception&) {
    // The opposite default to the first query: the activation has already been reported as
    // completed, so a failed query does not turn it into an error.
    enabledAfterActivation = true;
  }
  if (!enabledAfterActivation) {
    // requestDidFinish has set the state to idle. Setting it here makes the next attempt lead to
    // the settings rather than submit again.
    activationState_ = ActivationState::awaitingApproval;
    openSystemSettings();
    throw Error(Error::Case::approvalRequired);
  }
}

QCoro::Task<bool> MacSystemExtensionInstaller::isExtensionEnabled() {
  const QList<SystemExtensionProperties> records = co_await submitPropertiesRequest();
  // One good record is enough: with one copy being uninstalled and another enabled, the answer is
  // true. An empty list gives false.
  const bool enabled = std::any_of(records.begin(), records.end(), [this](const auto& record) {
    return record.bundleIdentifier == extensionIdentifier_ && record.isEnabled &&
           !record.isUninstalling;
  });
  qCInfo(lcSystemExtension).noquote()
      << QStringLiteral("Corvane live system extension state: %1 enabled=%2 matches=%3")
             .arg(extensionIdentifier_, enabled ? QStringLiteral("true") : QStringLiteral("false"))
             .arg(records.size());
  co_return enabled;
}

QFuture<void> MacSystemExtensionInstaller::submitActivationRequest() {
  activationState_ = ActivationState::submitting;
  activationWaiter_ = std::make_shared<QPromise<void>>();
  activationWaiter_->start();
  // The state, waiter and future are all in place before submit(), so a callback arriving during
  // that call finds them. The future is fetched first because such a callback empties
  // activationWaiter_.
  QFuture<void> future = activationWaiter_->future();
  auto request = std::make_shared<SystemExtensionRequest>(
      SystemExtensionRequest{SystemExtensionRequest::Kind::activation, extensionIdentifier_});
  qCInfo(lcSystemExtension).noquote()
      << QStringLiteral("Corvane submitting system extension activation: %1")
             .arg(extensionIdentifier_);
  manager_.submit(std::move(request), this);
  return future;
}

QFuture<QList<SystemExtensionProperties>> MacSystemExtensionInstaller::submitPropertiesRequest() {
  // A replaced waiter must not stay suspended: it ends as a failed request.
  if (auto replaced = takeWaiter(propertiesWaiter_)) {
    fail(replaced, std::make_exception_ptr(SystemExtensionRequestError(
                       -1, QStringLiteral("The properties request was replaced."))));
  }
  propertiesWaiter_ = std::make_shared<QPromise<QList<SystemExtensionProperties>>>();
  propertiesWaiter_->start();
  QFuture<QList<SystemExtensionProperties>> future = propertiesWaiter_->future();
  // Kept as a member because callbacks are matched by pointer, not by identifier: both kinds of
  // request carry the same identifier.
  propertiesRequest_ = std::make_shared<SystemExtensionRequest>(
      SystemExtensionRequest{SystemExtensionRequest::Kind::properties, extensionIdentifier_});
  manager_.submit(propertiesRequest_, this);
  return future;
}

void MacSystemExtensionInstaller::openSystemSettings() {
  // A page that cannot be opened is skipped; the settings application is the last resort, and its
  // result is not checked.
  for (const QString& text : extensionSettingsUrls()) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) continue;
    if (urlOpener_.openUrl(url)) return;
  }
  urlOpener_.openUrl(QUrl::fromLocalFile(QLatin1String(kSettingsApplicationPath)));
}

SystemExtensionReplacementAction MacSystemExtensionInstaller::actionForReplacingExtension(
    const std::shared_ptr<SystemExtensionRequest>&, const SystemExtensionProperties&,
    const SystemExtensionProperties&) {
  // The copy inside the application always wins over an older installed one.
  return SystemExtensionReplacementAction::replace;
}

void MacSystemExtensionInstaller::requestNeedsUserApproval(
    const std::shared_ptr<SystemExtensionRequest>& request) {
  qCInfo(lcSystemExtension).noquote()
      << QStringLiteral("Corvane system extension requires user approval: %1")
             .arg(request->identifier);
  // The activation waiter is left alone, so the caller stays suspended while the user decides.
  activationState_ = ActivationState::awaitingApproval;
  emit needsApproval();
  // With this object as context, the timer's call is dropped if the installer is destroyed within
  // the delay.
  QTimer::singleShot(kOpenSettingsDelay, this, [this] { openSystemSettings(); });
}

void MacSystemExtensionInstaller::requestDidFinish(
    const std::shared_ptr<SystemExtensionRequest>& request, SystemExtensionRequestResult result) {
  if (request == propertiesRequest_) return;
  activationState_ = ActivationState::idle;
  qCInfo(lcSystemExtension).noquote()
      << QStringLiteral("Corvane system extension activated: %1 (%2)")
             .arg(request->identifier)
             .arg(static_cast<long>(result));
  auto waiter = takeWaiter(activationWaiter_);
  if (!waiter) return;
  // Any result other than completed ends the wait with restartRequired, although the system
  // reported no failure.
  if (result != SystemExtensionRequestResult::completed) {
    fail(waiter, std::make_exception_ptr(MacSystemExtensionActivationError(
                     MacSystemExtensionActivationError::Case::restartRequired)));
    return;
  }
  waiter->finish();
}

void MacSystemExtensionInstaller::requestDidFail(
    const std::shared_ptr<SystemExtensionRequest>& request, int code, const QString& description) {
  const auto error = std::make_exception_ptr(SystemExtensionRequestError(code, description));
  // A failed properties request ends only its own waiter and leaves activationState_ as it was.
  if (request == propertiesRequest_) {
    propertiesRequest_.reset();
    if (auto waiter = takeWaiter(propertiesWaiter_)) fail(waiter, error);
    return;
  }
  activationState_ = ActivationState::idle;
  auto waiter = takeWaiter(activationWaiter_);
  qCWarning(lcSystemExtension).noquote()
      << QStringLiteral("Corvane system extension activation failed: %1 (%2)")
             .arg(request->identifier, description);
  if (waiter) fail(waiter, error);
}

void MacSystemExtensionInstaller::requestFoundProperties(
    const std::shared_ptr<SystemExtensionRequest>& request,
    const QList<SystemExtensionProperties>& properties) {
  // An answer to a request that has since been replaced is ignored, so the newer waiter cannot
  // receive stale records.
  if (request != propertiesRequest_) return;
  // Cleared before the waiter finishes, because the resumed caller may submit a new properties
  // request, whose pointer must survive.
  propertiesRequest_.reset();
  if (auto waiter = takeWaiter(propertiesWaiter_)) {
    waiter->addResult(properties);
    waiter->finish();
  }
}

}  // namespace corvane
