#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

namespace corvane {

class AppSession;

// The change-password form: the new password twice, checked as it is typed, sent through the
// session. On success the screen that pushed the form decides where to go (`succeeded`).
class ChangePasswordViewModel final : public QObject {
  Q_OBJECT
  // Writing either field keeps only what a password may hold and clears the local error.
  Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY changed)
  Q_PROPERTY(QString confirmPassword READ confirmPassword WRITE setConfirmPassword NOTIFY changed)
  Q_PROPERTY(QString newPasswordError READ newPasswordErrorText NOTIFY changed)
  Q_PROPERTY(QString confirmError READ confirmErrorText NOTIFY changed)
  Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY changed)
  Q_PROPERTY(bool isAuthenticating READ isAuthenticating NOTIFY changed)
  // The local error, else the session's last account error; "" when there is none.
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

 public:
  explicit ChangePasswordViewModel(AppSession& appSession, QObject* parent = nullptr);
  ~ChangePasswordViewModel() override;
  Q_DISABLE_COPY_MOVE(ChangePasswordViewModel)

  const QString& newPassword() const { return newPassword_; }
  void setNewPassword(const QString& text);
  const QString& confirmPassword() const { return confirmPassword_; }
  void setConfirmPassword(const QString& text);

  // None while the field is empty, else the password rule's message.
  std::optional<QString> newPasswordError() const;
  // "Passwords do not match." only when the confirmation is not empty and differs.
  std::optional<QString> confirmError() const;
  bool canSubmit() const;
  bool isAuthenticating() const;
  QString errorText() const;

  // Sends the change when the form can be sent; emits `succeeded` when the backend accepted it.
  Q_INVOKABLE void submit();

 signals:
  void changed();
  void succeeded();

 private:
  static QCoro::Task<void> run(QPointer<ChangePasswordViewModel> self, AppSession* session,
                               QString newPassword);
  QString newPasswordErrorText() const { return newPasswordError().value_or(QString()); }
  QString confirmErrorText() const { return confirmError().value_or(QString()); }

  AppSession& appSession_;
  QString newPassword_;
  QString confirmPassword_;
  std::optional<QString> localError_;
};

}  // namespace corvane
