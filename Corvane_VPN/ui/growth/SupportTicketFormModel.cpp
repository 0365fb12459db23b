/*
 * Holds the support form's email and issue text and sends them as a ticket together with a
 * redacted diagnostics log. submitIssue takes a snapshot of the form and starts submitTask, which
 * reads and redacts the log on worker threads, obtains the device ID, sends the ticket and reports
 * back through finish. The isSubmitting_ flag spans that whole run and lets only one submission go
 * at a time. The button's title and icon follow from this flag and didSubmit_.
 */
#include "ui/growth/SupportTicketFormModel.h"

#include <QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent>
#include <algorithm>

#include "l10n/Localization.h"
#include "session/AppSession.h"
#include "support/Detach.h"
#include "tunnel/DiagnosticsRedaction.h"
#include "ui/account/CredentialRules.h"

namespace corvane {

namespace {

// The backend files every ticket of this client under this platform.
const QString kTicketPlatform = QStringLiteral("macos");

// A log is redacted in up to this many pieces side by side; smaller logs in fewer.
constexpr int kMaxRedactionPieces = 4;
// Sets how many pieces a log is worth: 150,000 characters give 150,000 / 65,536 = 2, and anything
// shorter than twice this size stays whole.
constexpr qsizetype kMinRedactionPieceChars = 64 * 1024;

QString redactRange(const QString& text, qsizetype from, qsizetype to) {
  return sanitizeDiagnostics(text.mid(from, to - from));
}

// Cut points that split `text` into about `pieces` parts at line feeds: piece i runs from
// cuts[i] to the line feed at cuts[i + 1] - 1 (the last one to the end). Redaction works line by
// line, so the pieces joined again with a line feed redact exactly as the whole text would.
QList<qsizetype> lineCuts(const QString& text, int pieces) {
  QList<qsizetype> cuts{0};
  for (int i = 1; i < pieces; ++i) {
    // The search starts near the ideal cut but not before the last one, so a very long line cannot
    // yield the same cut twice. For "ab\ncd\nef" in 2 pieces it starts at 4, finds the feed at 5
    // and cuts at 6, giving "ab\ncd" and "ef".
    const qsizetype feed = text.indexOf(u'\n', std::max(cuts.last(), text.size() * i / pieces));
    // No line feed is left, so the rest stays one piece and there are fewer cuts than asked for.
    if (feed < 0) break;
    cuts.append(feed + 1);
  }
  return cuts;
}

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
  // Email, message and log are normalised here, while the device ID and version go in unchanged.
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

QCoro::Task<QString> SupportTicketFormModel::readRedactedLogAside(DiagnosticsLog log) {
  QFuture<QString> read = QtConcurrent::run(&DiagnosticsLog::readDiagnosticsLog, log);
  const QString text = co_await read;
  // The quotient is 0 for a small log and is raised to 1; the upper end also respects the thread
  // pool, as more pieces than threads would only queue.
  const int pieces = static_cast<int>(std::clamp<qsizetype>(
      text.size() / kMinRedactionPieceChars, 1,
      std::min(kMaxRedactionPieces, QThreadPool::globalInstance()->maxThreadCount())));
  const QList<qsizetype> cuts = lineCuts(text, pieces);
  QList<QFuture<QString>> redacting;
  for (qsizetype i = 0; i < cuts.size(); ++i) {
    // The line feed before the next cut is left out of the piece, because the join at the end puts
    // it back.
    const qsizetype end = i + 1 < cuts.size() ? cuts[i + 1] - 1 : text.size();
    redacting.append(QtConcurrent::run(&redactRange, text, cuts[i], end));
  }
  QStringList redacted;
  // All pieces are already running by now, so awaiting them one after another costs no parallelism
  // and keeps them in text order.
  for (QFuture<QString>& piece : redacting) redacted.append(co_await piece);
  co_return redacted.join(u'\n');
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
  // An empty field gives no hint, although canSubmit still refuses it.
  return !email_.isEmpty() && !isMainstreamEmail(email_);
}

bool SupportTicketFormModel::canSubmit() const {
  return isMainstreamEmail(email_) && !issueText_.trimmed().isEmpty();
}

QString SupportTicketFormModel::submitButtonTitle() const {
  // Tested before didSubmit_, which stays set once a ticket was accepted, so a further submission
  // shows its progress too.
  if (isSubmitting_) return localized(QStringLiteral("Submitting"));
  if (didSubmit_) return localized(QStringLiteral("Submitted"));
  return localized(QStringLiteral("Submit your issue"));
}

QString SupportTicketFormModel::submitButtonIcon() const {
  return didSubmit_ ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("paperplane.fill");
}

void SupportTicketFormModel::submitIssue() {
  if (!canSubmit() || isSubmitting_) return;
  // Set before the task starts, so a second click during the run is turned away by the check
  // above.
  isSubmitting_ = true;
  submitError_.reset();
  emit changed();
  // The draft is a copy: edits made while the task runs do not reach this ticket.
  detach(submitTask(QPointer<SupportTicketFormModel>(this), &appSession_, log_,
                    Draft{category_, email_, issueText_, appVersion_}));
}

QCoro::Task<void> SupportTicketFormModel::submitTask(QPointer<SupportTicketFormModel> self,
                                                     AppSession* session, DiagnosticsLog log,
                                                     Draft draft) {
  try {
    // Reading and redacting up to a megabyte of log runs on worker threads, so that the popover
    // keeps drawing meanwhile.
    const QString redactedLog = co_await readRedactedLogAside(std::move(log));

    // The ticket carries the device ID, so it has to be loaded, or created, before makeTicket. The
    // session is a plain pointer used after several waits and must outlive the task.
    const QString deviceID = co_await session->deviceIDStore().loadOrCreateDeviceID();
    session->setDeviceID(deviceID);
    const SupportTicketRequest ticket = makeTicket(draft.category, deviceID, draft.email,
                                                   draft.issueText, redactedLog, draft.appVersion);
    co_await session->api().submitSupportTicket(ticket);
    // If the form is gone by now the ticket has still been sent, and only the report to it is
    // dropped.
    if (self) self->finish(true, std::nullopt);
  } catch (...) {
    // A failure in any step above ends here, so isSubmitting_ is cleared and the user can try
    // again with the text still in place.
    if (self) self->finish(false, AppSession::userFacingMessage(std::current_exception()));
  }
}

void SupportTicketFormModel::finish(bool accepted, std::optional<QString> error) {
  if (accepted) didSubmit_ = true;
  submitError_ = std::move(error);
  isSubmitting_ = false;
  // Emitted once, after all three fields are set, so listeners don't see a finished submission
  // with an outdated error.
  emit changed();
}

}  // namespace corvane
