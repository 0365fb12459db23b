#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

namespace corvane {

class AppSession;

// The sign-in and sign-up form: a user ID and a password, the submit that authenticates through
// the session, and the switch between the two modes. Local rule violations never reach the
// service; service failures come back as the session's error text. Asks its view to close as
// soon as the account is signed in.
class AuthFormModel final : public QObject {
  Q_OBJECT
  Q_PROPERTY(Mode mode READ mode NOTIFY changed)
  Q_PROPERTY(bool isSignUp READ isSignUp NOTIFY changed)
  // Both setters clean what is typed; the view shows the cleaned text.
  Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY changed)
  Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
  Q_PROPERTY(bool isPasswordVisible READ isPasswordVisible WRITE setPasswordVisible NOTIFY changed)
  // Sign-up only, while the field is not empty: a user ID or password rule is broken.
  Q_PROPERTY(bool isUsernameInvalid READ isUsernameInvalid NOTIFY changed)
  Q_PROPERTY(bool isPasswordInvalid READ isPasswordInvalid NOTIFY changed)
  Q_PROPERTY(bool isSubmitEnabled READ isSubmitEnabled NOTIFY changed)
  Q_PROPERTY(bool isAuthenticating READ isAuthenticating NOTIFY changed)
  // The local message, else the session's error, else empty.
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  Q_PROPERTY(QString purchasePrompt READ purchasePrompt CONSTANT)

 public:
  enum class Mode { signIn, signUp };
  Q_ENUM(Mode)

  AuthFormModel(AppSession& session, Mode mode, QString purchasePrompt = {},
                QObject* parent = nullptr);
  ~AuthFormModel() override;
  Q_DISABLE_COPY_MOVE(AuthFormModel)

  Mode mode() const { return mode_; }
  bool isSignUp() const { return mode_ == Mode::signUp; }
  const QString& username() const { return username_; }
  // Keeps the first 20 characters; not lower-cased or filtered. Clears the local message.
  void setUsername(const QString& text);
  const QString& password() const { return password_; }
  // Keeps sanitizePassword() of the text. Clears the local message.
  void setPassword(const QString& text);
  bool isPasswordVisible() const { return isPasswordVisible_; }
  void setPasswordVisible(bool visible);
  bool isUsernameInvalid() const;
  bool isPasswordInvalid() const;
  bool isSubmitEnabled() const;
  bool isAuthenticating() const;
  QString errorText() const;
  const QString& purchasePrompt() const { return purchasePrompt_; }

  // The submit button, or Return in the password field: checks the rules on the user ID
  // lower-cased and cut to 20, then authenticates. Nothing while an attempt runs.
  Q_INVOKABLE void submit();
  QCoro::Task<void> submitForm();
  // Flips the mode, cleans the user ID, empties and hides the password, focuses the user ID.
  Q_INVOKABLE void switchMode();

 signals:
  void changed();
  // The account is signed in: the view closes the form (more than once is harmless).
  void dismissRequested();
  void focusUsernameRequested();

 private:
  static QCoro::Task<void> runAuthenticate(QPointer<AuthFormModel> self, AppSession* session,
                                           QString username, QString password, bool isSignIn);
  void setLocalError(std::optional<QString> error);
  void sessionChanged();

  AppSession& session_;
  Mode mode_;
  QString purchasePrompt_;
  QString username_;
  QString password_;
  std::optional<QString> localError_;
  bool isPasswordVisible_ = false;
  bool wasSignedIn_ = false;
};

}  // namespace corvane
