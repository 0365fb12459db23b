#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include "session/AccountTypes.h"
#include "tunnel/DiagnosticsLog.h"

namespace corvane {

class AppSession;

// One support-ticket form: the bug report pushed from the support screen and the customer-support
// sheet are the same form with a different category. The ticket carries the e-mail, the message,
// the redacted diagnostics log, this device's identifier and the app version.
//
// A sent request is never cancelled: closing the form during a submission lets the request
// finish; only the state updates of a form that is gone are skipped.
class SupportTicketFormModel final : public QObject {
  Q_OBJECT
  Q_PROPERTY(Category category READ category CONSTANT)
  Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
  Q_PROPERTY(QString issueText READ issueText WRITE setIssueText NOTIFY changed)
  // The e-mail hint shows while the field is not empty and the address is not accepted.
  Q_PROPERTY(bool showsEmailHint READ showsEmailHint NOTIFY changed)
  // The editor's placeholder shows only while the description is exactly empty.
  Q_PROPERTY(bool showsIssuePlaceholder READ showsIssuePlaceholder NOTIFY changed)
  Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY changed)
  Q_PROPERTY(bool isSubmitting READ isSubmitting NOTIFY changed)
  Q_PROPERTY(bool didSubmit READ didSubmit NOTIFY changed)
  Q_PROPERTY(QString submitError READ submitErrorText NOTIFY changed)
  Q_PROPERTY(QString submitButtonTitle READ submitButtonTitle NOTIFY changed)
  // "paperplane.fill" or, once accepted, "checkmark.circle.fill"; the spinner replaces it while
  // submitting.
  Q_PROPERTY(QString submitButtonIcon READ submitButtonIcon NOTIFY changed)

 public:
  enum class Category { bug, support };
  Q_ENUM(Category)

  SupportTicketFormModel(Category category, AppSession& appSession, DiagnosticsLog log,
                         QString appVersion, QObject* parent = nullptr);
  ~SupportTicketFormModel() override;
  Q_DISABLE_COPY_MOVE(SupportTicketFormModel)

  // The wire text of a category: "bug" or "support".
  static QString categoryName(Category category);

  // The ticket as sent: e-mail trimmed and lower-cased, message trimmed, the redacted log trimmed
  // (always present, "" without a log), platform "macos".
  static SupportTicketRequest makeTicket(Category category, const QString& deviceID,
                                         const QString& email, const QString& issueText,
                                         const QString& redactedLog, const QString& appVersion);

  // The whole diagnostics log, redacted. Safe on any thread: it only reads the file.
  static QString readRedactedLog(const DiagnosticsLog& log);
  // The same, read and redacted on worker threads (a large log in pieces side by side); the
  // caller's thread only waits.
  static QCoro::Task<QString> readRedactedLogAside(DiagnosticsLog log);

  Category category() const { return category_; }
  const QString& email() const { return email_; }
  void setEmail(const QString& email);
  const QString& issueText() const { return issueText_; }
  void setIssueText(const QString& text);
  bool showsEmailHint() const;
  bool showsIssuePlaceholder() const { return issueText_.isEmpty(); }
  bool canSubmit() const;
  bool isSubmitting() const { return isSubmitting_; }
  bool didSubmit() const { return didSubmit_; }
  const std::optional<QString>& submitError() const { return submitError_; }
  QString submitButtonTitle() const;
  QString submitButtonIcon() const;

  // Sends a ticket of the texts as they are now. Does nothing while the form cannot be sent or a
  // request runs.
  Q_INVOKABLE void submitIssue();

 signals:
  void changed();

 private:
  struct Draft {
    Category category;
    QString email;
    QString issueText;
    QString appVersion;
  };

  static QCoro::Task<void> submitTask(QPointer<SupportTicketFormModel> self, AppSession* session,
                                      DiagnosticsLog log, Draft draft);
  QString submitErrorText() const { return submitError_.value_or(QString()); }
  void finish(bool accepted, std::optional<QString> error);

  Category category_;
  AppSession& appSession_;
  DiagnosticsLog log_;
  QString appVersion_;
  QString email_;
  QString issueText_;
  bool isSubmitting_ = false;
  bool didSubmit_ = false;
  std::optional<QString> submitError_;
};

}  // namespace corvane
