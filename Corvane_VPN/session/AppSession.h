#pragma once

#include <QString>
#include <exception>

namespace corvane {

// The account session. For now only its two helpers on errors.
class AppSession final {
 public:
  // The text a screen shows for any error: the two connection texts in the current language
  // ("No internet connection…", "The request timed out…"), otherwise the error's own
  // description.
  static QString userFacingMessage(const std::exception& error);
  static QString userFacingMessage(const std::exception_ptr& error);

  // True for the backend's answers that mean the signed-in session is gone: the codes
  // "invalid_token", "session_revoked", "device_user_mismatch", "not_signed_in" exactly, or a
  // code containing "refresh_token_not_found", "refresh_token_already_used" or
  // "session_not_found". Case-sensitive.
  static bool isSessionInvalidError(const std::exception& error);
  static bool isSessionInvalidError(const std::exception_ptr& error);
};

}  // namespace corvane
