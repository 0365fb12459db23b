/*
 * Orders the paid plans and picks the one that savings are measured against.
 */
#include "ui/growth/SubscriptionPlans.h"

#include <algorithm>

namespace corvane::SubscriptionPlans {

QList<AppPlan> sortedPaidPlans(QList<AppPlan> purchasablePlans) {
  std::stable_sort(purchasablePlans.begin(), purchasablePlans.end(),
                   [](const AppPlan& a, const AppPlan& b) {
                     return a.durationDays.value_or(0) < b.durationDays.value_or(0);
                   });
  return purchasablePlans;
}

std::optional<AppPlan> weeklyBaselinePlan(const QList<AppPlan>& sortedPaidPlans) {
  for (const AppPlan& plan : sortedPaidPlans) {
    // With the input sorted, the shortest plan wins when several codes match.
    if (plan.code.contains(QLatin1String("week"), Qt::CaseSensitive)) return plan;
  }
  return std::nullopt;
}

}  // namespace corvane::SubscriptionPlans
