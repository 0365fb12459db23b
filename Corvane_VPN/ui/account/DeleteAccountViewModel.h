#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

namespace corvane {

class AppSession;

// The delete-account screen in its two steps: the warning, then the current password. A deletion
// the backend accepted raises the "Account deleted" alert; its OK (`finish`) emits `finished`.
class DeleteAccountViewModel final : public QObject {
  Q_OBJECT
  // False: the warning step; true: the password step. Never goes back.
  Q_PROPERTY(bool didConfirmWarning READ didConfirmWarning NOTIFY changed)
  // Writing keeps only what a password may hold and clears the local error.
  Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
  Q_PROPERTY(QString passwordError READ passwordErrorText NOTIFY changed)
  Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY changed)
  Q_PROPERTY(bool isAuthenticating READ isAuthenticating NOTIFY changed)
  // The local error, else the session's last account error; "" when there is none.
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  Q_PROPERTY(bool showDeletedAlert READ showDeletedAlert NOTIFY changed)

 public:
  explicit DeleteAccountViewModel(AppSession& appSession, QObject* parent = nullptr);
  ~DeleteAccountViewModel() override;
  Q_DISABLE_COPY_MOVE(DeleteAccountViewModel)

  bool didConfirmWarning() const { return didConfirmWarning_; }
  const QString& password() const { return password_; }
  void setPassword(const QString& text);
  // None while the field is empty, else the password rule's message.
  std::optional<QString> passwordError() const;
  bool canSubmit() const;
  bool isAuthenticating() const;
  QString errorText() const;
  bool showDeletedAlert() const { return showDeletedAlert_; }

  // Continue: on to the password step (the view then focuses the field).
  Q_INVOKABLE void confirmWarning();
  // Delete and Return in the field. An invalid password only sets the local error.
  Q_INVOKABLE void submit();
  // The alert's OK.
  Q_INVOKABLE void finish();

 signals:
  void changed();
  void finished();

 private:
  static QCoro::Task<void> run(QPointer<DeleteAccountViewModel> self, AppSession* session,
                               QString password);
  QString passwordErrorText() const { return passwordError().value_or(QString()); }

  AppSession& appSession_;
  bool didConfirmWarning_ = false;
  QString password_;
  std::optional<QString> localError_;
  bool showDeletedAlert_ = false;
};

}  // namespace corvane
