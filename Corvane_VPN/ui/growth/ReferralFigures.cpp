/*
 * Converts the backend's referral answers into the strings the referral screen shows. statTiles()
 * and totalRewardsText() serve the overview, historyRow() a single reward, whose date is formatted
 * through ICU. No result is cached and titles are translated at the time of the call, so a caller
 * must ask again after a language change.
 */
#include "ui/growth/ReferralFigures.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

#include "l10n/Localization.h"
#include "support/Rfc3339.h"

namespace corvane::ReferralFigures {
namespace {

const QString kEmDash = QStringLiteral("\u2014");
const QString kMinusSign = QStringLiteral("\u2212");

QString days(qint64 count) { return QString::number(count) + QStringLiteral(" days"); }

}  // namespace

QString firstPurchaseBonusText(const std::optional<BoundReferral>& bound) {
  if (!bound) return kEmDash;
  // Known days win over the eligible flag, so a bonus with 7 days set reads "7 days" even while
  // the flag is true.
  if (bound->firstPaymentBonusDays) return days(*bound->firstPaymentBonusDays);
  if (bound->firstPaymentBonusEligible) return localized(QStringLiteral("Eligible"));
  return kEmDash;
}

QList<ReferralStat> statTiles(const ReferralMeResponse& overview) {
  const ReferralInviterSummary& summary = overview.inviterSummary;
  return {
      {localized(QStringLiteral("First-purchase bonus")),
       firstPurchaseBonusText(overview.boundReferral)},
      {localized(QStringLiteral("Inviter rewards")), days(summary.rewardDaysTotal)},
      {localized(QStringLiteral("Friends joined")), QString::number(summary.invitedCount) +
                                                        QLatin1Char('/') +
                                                        QString::number(summary.maxInvitees)},
  };
}

QString totalRewardsText(const ReferralMeResponse& overview) {
  return QString::number(overview.rewardDaysTotal) + QStringLiteral(" Pro days");
}

QString formatRewardDate(const QString& text, AppLanguage language, const QByteArray& timeZoneID) {
  const std::optional<QDateTime> instant = parseRfc3339(text);
  if (!instant) return text;

  // ICU calls do nothing when handed a status that already holds a failure, so it must start at
  // zero error.
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale =
      icu::Locale::forLanguageTag(appLanguageCode(language).toStdString(), status);
  if (U_FAILURE(status)) return text;
  std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale));
  if (!format) return text;
  // Without an ID the format keeps ICU's default zone. The zone decides the day shown: 23:30 UTC
  // on the 9th is already the 10th at +09:00. adoptTimeZone() takes ownership of the zone, so it
  // must not be deleted here.
  if (!timeZoneID.isEmpty()) {
    format->adoptTimeZone(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZoneID.toStdString())));
  }
  icu::UnicodeString formatted;
  format->format(static_cast<UDate>(instant->toMSecsSinceEpoch()), formatted);
  // Both types hold UTF-16 units, and the constructor copies them before `formatted` goes away.
  return QString(reinterpret_cast<const QChar*>(formatted.getBuffer()), formatted.length());
}

ReferralHistoryRow historyRow(const ReferralHistoryItem& item, AppLanguage language,
                              const QByteArray& timeZoneID) {
  ReferralHistoryRow row;
  row.rewardID = item.rewardID;
  row.symbol = item.rewardType == QLatin1String("invitee_first_payment_bonus")
                   ? QStringLiteral("gift.fill")
                   : QStringLiteral("sparkles");
  row.dateText = formatRewardDate(item.reversedAt.value_or(item.grantedAt), language, timeZoneID);
  row.kindText = item.rewardType == QLatin1String("inviter_reward")
                     ? localized(QStringLiteral("Inviter rewards"))
                     : localized(QStringLiteral("First-purchase bonus"));
  row.isReversed = item.status == QLatin1String("reversed");
  // The sign follows the status alone: a rewardDays of 5 gives "−5 days" when reversed and "+5
  // days" otherwise.
  row.amountText = (row.isReversed ? kMinusSign : QStringLiteral("+")) + days(item.rewardDays);
  return row;
}

}  // namespace corvane::ReferralFigures
