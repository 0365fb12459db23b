// VPNController: the bridge to the system-extension installer that the connect button awaits
// before every connection.

#include "tunnel/DiagnosticsLog.h"
#include "tunnel/MacSystemExtensionActivationError.h"
#include "tunnel/MacSystemExtensionInstaller.h"
#include "tunnel/VPNController.h"
#include "tunnel/VPNError.h"

namespace corvane {

QCoro::Task<bool> VPNController::activateSystemExtension() {
  attempts_.advance();
  const quint64 attempt = attempts_.current();
  diagnostics_.appendDiagnostic(QStringLiteral("app: requesting system extension activation"));

  QPointer<VPNController> self(this);
  std::exception_ptr failure;
  // Without an installer there is no provider to activate: the build runs one of its own.
  if (installer_) {
    try {
      co_await installer_->activateForConnection();
    } catch (const std::exception&) {
      failure = std::current_exception();
    }
  }
  // An activation paused for the user's approval resumes here much later; when another attempt
  // began meanwhile (a second tap), that attempt owns the presentation and this one stops.
  if (!self || !attempts_.isCurrent(attempt)) co_return false;

  if (!failure) {
    diagnostics_.appendDiagnostic(QStringLiteral("app: system extension activated"));
    setErrorMessage(std::nullopt);
    setBusy(true);
    presentConnecting();
    wasConnecting_ = true;
    co_return true;
  }

  try {
    std::rethrow_exception(failure);
  } catch (const MacSystemExtensionActivationError& error) {
    diagnostics_.appendDiagnostic(
        QStringLiteral("app: system extension activation paused or failed: ") +
        error.description());
    resetToDisconnected();
    switch (error.which()) {
      case MacSystemExtensionActivationError::Case::activationAlreadyInProgress:
      case MacSystemExtensionActivationError::Case::approvalRequired:
        setErrorMessage(std::nullopt);
        break;
      case MacSystemExtensionActivationError::Case::moveToApplications:
      case MacSystemExtensionActivationError::Case::restartRequired:
        setErrorMessage(error.description());
        break;
    }
  } catch (const std::exception& error) {
    diagnostics_.appendDiagnostic(QStringLiteral("app: system extension activation failed error=") +
                                  describeError(error));
    resetToDisconnected();
    const auto* appError = dynamic_cast<const AppError*>(&error);
    setErrorMessage(appError ? appError->description() : QString::fromUtf8(error.what()));
  }
  co_return false;
}

}  // namespace corvane
