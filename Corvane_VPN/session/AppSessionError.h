#pragma once

#include <QString>

#include "support/AppError.h"

namespace corvane {

// The account session's own failures. The descriptions are fixed English texts; they are shown
// as they are, without translation.
class AppSessionError final : public AppError {
 public:
  enum class Kind {
    server,               // the backend refused with a code, or a built-in default code
    keychainReadFailed,   // "Could not read device identity."
    keychainWriteFailed,  // "Could not save device identity."
    bootstrapFailed,      // "Could not activate this device."
    // No secret storage (Secret Service) to keep an account's tokens in; nothing is kept
    // elsewhere instead.
    secretStorageUnavailable,
  };

  // Built-in codes for a refusal that names none.
  static constexpr auto kRequestFailed = "request_failed";
  static constexpr auto kSupportTicketFailed = "support_ticket_failed";

  // The description is the code with every "_" read as a blank: "request_failed" reads
  // "request failed".
  static AppSessionError server(const QString& code);
  static AppSessionError keychainReadFailed();
  static AppSessionError keychainWriteFailed();
  static AppSessionError bootstrapFailed();
  static AppSessionError secretStorageUnavailable();

  Kind kind() const noexcept { return kind_; }
  // The backend's code; empty for the cases other than `server`.
  const QString& code() const noexcept { return code_; }

 private:
  AppSessionError(Kind kind, QString code, QString description);

  Kind kind_;
  QString code_;
};

}  // namespace corvane
