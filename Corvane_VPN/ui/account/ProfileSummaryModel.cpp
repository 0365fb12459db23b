/*
 * Feeds the account card from the session and controls how long a revealed password stays visible.
 * The plan and account getters read the session directly, so changed() is enough to refresh them.
 * togglePasswordReveal() starts reveal() with a request number, and hidePassword() raises that
 * number so that a late answer is discarded. An inactive scene and a newly assigned bootstrap
 * answer both end in hidePassword().
 */
#include "ui/account/ProfileSummaryModel.h"

#include "l10n/Localization.h"
#include "platform/ScenePhase.h"
#include "session/AppSession.h"
#include "support/Detach.h"

namespace corvane {

// The current bootstrap answer and running state are taken as the baseline, so the first session
// change afterwards is compared with real values.
ProfileSummaryModel::ProfileSummaryModel(AppSession& session, ScenePhase& scene, QObject* parent)
    : QObject(parent),
      session_(session),
      lastBootstrap_(session.bootstrap()),
      wasBootstrapping_(session.isBootstrapping()) {
  connect(&session_, &AppSession::changed, this, &ProfileSummaryModel::sessionChanged);
  connect(&scene, &ScenePhase::activeChanged, this, [this](bool active) {
    // Becoming active again does not bring the password back; that takes a new tap.
    if (!active) hidePassword();
  });
}

ProfileSummaryModel::~ProfileSummaryModel() = default;

bool ProfileSummaryModel::isSignedIn() const { return session_.isSignedIn(); }
QString ProfileSummaryModel::accountDisplayName() const { return session_.accountDisplayName(); }
QString ProfileSummaryModel::planDisplayName() const { return session_.planDisplayName(); }
bool ProfileSummaryModel::isProPlan() const {
  return planDisplayName().toLower() == QLatin1String("pro");
}
QString ProfileSummaryModel::remainingTimeText() const { return session_.remainingTimeText(); }
QString ProfileSummaryModel::freeTrafficText() const { return session_.freeTrafficRemainingText(); }
bool ProfileSummaryModel::showsProTraffic() const {
  return session_.proTrafficRemainingText().has_value();
}
QString ProfileSummaryModel::proTrafficText() const {
  return session_.proTrafficRemainingText().value_or(QString());
}
bool ProfileSummaryModel::showsBootstrapError() const {
  return session_.bootstrapError().has_value();
}
QString ProfileSummaryModel::bootstrapError() const {
  return session_.bootstrapError().value_or(QString());
}

QString ProfileSummaryModel::passwordText() const {
  return revealedPassword_.value_or(QString::fromLatin1(kMaskedPassword));
}

QString ProfileSummaryModel::revealIcon() const {
  return isPasswordRevealed() ? QStringLiteral("eye.fill") : QStringLiteral("eye.slash.fill");
}

QString ProfileSummaryModel::revealAccessibleName() const {
  return isPasswordRevealed() ? localized(QStringLiteral("Hide password"))
                              : localized(QStringLiteral("Show password"));
}

void ProfileSummaryModel::setShowPasswordUnavailable(bool show) {
  if (show == showPasswordUnavailable_) return;
  showPasswordUnavailable_ = show;
  emit changed();
}

void ProfileSummaryModel::togglePasswordReveal() {
  if (revealedPassword_) {
    hidePassword();
    return;
  }
  if (isRevealPending_) return;
  isRevealPending_ = true;
  // The request takes the next number. If a tap takes 1 and the scene then turns inactive,
  // hidePassword() raises the count to 2 and the answer for 1 is dropped.
  detach(reveal(QPointer(this), &session_, ++revealRequest_));
}

QCoro::Task<void> ProfileSummaryModel::reveal(QPointer<ProfileSummaryModel> self,
                                              AppSession* session, quint64 request) {
  std::optional<QString> password = co_await session->storedAccountPassword();
  // A stale answer must leave isRevealPending_ alone, since the flag may already belong to a newer
  // tap.
  if (!self || self->revealRequest_ != request) co_return;
  self->isRevealPending_ = false;
  if (password) {
    self->revealedPassword_ = std::move(password);
    emit self->changed();
    co_return;
  }
  // Set before the signal, so a handler that reads the property already finds it true.
  self->setShowPasswordUnavailable(true);
  emit self->passwordUnavailable();
}

void ProfileSummaryModel::hidePassword() {
  // An answer still on its way must not reveal the password after this.
  ++revealRequest_;
  // Lets the next tap start a new request at once instead of being ignored until the dropped
  // answer arrives.
  isRevealPending_ = false;
  if (!revealedPassword_) return;
  revealedPassword_.reset();
  emit changed();
}

void ProfileSummaryModel::chooseChangePassword() {
  setShowPasswordUnavailable(false);
  emit changePasswordRequested();
}

void ProfileSummaryModel::sessionChanged() {
  // Every assignment of the bootstrap answer hides the password: a changed answer, and the end
  // of every bootstrap run, which assigns even an identical one.
  const bool bootstrapEnded = wasBootstrapping_ && !session_.isBootstrapping();
  // Updated only after the line above has used the old value; lastBootstrap_ likewise waits until
  // it has been compared.
  wasBootstrapping_ = session_.isBootstrapping();
  if (bootstrapEnded || session_.bootstrap() != lastBootstrap_) hidePassword();
  lastBootstrap_ = session_.bootstrap();
  // Needed even when hidePassword() has just emitted it, because without a revealed password that
  // call stays silent.
  emit changed();
}

}  // namespace corvane
