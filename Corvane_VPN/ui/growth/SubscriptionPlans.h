#pragma once

#include <QList>
#include <optional>

#include "session/AppConfigTypes.h"

namespace corvane {

// The order and the baseline of the paid plan cards.
namespace SubscriptionPlans {

// The paid plans by duration, shortest first; a plan without a duration counts as 0 days, and
// plans of equal duration keep the catalogue's order.
QList<AppPlan> sortedPaidPlans(QList<AppPlan> purchasablePlans);

// The first of the sorted paid plans whose code contains "week" (case-sensitive), or none.
std::optional<AppPlan> weeklyBaselinePlan(const QList<AppPlan>& sortedPaidPlans);

}  // namespace SubscriptionPlans

}  // namespace corvane
