#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

#include "session/AccountTypes.h"

namespace corvane {

class AppSession;

// The password-recovery request: an e-mail for the reply, the account's user ID and a device ID
// used with the account before, filed as a support ticket. Invalid input never reaches the
// service: the submit stays disabled and each field says what is wrong once it is not empty.
class PasswordRecoveryModel final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
  // The setter keeps sanitizeUsername() of the text.
  Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY changed)
  Q_PROPERTY(QString previousDeviceID READ previousDeviceID WRITE setPreviousDeviceID NOTIFY changed)
  Q_PROPERTY(bool isSubmitting READ isSubmitting NOTIFY changed)
  Q_PROPERTY(bool didSubmit READ didSubmit NOTIFY changed)
  Q_PROPERTY(QString submitError READ submitError NOTIFY changed)
  // The mainstream-mail line under a non-empty e-mail that fails the rules.
  Q_PROPERTY(bool showsEmailHint READ showsEmailHint NOTIFY changed)
  Q_PROPERTY(QString usernameError READ usernameError NOTIFY changed)
  Q_PROPERTY(QString deviceIDError READ deviceIDError NOTIFY changed)
  Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY changed)

 public:
  static constexpr char kCategory[] = "support";
  static constexpr char kPlatform[] = "macos";

  explicit PasswordRecoveryModel(AppSession& session, QObject* parent = nullptr);
  ~PasswordRecoveryModel() override;
  Q_DISABLE_COPY_MOVE(PasswordRecoveryModel)

  const QString& email() const { return email_; }
  void setEmail(const QString& email);
  const QString& username() const { return username_; }
  void setUsername(const QString& text);
  const QString& previousDeviceID() const { return previousDeviceID_; }
  void setPreviousDeviceID(const QString& deviceID);
  bool isSubmitting() const { return isSubmitting_; }
  bool didSubmit() const { return didSubmit_; }
  QString submitError() const { return submitError_.value_or(QString()); }
  bool showsEmailHint() const;
  QString usernameError() const;
  QString deviceIDError() const;
  bool canSubmit() const;

  // True for 32 hexadecimal digits in groups of 8-4-4-4-12 joined by hyphens, either case,
  // after trimming.
  static bool isDeviceUUID(const QString& text);
  // The three lines of the ticket: the request, the user ID and the previous device.
  static QString ticketMessage(const QString& username, const QString& previousDeviceID);

  // Fills an empty device field with this device's identifier, when it is known.
  Q_INVOKABLE void prefillDeviceID();
  // Files the request. The e-mail and the message are taken now, at the tap, so later edits
  // cannot change what is sent.
  Q_INVOKABLE void submit();
  QCoro::Task<void> submitRequest();

 signals:
  void changed();

 private:
  static QCoro::Task<void> runSubmit(QPointer<PasswordRecoveryModel> self, AppSession* session,
                                     QString email, QString message);
  std::optional<QString> usernameRuleMessage() const;
  QString candidateUsername() const;

  AppSession& session_;
  QString email_;
  QString username_;
  QString previousDeviceID_;
  bool isSubmitting_ = false;
  bool didSubmit_ = false;
  std::optional<QString> submitError_;
};

}  // namespace corvane
