/*
 * Builds the account session's errors, each pairing a kind with the text the user reads. The
 * constructor is private, so callers go through the factories, which fix that pairing. Only
 * server() carries a code; the others pass an empty one, so callers tell them apart by kind().
 */
#include "session/AppSessionError.h"

namespace corvane {

AppSessionError::AppSessionError(Kind kind, QString code, QString description)
    : AppError(std::move(description)), kind_(kind), code_(std::move(code)) {}

// replace() edits the string in place, so it works on a copy: server("device_limit") reads "device
// limit" while code() still returns "device_limit".
AppSessionError AppSessionError::server(const QString& code) {
  return AppSessionError(Kind::server, code,
                         QString(code).replace(QLatin1Char('_'), QLatin1Char(' ')));
}

AppSessionError AppSessionError::keychainReadFailed() {
  return AppSessionError(Kind::keychainReadFailed, {},
                         QStringLiteral("Could not read device identity."));
}

AppSessionError AppSessionError::keychainWriteFailed() {
  return AppSessionError(Kind::keychainWriteFailed, {},
                         QStringLiteral("Could not save device identity."));
}

AppSessionError AppSessionError::secretStorageUnavailable() {
  return AppSessionError(
      Kind::secretStorageUnavailable, {},
      QStringLiteral("Signing in needs the desktop keyring (Secret Service), which is not "
                     "available. Start or unlock it, then try again."));
}

AppSessionError AppSessionError::bootstrapFailed() {
  return AppSessionError(Kind::bootstrapFailed, {},
                         QStringLiteral("Could not activate this device."));
}

}  // namespace corvane
