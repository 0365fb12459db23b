#include "session/AppSession.h"

#include "app/Localization.h"
#include "session/AppSessionError.h"
#include "session/NetworkError.h"
#include "support/AppError.h"

namespace corvane {
namespace {

constexpr auto kNoConnectionText = "No internet connection. Check your network and try again.";
constexpr auto kTimedOutText = "The request timed out. Please try again.";

constexpr const char* kSessionInvalidCodes[] = {"invalid_token", "session_revoked",
                                                "device_user_mismatch", "not_signed_in"};
constexpr const char* kSessionInvalidFragments[] = {
    "refresh_token_not_found", "refresh_token_already_used", "session_not_found"};

}  // namespace

QString AppSession::userFacingMessage(const std::exception& error) {
  if (const auto* network = dynamic_cast<const NetworkError*>(&error)) {
    if (network->isTimeout()) return localized(QString::fromLatin1(kTimedOutText));
    if (network->isNoConnection()) return localized(QString::fromLatin1(kNoConnectionText));
    return network->description();
  }
  if (const auto* appError = dynamic_cast<const AppError*>(&error)) return appError->description();
  return QString::fromUtf8(error.what());
}

QString AppSession::userFacingMessage(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& caught) {
    return userFacingMessage(caught);
  } catch (...) {
  }
  return QStringLiteral("Unknown error");
}

bool AppSession::isSessionInvalidError(const std::exception& error) {
  const auto* sessionError = dynamic_cast<const AppSessionError*>(&error);
  if (!sessionError || sessionError->kind() != AppSessionError::Kind::server) return false;
  const QString& code = sessionError->code();
  for (const char* exact : kSessionInvalidCodes) {
    if (code == QLatin1String(exact)) return true;
  }
  for (const char* fragment : kSessionInvalidFragments) {
    if (code.contains(QLatin1String(fragment))) return true;
  }
  return false;
}

bool AppSession::isSessionInvalidError(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& caught) {
    return isSessionInvalidError(caught);
  } catch (...) {
  }
  return false;
}

}  // namespace corvane
