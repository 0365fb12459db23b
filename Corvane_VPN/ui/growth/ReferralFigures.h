#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "l10n/AppLanguage.h"
#include "session/AccountTypes.h"

namespace corvane {

// One stat tile of the referral overview: a title in the current language and a figure.
struct ReferralStat {
  QString title;
  QString value;
  friend bool operator==(const ReferralStat&, const ReferralStat&) = default;
};

// One reward as its history row shows it.
struct ReferralHistoryRow {
  QString rewardID;
  QString symbol;      // "gift.fill" for a first-purchase bonus, else "sparkles"
  QString dateText;    // the reversal date when there is one, else the grant date
  QString kindText;    // "Inviter rewards" or "First-purchase bonus", in the current language
  QString amountText;  // "+5 days" or "−5 days" (U+2212)
  bool isReversed = false;
  friend bool operator==(const ReferralHistoryRow&, const ReferralHistoryRow&) = default;
};

// The figures of the referral screen, derived from the backend's answers. Numbers, " days",
// " Pro days" and "/" stay untranslated; titles and kinds are in the current language.
namespace ReferralFigures {

// "—" without a bound code; "7 days" when the bonus days are known; "Eligible" when the bonus is
// only promised; "—" otherwise.
QString firstPurchaseBonusText(const std::optional<BoundReferral>& bound);

// "First-purchase bonus", "Inviter rewards" (the inviter summary's total) and "Friends joined"
// ("3/10"), in this order.
QList<ReferralStat> statTiles(const ReferralMeResponse& overview);

// The total card's figure: the answer's own total followed by " Pro days".
QString totalRewardsText(const ReferralMeResponse& overview);

// A reward date shown as a medium-style date in `language`, in the zone `timeZoneID` (an IANA
// name; empty for the device's zone). A text that is not an internet date-time, with or without
// fractional seconds, is returned unchanged.
QString formatRewardDate(const QString& text, AppLanguage language,
                         const QByteArray& timeZoneID = QByteArray());

ReferralHistoryRow historyRow(const ReferralHistoryItem& item, AppLanguage language,
                              const QByteArray& timeZoneID = QByteArray());

}  // namespace ReferralFigures

}  // namespace corvane
