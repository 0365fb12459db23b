/*
 * Holds the state of one visit to the referral screen and answers property reads from AppSession
 * at the moment they are asked. Actions start session coroutines without waiting; session changes
 * arrive through AppSession::changed, where sessionChanged() updates the history rows and then
 * emits changed(), which makes the bindings read again. The section, the typed code, the card's
 * own error and the copy feedback live here, and their setters emit changed() themselves. The page
 * must call appeared() once shown: before that, a change of the sign-in state starts no load.
 */
#include "ui/growth/ReferralViewModel.h"

#include <QVariantMap>

#include "app/AppSettings.h"
#include "l10n/Localization.h"
#include "platform/Clipboard.h"
#include "platform/ShareService.h"
#include "session/AppSession.h"
#include "support/Detach.h"
#include "ui/Delay.h"
#include "ui/growth/ReferralCode.h"
#include "ui/growth/ReferralFigures.h"

namespace corvane {
namespace {

const QString kOverview = QStringLiteral("overview");
const QString kActivity = QStringLiteral("activity");

}  // namespace

ReferralViewModel::ReferralViewModel(AppSession& session, AppSettings& settings,
                                     Clipboard& clipboard, ShareService& share, Delay& delay,
                                     QByteArray timeZoneID, QObject* parent)
    : QObject(parent),
      session_(session),
      settings_(settings),
      clipboard_(clipboard),
      share_(share),
      delay_(delay),
      history_(std::move(timeZoneID)),
      wasSignedIn_(session.isSignedIn()) {
  // The session may already hold history when the model is made, and no change signal would
  // announce it.
  history_.setItems(session_.referralHistory());
  QObject::connect(&session_, &AppSession::changed, this, &ReferralViewModel::sessionChanged);
  // Translated texts are not stored, so a new language only needs a new read: the history rows are
  // told through their own model, the other texts through changed().
  QObject::connect(&settings_, &AppSettings::changed, this, [this] {
    history_.retranslate();
    emit changed();
  });
}

ReferralViewModel::~ReferralViewModel() = default;

void ReferralViewModel::sessionChanged() {
  // Rows go first so that a handler of changed() finds the history in step with the session.
  history_.setItems(session_.referralHistory());
  emit changed();
  const bool signedIn = session_.isSignedIn();
  if (signedIn == wasSignedIn_) return;
  // Stored before appeared() runs, so a session change emitted from within it does not start it a
  // second time.
  wasSignedIn_ = signedIn;
  if (hasAppeared_) appeared();
}

void ReferralViewModel::appeared() {
  hasAppeared_ = true;
  if (session_.isSignedIn()) {
    detach(session_.loadReferralOverview());
    return;
  }
  setSection(kOverview);
  setCodeInput(QString());
}

bool ReferralViewModel::isSignedIn() const { return session_.isSignedIn(); }

void ReferralViewModel::setSection(const QString& section) {
  // Unknown names are ignored, and choosing the current section again neither emits nor reloads.
  if (section != kOverview && section != kActivity) return;
  if (section == section_) return;
  section_ = section;
  emit changed();
  // Every switch to the activity reloads the history from its first page.
  if (section_ == kActivity) detach(session_.loadReferralHistory(true));
}

QString ReferralViewModel::content() const {
  // The order decides. Signed out hides everything else, and the activity shows whatever the
  // overview's state. A held overview comes before the loading test, so a refresh keeps the cards
  // in place. "error" is what remains, with or without a message from the session.
  if (!session_.isSignedIn()) return QStringLiteral("signedOut");
  if (section_ == kActivity) return kActivity;
  if (session_.referralOverview()) return kOverview;
  if (session_.isLoadingReferral()) return QStringLiteral("loading");
  return QStringLiteral("error");
}

QString ReferralViewModel::errorStateText() const {
  return session_.referralError().value_or(localized(QStringLiteral("Connection Failed")));
}

bool ReferralViewModel::hasOverview() const { return session_.referralOverview().has_value(); }

QString ReferralViewModel::referralCode() const {
  const auto& overview = session_.referralOverview();
  return overview ? overview->referralCode : QString();
}

QString ReferralViewModel::displayCode() const { return ReferralCode::formatted(referralCode()); }

QString ReferralViewModel::shareText() const {
  return QStringLiteral("Corvane VPN referral code: ") + referralCode();
}

bool ReferralViewModel::isBound() const {
  const auto& overview = session_.referralOverview();
  return overview && overview->boundReferral;
}

QString ReferralViewModel::invitedWithText() const {
  if (!isBound()) return QString();
  return localized(QStringLiteral("Invited with")) + QStringLiteral(": ") +
         ReferralCode::formatted(session_.referralOverview()->boundReferral->code);
}

void ReferralViewModel::setCodeInput(const QString& text) {
  const QString formatted = ReferralCode::formatted(text);
  // Read before the reset: clearing an error must be announced even when the field's text stays
  // the same, because bindErrorText depends on it.
  const bool clearsError = localError_.has_value();
  localError_.reset();
  // A text that formats to the held code is still announced, so that a field showing the typed
  // text takes the display form back.
  if (formatted == codeInput_ && formatted == text && !clearsError) return;
  codeInput_ = formatted;
  emit changed();
}

bool ReferralViewModel::isBindEnabled() const {
  return !session_.isBindingReferral() && ReferralCode::isComplete(codeInput_);
}

bool ReferralViewModel::isBindingReferral() const { return session_.isBindingReferral(); }

QString ReferralViewModel::bindErrorText() const {
  if (localError_) return *localError_;
  return session_.referralError().value_or(QString());
}

QVariantList ReferralViewModel::stats() const {
  QVariantList tiles;
  const auto& overview = session_.referralOverview();
  if (!overview) return tiles;
  for (const ReferralStat& stat : ReferralFigures::statTiles(*overview)) {
    tiles.append(
        QVariantMap{{QStringLiteral("title"), stat.title}, {QStringLiteral("value"), stat.value}});
  }
  return tiles;
}

QString ReferralViewModel::totalRewardsText() const {
  const auto& overview = session_.referralOverview();
  return overview ? ReferralFigures::totalRewardsText(*overview) : QString();
}

bool ReferralViewModel::hasMoreHistory() const {
  return session_.referralHistoryNextCursor().has_value();
}

bool ReferralViewModel::isLoadingHistory() const { return session_.isLoadingReferralHistory(); }

void ReferralViewModel::refresh() { detach(session_.loadReferralOverview()); }

// The false continues the history, where setSection() passes true to start over.
void ReferralViewModel::loadMore() { detach(session_.loadReferralHistory(false)); }

QStringList ReferralViewModel::shareTargets() const {
  QStringList targets;
  for (const ShareService::Target target : share_.targets()) {
    targets.append(target == ShareService::Target::email ? QStringLiteral("email")
                                                         : QStringLiteral("copy"));
  }
  return targets;
}

void ReferralViewModel::share(const QString& target) {
  if (target == QLatin1String("email")) {
    share_.share(ShareService::Target::email, shareText());
  } else if (target == QLatin1String("copy")) {
    share_.share(ShareService::Target::copy, shareText());
  }
}

void ReferralViewModel::copyCode() {
  // The code is copied as the session holds it, not in the display form with its added hyphen.
  clipboard_.setText(referralCode());
  setDidCopy(true);
  // Each copy has its own reset; an earlier one is not cancelled by a later copy.
  detach(endCopyFeedback(QPointer<ReferralViewModel>(this), &delay_));
}

// Static, with a guarded pointer, because the page may drop the model during the wait; `delay` is
// passed apart so that the coroutine never reads it through `self`.
QCoro::Task<void> ReferralViewModel::endCopyFeedback(QPointer<ReferralViewModel> self,
                                                     Delay* delay) {
  // With copies at 0 and 1000 ms, the first reset comes at 1100 ms and ends the feedback of the
  // second after 100 ms.
  co_await delay->wait(kCopyFeedback);
  if (self) self->setDidCopy(false);
}

void ReferralViewModel::bind() {
  const QString code = ReferralCode::normalized(codeInput_);
  // Checked here too because bind() can be called while isBindEnabled is false. The message stays
  // until the field is next set.
  if (ReferralCode::characterCount(code) != ReferralCode::kLength) {
    setLocalError(localized(QStringLiteral("Enter the complete 8-character referral code.")));
    return;
  }
  detach(runBind(QPointer<ReferralViewModel>(this), &session_, code));
}

QCoro::Task<void> ReferralViewModel::runBind(QPointer<ReferralViewModel> self, AppSession* session,
                                             QString code) {
  const bool bound = co_await session->bindReferral(std::move(code));
  // The model may be gone by now, so `self` is tested again. A failed bind leaves the text in the
  // field.
  if (bound && self) self->setCodeInput(QString());
}

void ReferralViewModel::setDidCopy(bool copied) {
  if (didCopy_ == copied) return;
  didCopy_ = copied;
  emit changed();
}

void ReferralViewModel::setLocalError(std::optional<QString> error) {
  if (localError_ == error) return;
  localError_ = std::move(error);
  emit changed();
}

}  // namespace corvane
