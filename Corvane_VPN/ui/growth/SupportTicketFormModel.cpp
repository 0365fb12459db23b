#include "ui/growth/SupportTicketFormModel.h"

#include <QCoroFuture>
#include <QtConcurrent>

#include "app/Localization.h"
#include "session/AppSession.h"
#include "support/Detach.h"
#include "tunnel/DiagnosticsRedaction.h"
#include "ui/account/CredentialRules.h"

namespace corvane {

namespace {

// The backend files every ticket of this client under this platform.
const QString kTicketPlatform = QStringLiteral("macos");

}  // namespace

SupportTicketFormModel::SupportTicketFormModel(Category category, AppSession& appSession,
                                               DiagnosticsLog log, QString appVersion,
                                               QObject* parent)
    : QObject(parent),
      category_(category),
      appSession_(appSession),
      log_(std::move(log)),
      appVersion_(std::move(appVersion)) {}

SupportTicketFormModel::~SupportTicketFormModel() = default;

QString SupportTicketFormModel::categoryName(Category category) {
  return category == Category::bug ? QStringLiteral("bug") : QStringLiteral("support");
}

SupportTicketRequest SupportTicketFormModel::makeTicket(Category category, const QString& deviceID,
                                                        const QString& email,
                                                        const QString& issueText,
                                                        const QString& redactedLog,
                                                        const QString& appVersion) {
  SupportTicketRequest ticket;
  ticket.deviceID = deviceID;
  ticket.category = categoryName(category);
  ticket.email = email.trimmed().toLower();
  ticket.message = issueText.trimmed();
  ticket.diagnosticLog = redactedLog.trimmed();
  ticket.appVersion = appVersion;
  ticket.platform = kTicketPlatform;
  return ticket;
}

QString SupportTicketFormModel::readRedactedLog(const DiagnosticsLog& log) {
  return sanitizeDiagnostics(log.readDiagnosticsLog());
}

void SupportTicketFormModel::setEmail(const QString& email) {
  if (email_ == email) return;
  email_ = email;
  emit changed();
}

void SupportTicketFormModel::setIssueText(const QString& text) {
  if (issueText_ == text) return;
  issueText_ = text;
  emit changed();
}

bool SupportTicketFormModel::showsEmailHint() const {
  return !email_.isEmpty() && !isMainstreamEmail(email_);
}

bool SupportTicketFormModel::canSubmit() const {
  return isMainstreamEmail(email_) && !issueText_.trimmed().isEmpty();
}

QString SupportTicketFormModel::submitButtonTitle() const {
  if (isSubmitting_) return localized(QStringLiteral("Submitting"));
  if (didSubmit_) return localized(QStringLiteral("Submitted"));
  return localized(QStringLiteral("Submit your issue"));
}

QString SupportTicketFormModel::submitButtonIcon() const {
  return didSubmit_ ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("paperplane.fill");
}

void SupportTicketFormModel::submitIssue() {
  if (!canSubmit() || isSubmitting_) return;
  isSubmitting_ = true;
  submitError_.reset();
  emit changed();
  detach(submitTask(QPointer<SupportTicketFormModel>(this), &appSession_, log_,
                    Draft{category_, email_, issueText_, appVersion_}));
}

QCoro::Task<void> SupportTicketFormModel::submitTask(QPointer<SupportTicketFormModel> self,
                                                     AppSession* session, DiagnosticsLog log,
                                                     Draft draft) {
  try {
    // Reading and redacting up to a megabyte of log runs on a worker thread, so that the popover
    // keeps drawing meanwhile.
    QFuture<QString> redacted = QtConcurrent::run(&SupportTicketFormModel::readRedactedLog, log);
    const QString redactedLog = co_await redacted;

    const QString deviceID = session->deviceIDStore().loadOrCreateDeviceID();
    session->setDeviceID(deviceID);
    const SupportTicketRequest ticket = makeTicket(draft.category, deviceID, draft.email,
                                                   draft.issueText, redactedLog, draft.appVersion);
    co_await session->api().submitSupportTicket(ticket);
    if (self) self->finish(true, std::nullopt);
  } catch (...) {
    if (self) self->finish(false, AppSession::userFacingMessage(std::current_exception()));
  }
}

void SupportTicketFormModel::finish(bool accepted, std::optional<QString> error) {
  if (accepted) didSubmit_ = true;
  submitError_ = std::move(error);
  isSubmitting_ = false;
  emit changed();
}

}  // namespace corvane
