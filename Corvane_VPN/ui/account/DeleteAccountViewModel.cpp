/*
 * Collects the password for deleting the account, checks it with the shared rules and sends it
 * through the session in a detached coroutine. Success only raises the alert flag; the signal to
 * leave the screen waits for finish(), so the user sees the result first. Session changes are
 * passed on as this object's own, which keeps busy state and errors current.
 */
#include "ui/account/DeleteAccountViewModel.h"

#include "session/AppSession.h"
#include "support/Detach.h"
#include "ui/account/CredentialRules.h"

namespace corvane {

DeleteAccountViewModel::DeleteAccountViewModel(AppSession& appSession, QObject* parent)
    : QObject(parent), appSession_(appSession) {
  connect(&appSession_, &AppSession::changed, this, &DeleteAccountViewModel::changed);
}

DeleteAccountViewModel::~DeleteAccountViewModel() = default;

void DeleteAccountViewModel::setPassword(const QString& text) {
  password_ = sanitizePassword(text);
  localError_.reset();
  // Always announced: a refused character must disappear from the field that showed it.
  emit changed();
}

std::optional<QString> DeleteAccountViewModel::passwordError() const {
  if (password_.isEmpty()) return std::nullopt;
  return passwordRuleError(password_);
}

bool DeleteAccountViewModel::canSubmit() const {
  // Stricter than passwordError(), which stays silent on an empty field: an empty password breaks
  // the length rule and blocks here.
  return !appSession_.isAuthenticating() && !passwordRuleError(password_);
}

bool DeleteAccountViewModel::isAuthenticating() const { return appSession_.isAuthenticating(); }

QString DeleteAccountViewModel::errorText() const {
  if (localError_) return *localError_;
  return appSession_.authError().value_or(QString());
}

void DeleteAccountViewModel::confirmWarning() {
  if (didConfirmWarning_) return;
  didConfirmWarning_ = true;
  emit changed();
}

void DeleteAccountViewModel::submit() {
  if (appSession_.isAuthenticating()) return;
  // Only the busy state is tested beforehand, not canSubmit(), so submitting an invalid or empty
  // password yields a message instead of no reaction.
  localError_ = passwordRuleError(password_);
  emit changed();
  if (localError_) return;
  detach(run(QPointer<DeleteAccountViewModel>(this), &appSession_, password_));
}

QCoro::Task<void> DeleteAccountViewModel::run(QPointer<DeleteAccountViewModel> self,
                                              AppSession* session, QString password) {
  const bool deleted = co_await session->deleteAccount(std::move(password));
  // A failure sets nothing here; errorText() then falls back to the session's error.
  if (!deleted || !self) co_return;
  self->showDeletedAlert_ = true;
  emit self->changed();
}

void DeleteAccountViewModel::finish() {
  if (showDeletedAlert_) {
    // Lowered before `finished` goes out, so its listeners already find the alert closed.
    showDeletedAlert_ = false;
    emit changed();
  }
  emit finished();
}

}  // namespace corvane
