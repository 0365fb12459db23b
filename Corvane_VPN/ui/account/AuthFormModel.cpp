/*
 * Holds the state of one sign-in or sign-up form and turns a submit into an authentication through
 * the shared session. Typed text is cleaned on its way in, checked against the local rules at
 * submit, and passed to the session only when they hold. The session's change signal is forwarded
 * as this model's own, so the busy state and service errors are read live from the session and not
 * copied.
 */
#include "ui/account/AuthFormModel.h"

#include "session/AppSession.h"
#include "support/Detach.h"
#include "ui/account/CredentialRules.h"

namespace corvane {

namespace {

constexpr qsizetype kUsernameLength = 20;

// Counts the pieces graphemes() yields, not UTF-16 units, so the cut falls between two of them.
// Shorter text comes back whole.
QString firstCharacters(const QString& text, qsizetype count) {
  return graphemes(text).mid(0, count).join(QString());
}

}  // namespace

// The sign-in state is sampled at construction, so a form opened while already signed in does not
// ask to close at the next session change.
AuthFormModel::AuthFormModel(AppSession& session, Mode mode, QString purchasePrompt,
                             QObject* parent)
    : QObject(parent),
      session_(session),
      mode_(mode),
      purchasePrompt_(std::move(purchasePrompt)),
      wasSignedIn_(session.isSignedIn()) {
  connect(&session_, &AppSession::changed, this, &AuthFormModel::sessionChanged);
}

AuthFormModel::~AuthFormModel() = default;

void AuthFormModel::setUsername(const QString& text) {
  username_ = firstCharacters(text, kUsernameLength);
  localError_.reset();
  // Announced even when nothing changed, so that the view drops a character it refused.
  emit changed();
}

void AuthFormModel::setPassword(const QString& text) {
  password_ = sanitizePassword(text);
  localError_.reset();
  emit changed();
}

void AuthFormModel::setPasswordVisible(bool visible) {
  if (visible == isPasswordVisible_) return;
  isPasswordVisible_ = visible;
  emit changed();
}

bool AuthFormModel::isUsernameInvalid() const {
  // An empty field is not marked as wrong, so a fresh sign-up form starts without error marks.
  return isSignUp() && !username_.isEmpty() && usernameRuleError(username_).has_value();
}

bool AuthFormModel::isPasswordInvalid() const {
  return isSignUp() && !password_.isEmpty() && passwordRuleError(password_).has_value();
}

bool AuthFormModel::isSubmitEnabled() const {
  if (session_.isAuthenticating()) return false;
  if (isSignUp()) return !validateCredentials(username_, password_).has_value();
  // Sign-in stays enabled even with empty fields; submitForm then shows the broken rule as a
  // message.
  return true;
}

bool AuthFormModel::isAuthenticating() const { return session_.isAuthenticating(); }

QString AuthFormModel::errorText() const {
  // A local message hides the session's error until an edit, a mode switch or a passing submit
  // clears it.
  if (localError_) return *localError_;
  return session_.authError().value_or(QString());
}

void AuthFormModel::submit() { detach(submitForm()); }

QCoro::Task<void> AuthFormModel::submitForm() {
  // Everything before the await runs at the call; `this` is not touched after it.
  if (session_.isAuthenticating()) co_return;
  // Only the candidate is lower-cased: "Alice01" is checked and sent as "alice01" while the field
  // keeps what was typed.
  const QString candidate = firstCharacters(username_.toLower(), kUsernameLength);
  // A passing check stores no value, which also clears the message of an earlier attempt.
  setLocalError(validateCredentials(candidate, password_));
  if (localError_) co_return;
  co_await runAuthenticate(QPointer(this), &session_, candidate, password_,
                           mode_ == Mode::signIn);
}

// Static and given its own copies, so the attempt can finish after the form is destroyed. The
// session must outlive it.
QCoro::Task<void> AuthFormModel::runAuthenticate(QPointer<AuthFormModel> self,
                                                 AppSession* session, QString username,
                                                 QString password, bool isSignIn) {
  co_await session->authenticate(std::move(username), std::move(password), isSignIn);
  // The guarded pointer is null once the form is gone; a failed attempt leaves the form open.
  if (self && session->isSignedIn()) emit self->dismissRequested();
}

void AuthFormModel::switchMode() {
  mode_ = isSignUp() ? Mode::signIn : Mode::signUp;
  username_ = sanitizeUsername(username_);
  password_.clear();
  localError_.reset();
  isPasswordVisible_ = false;
  emit changed();
  emit focusUsernameRequested();
}

void AuthFormModel::setLocalError(std::optional<QString> error) {
  localError_ = std::move(error);
  emit changed();
}

void AuthFormModel::sessionChanged() {
  const bool signedIn = session_.isSignedIn();
  const bool becameSignedIn = signedIn && !wasSignedIn_;
  // Stored before the signals, so a nested session change does not see the same sign-in as new.
  wasSignedIn_ = signedIn;
  emit changed();
  if (becameSignedIn) emit dismissRequested();
}

}  // namespace corvane
