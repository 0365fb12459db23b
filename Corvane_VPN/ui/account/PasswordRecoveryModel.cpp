/*
 * Turns the three fields of the recovery form into one support ticket and reports progress through
 * changed(). The setters store the input, the rule methods judge it afresh on each read, and
 * canSubmit() gates submitRequest(). That method takes a copy of the input and hands it to the
 * static runSubmit(), which prepares the device, obtains its identifier and sends the ticket. The
 * model may be destroyed while runSubmit() waits, so it is reached there through a QPointer that
 * is tested before use.
 */
#include "ui/account/PasswordRecoveryModel.h"

#include <QRegularExpression>
#include <QStringList>

#include "l10n/Localization.h"
#include "session/AppSession.h"
#include "session/AppVersion.h"
#include "support/Detach.h"
#include "ui/account/CredentialRules.h"

namespace corvane {

namespace {

constexpr qsizetype kUsernameLength = 20;

}  // namespace

PasswordRecoveryModel::PasswordRecoveryModel(AppSession& session, QObject* parent)
    : QObject(parent), session_(session) {
  prefillDeviceID();
}

PasswordRecoveryModel::~PasswordRecoveryModel() = default;

void PasswordRecoveryModel::setEmail(const QString& email) {
  if (email == email_) return;
  email_ = email;
  emit changed();
}

void PasswordRecoveryModel::setUsername(const QString& text) {
  username_ = sanitizeUsername(text);
  // Announced even when nothing changed, so that the view drops a character it refused.
  emit changed();
}

void PasswordRecoveryModel::setPreviousDeviceID(const QString& deviceID) {
  if (deviceID == previousDeviceID_) return;
  previousDeviceID_ = deviceID;
  emit changed();
}

bool PasswordRecoveryModel::showsEmailHint() const {
  return !email_.isEmpty() && !isMainstreamEmail(email_);
}

QString PasswordRecoveryModel::candidateUsername() const {
  // Lowercased first, then cut to the first 20 graphemes, so "Anna" becomes "anna". The rule check
  // and the ticket both use this form, so the name that was judged is the name that is sent.
  return graphemes(username_.toLower()).mid(0, kUsernameLength).join(QString());
}

std::optional<QString> PasswordRecoveryModel::usernameRuleMessage() const {
  return usernameRuleError(candidateUsername());
}

QString PasswordRecoveryModel::usernameError() const {
  // An empty field shows no error, but canSubmit() asks the rule itself, so silence here does not
  // enable the button.
  if (username_.isEmpty()) return {};
  return usernameRuleMessage().value_or(QString());
}

QString PasswordRecoveryModel::deviceIDError() const {
  if (previousDeviceID_.isEmpty() || isDeviceUUID(previousDeviceID_)) return {};
  return localized(QStringLiteral("Enter a valid device ID."));
}

bool PasswordRecoveryModel::canSubmit() const {
  // didSubmit_ is never reset, so a model files at most one ticket successfully; after a failure
  // it is still false and the user can try again.
  return !isSubmitting_ && !didSubmit_ && isMainstreamEmail(email_) &&
         !usernameRuleMessage().has_value() && isDeviceUUID(previousDeviceID_);
}

bool PasswordRecoveryModel::isDeviceUUID(const QString& text) {
  // Compiled once and anchored at both ends, so a longer text that merely contains an identifier
  // does not match.
  static const QRegularExpression uuid(QRegularExpression::anchoredPattern(QStringLiteral(
      "[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}")));
  return uuid.match(text.trimmed()).hasMatch();
}

QString PasswordRecoveryModel::ticketMessage(const QString& username,
                                             const QString& previousDeviceID) {
  // The field keeps the spaces and letter case as typed, and isDeviceUUID() accepts both, so the
  // identifier is brought to one form here.
  const QStringList lines{
      QStringLiteral("Password recovery request"),
      QStringLiteral("Username: ") + username,
      QStringLiteral("Previous device ID: ") + previousDeviceID.trimmed().toLower(),
  };
  return lines.join(QLatin1Char('\n')).trimmed();
}

void PasswordRecoveryModel::prefillDeviceID() {
  if (previousDeviceID_.isEmpty()) setPreviousDeviceID(session_.deviceID());
}

void PasswordRecoveryModel::submit() { detach(submitRequest()); }

QCoro::Task<void> PasswordRecoveryModel::submitRequest() {
  // Everything before the await runs at the tap; `this` is not touched after it.
  if (!canSubmit()) co_return;
  // Set before the first await, so a second tap during the request fails canSubmit().
  isSubmitting_ = true;
  submitError_.reset();
  emit changed();
  const QString email = email_.trimmed().toLower();
  const QString message = ticketMessage(candidateUsername(), previousDeviceID_);
  // The session travels as a plain pointer and must outlive the request; the model need not.
  co_await runSubmit(QPointer(this), &session_, email, message);
}

QCoro::Task<void> PasswordRecoveryModel::runSubmit(QPointer<PasswordRecoveryModel> self,
                                                   AppSession* session, QString email,
                                                   QString message) {
  co_await session->bootstrapDevice();
  QString deviceID;
  try {
    deviceID = co_await session->deviceIDStore().loadOrCreateDeviceID();
  } catch (const std::exception& error) {
    // Without an identifier no ticket is built; clearing isSubmitting_ makes the button usable
    // again.
    if (!self) co_return;
    self->submitError_ = AppSession::userFacingMessage(error);
    self->isSubmitting_ = false;
    emit self->changed();
    co_return;
  }
  session->setDeviceID(deviceID);

  SupportTicketRequest ticket;
  ticket.deviceID = deviceID;
  ticket.category = QString::fromLatin1(kCategory);
  ticket.email = email;
  ticket.message = message;
  ticket.appVersion = appVersionDisplayString();
  ticket.platform = QString::fromLatin1(kPlatform);

  // Holds the error past the try block, so that success and failure share the check of self and
  // the closing lines.
  std::exception_ptr failure;
  try {
    co_await session->api().submitSupportTicket(std::move(ticket));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    self->submitError_ = AppSession::userFacingMessage(failure);
  } else {
    self->didSubmit_ = true;
  }
  self->isSubmitting_ = false;
  emit self->changed();
}

}  // namespace corvane
