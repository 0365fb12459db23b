#pragma once

#include <QColor>
#include <QString>
#include <optional>

#include "session/AppConfigTypes.h"

namespace corvane {

// The texts and colour of one plan card of the subscription screen, derived from the plan, the
// weekly plan that savings are measured against and the current language.
namespace SubscriptionPlanCard {

// "$9.99" for US dollars or no currency, "EUR 9.99" for any other currency; below one cent "$0"
// ("EUR 0"). The currency code is shown upper-cased.
QString priceText(const AppPlan& plan);

// The name trimmed, without a leading "Pro " ("Pro Monthly" gives "Monthly", "pro" gives "").
QString displayName(const QString& name);

// The name on the card: displayName for tier "pro", the name as received for any other tier.
QString shownName(const AppPlan& plan);

bool showsProBadge(const AppPlan& plan);

// Slate for tier "free"; by duration green (none or < 8 days), violet (< 90), red (< 360),
// orange.
QColor accentColor(const AppPlan& plan);

// The number of weeks a plan stands for when its price is compared with the weekly plan:
// 1 below 8 days, 48 above 359, 12 above 89, 4 above 29, else days ÷ 7 rounded (at least 1).
std::optional<qint64> weekCount(std::optional<qint64> durationDays);

// "Save 16%" in the current language, or none: no badge for the free tier, without a priced
// baseline, for a plan of one week or less, when the plan is not cheaper than its weeks at the
// weekly price, or when the figures do not fit in 64 bits.
std::optional<QString> savingsText(const AppPlan& plan, const std::optional<AppPlan>& baseline);

// "Unlimited", "500MB" or "100GB" (whole GB, truncated).
QString trafficText(std::optional<qint64> trafficLimitMB);

// "100GB · All region · 3 devices · 2 online" in the current language.
QString featureLine(const AppPlan& plan);

}  // namespace SubscriptionPlanCard

}  // namespace corvane
