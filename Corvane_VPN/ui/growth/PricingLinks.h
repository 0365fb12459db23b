#pragma once

#include <QString>
#include <QUrl>
#include <optional>

#include "session/AppConfigTypes.h"

namespace corvane {

// The web checkout: the pricing page "/pricing" on the maker's web host with the query items
// "source" = "macos", "launch" and "username" in that order, and a fragment naming the plan's
// length. The account's user name identifies the buyer; no token ever goes into a link.
namespace PricingLinks {

// "week" (7 days or fewer, zero and negative included), "month" (8 to 31 days, and a plan without
// a duration), "quarter" (32 to 100) or "year" (101 and more).
QString planLengthWord(std::optional<qint64> durationDays);

// The checkout link for `plan`: "launch" is the time of the tap in milliseconds since the epoch,
// rounded half away from zero. None when `webOrigin` is not a usable origin.
std::optional<QUrl> checkoutURL(const QUrl& webOrigin, const AppPlan& plan, const QString& username,
                                double tapSecondsSinceEpoch);

// The pricing page of the payment strip: "source" alone, then "username" when one is known; no
// "launch" and no fragment. None when `webOrigin` is not a usable origin.
std::optional<QUrl> paymentStripURL(const QUrl& webOrigin, const std::optional<QString>& username);

}  // namespace PricingLinks

}  // namespace corvane
