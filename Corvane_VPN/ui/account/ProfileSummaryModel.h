#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

#include "session/DeviceBootstrapTypes.h"

namespace corvane {

class AppSession;
class ScenePhase;

// The account card of the Me screen: who uses the device, the plan figures, the bootstrap error,
// and the stored password revealed on request.
//
// The revealed password comes from the secret store only, at the moment of the tap, and is
// hidden again as soon as the scene stops being active (the popover loses focus or the app leaves
// the active state), the bootstrap answer is assigned, or the card leaves the screen. It is never
// logged, stored or given as an accessible name. While the store has not answered the tap, the
// card stays as it was; whatever hides the password meanwhile also drops that answer.
class ProfileSummaryModel final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY changed)
  Q_PROPERTY(QString accountDisplayName READ accountDisplayName NOTIFY changed)
  Q_PROPERTY(QString planDisplayName READ planDisplayName NOTIFY changed)
  // The pill's pro style: the plan's name is "pro" in any letter case.
  Q_PROPERTY(bool isProPlan READ isProPlan NOTIFY changed)
  Q_PROPERTY(QString remainingTimeText READ remainingTimeText NOTIFY changed)
  Q_PROPERTY(QString freeTrafficText READ freeTrafficText NOTIFY changed)
  Q_PROPERTY(bool showsProTraffic READ showsProTraffic NOTIFY changed)
  Q_PROPERTY(QString proTrafficText READ proTrafficText NOTIFY changed)
  Q_PROPERTY(bool showsBootstrapError READ showsBootstrapError NOTIFY changed)
  Q_PROPERTY(QString bootstrapError READ bootstrapError NOTIFY changed)
  Q_PROPERTY(bool isPasswordRevealed READ isPasswordRevealed NOTIFY changed)
  // The revealed password, or six asterisks.
  Q_PROPERTY(QString passwordText READ passwordText NOTIFY changed)
  // The reveal button's symbol and accessible name.
  Q_PROPERTY(QString revealIcon READ revealIcon NOTIFY changed)
  Q_PROPERTY(QString revealAccessibleName READ revealAccessibleName NOTIFY changed)
  // The alert offered when there is no stored password to reveal.
  Q_PROPERTY(bool showPasswordUnavailable READ showPasswordUnavailable WRITE
                 setShowPasswordUnavailable NOTIFY changed)

 public:
  static constexpr char kMaskedPassword[] = "******";

  ProfileSummaryModel(AppSession& session, ScenePhase& scene, QObject* parent = nullptr);
  ~ProfileSummaryModel() override;
  Q_DISABLE_COPY_MOVE(ProfileSummaryModel)

  bool isSignedIn() const;
  QString accountDisplayName() const;
  QString planDisplayName() const;
  bool isProPlan() const;
  QString remainingTimeText() const;
  QString freeTrafficText() const;
  bool showsProTraffic() const;
  QString proTrafficText() const;
  bool showsBootstrapError() const;
  QString bootstrapError() const;
  bool isPasswordRevealed() const { return revealedPassword_.has_value(); }
  QString passwordText() const;
  QString revealIcon() const;
  QString revealAccessibleName() const;
  bool showPasswordUnavailable() const { return showPasswordUnavailable_; }
  void setShowPasswordUnavailable(bool show);

  // The reveal button: hides a revealed password; otherwise reveals the stored one, or offers
  // the alert when there is none, once the store has answered. A tap while the store answers
  // changes nothing.
  Q_INVOKABLE void togglePasswordReveal();
  Q_INVOKABLE void hidePassword();
  // The alert's "Change Password".
  Q_INVOKABLE void chooseChangePassword();

 signals:
  void changed();
  // There is no stored password: the view offers the alert.
  void passwordUnavailable();
  // The view pushes the change-password screen.
  void changePasswordRequested();

 private:
  void sessionChanged();
  static QCoro::Task<void> reveal(QPointer<ProfileSummaryModel> self, AppSession* session,
                                  quint64 request);

  AppSession& session_;
  std::optional<QString> revealedPassword_;
  bool showPasswordUnavailable_ = false;
  // Counts reveal requests and hidings: an answer for an older one is dropped.
  quint64 revealRequest_ = 0;
  bool isRevealPending_ = false;
  std::optional<DeviceBootstrapResponse> lastBootstrap_;
  bool wasBootstrapping_ = false;
};

}  // namespace corvane
