/*
 * Supplies the user-facing sentence for each reason the provider is not ready, translating it
 * while the error object is being built.
 */
#include "tunnel/MacSystemExtensionActivationError.h"

#include "l10n/Localization.h"

namespace corvane {

QString MacSystemExtensionActivationError::englishDescription(Case which) {
  switch (which) {
    case Case::moveToApplications:
      return QStringLiteral("Move Corvane VPN to Applications before connecting.");
    case Case::activationAlreadyInProgress:
      return QStringLiteral("Network Extension activation is already in progress.");
    case Case::approvalRequired:
      return QStringLiteral("Enable the Network Extension in System Settings to continue.");
    case Case::restartRequired:
      return QStringLiteral("Restart your Mac to finish enabling the Network Extension.");
  }
  // Reached only by a value outside the enumerators. Without a default label, compilers can warn
  // when a new case has no text.
  return {};
}

MacSystemExtensionActivationError::MacSystemExtensionActivationError(Case which)
    : AppError(localized(englishDescription(which))), which_(which) {}

}  // namespace corvane
