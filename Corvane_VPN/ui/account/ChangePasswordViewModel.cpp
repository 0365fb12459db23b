/*
 * Keeps the two typed passwords, checks them against the shared password rules and hands the new
 * one to the session once both agree. The setters store sanitized text, drop the local error and
 * signal; the session's own change signal is passed on too, so the view rereads busy state and
 * errors from either source. submit() starts a detached coroutine that reports back only if the
 * form still exists.
 */
#include "ui/account/ChangePasswordViewModel.h"

#include "l10n/Localization.h"
#include "session/AppSession.h"
#include "support/Detach.h"
#include "ui/account/CredentialRules.h"

namespace corvane {

ChangePasswordViewModel::ChangePasswordViewModel(AppSession& appSession, QObject* parent)
    : QObject(parent), appSession_(appSession) {
  connect(&appSession_, &AppSession::changed, this, &ChangePasswordViewModel::changed);
}

ChangePasswordViewModel::~ChangePasswordViewModel() = default;

void ChangePasswordViewModel::setNewPassword(const QString& text) {
  newPassword_ = sanitizePassword(text);
  localError_.reset();
  // Always announced: a refused character must disappear from the field that showed it.
  emit changed();
}

void ChangePasswordViewModel::setConfirmPassword(const QString& text) {
  confirmPassword_ = sanitizePassword(text);
  localError_.reset();
  emit changed();
}

std::optional<QString> ChangePasswordViewModel::newPasswordError() const {
  if (newPassword_.isEmpty()) return std::nullopt;
  return passwordRuleError(newPassword_);
}

std::optional<QString> ChangePasswordViewModel::confirmError() const {
  if (confirmPassword_.isEmpty() || confirmPassword_ == newPassword_) return std::nullopt;
  return localized(QStringLiteral("Passwords do not match."));
}

bool ChangePasswordViewModel::canSubmit() const {
  if (appSession_.isAuthenticating()) return false;
  // Asks the rule directly because newPasswordError() reports nothing for an empty field; here an
  // empty password has 0 characters and fails the 6-20 rule.
  return !passwordRuleError(newPassword_) && !confirmPassword_.isEmpty() &&
         confirmPassword_ == newPassword_;
}

bool ChangePasswordViewModel::isAuthenticating() const { return appSession_.isAuthenticating(); }

QString ChangePasswordViewModel::errorText() const {
  if (localError_) return *localError_;
  return appSession_.authError().value_or(QString());
}

void ChangePasswordViewModel::submit() {
  if (!canSubmit()) return;
  localError_ = passwordRuleError(newPassword_);
  if (!localError_) localError_ = confirmError();
  if (localError_) {
    emit changed();
    return;
  }
  // The coroutine gets its own copy of the password, so typing during the request does not alter
  // what is sent.
  detach(run(QPointer<ChangePasswordViewModel>(this), &appSession_, newPassword_));
}

QCoro::Task<void> ChangePasswordViewModel::run(QPointer<ChangePasswordViewModel> self,
                                               AppSession* session, QString newPassword) {
  const bool changed = co_await session->changePassword(std::move(newPassword));
  // The form may have been destroyed during the await, so `self` is tested before it is used.
  if (changed && self) emit self->succeeded();
}

}  // namespace corvane
