/*
 * Turns one plan into the strings and the accent colour that its card shows, as free functions
 * without state of their own. The tier decides the name, the badge and whether the card is slate;
 * the duration decides the other colours and, through weekCount, how many weekly prices a plan is
 * measured against. A missing duration or traffic limit has a meaning of its own here and is no
 * error.
 */
#include "ui/growth/SubscriptionPlanCard.h"

#include <QStringList>
#include <cmath>

#include "l10n/Localization.h"
#include "app/Palette.h"

namespace corvane::SubscriptionPlanCard {
namespace {

const QString kFreeTier = QStringLiteral("free");
const QString kProTier = QStringLiteral("pro");

}  // namespace

QString priceText(const AppPlan& plan) {
  const QString currency = plan.currency.trimmed().toUpper();
  const QString amount =
      plan.priceCents < 1 ? QStringLiteral("0")
                          : QString::asprintf("%.2f", static_cast<double>(plan.priceCents) / 100);
  if (currency.isEmpty() || currency == QLatin1String("USD")) return QLatin1Char('$') + amount;
  return currency + QLatin1Char(' ') + amount;
}

QString displayName(const QString& name) {
  const QString trimmed = name.trimmed();
  const QString lower = trimmed.toLower();
  // Only the comparison uses the lower-cased copy, so the rest keeps its case: "PRO Monthly" gives
  // "Monthly". A bare "Pro " has already lost its space to the trim and is caught by the next
  // test.
  if (lower.startsWith(QLatin1String("pro "))) return trimmed.mid(4);
  if (lower == kProTier) return QString();
  return trimmed;
}

QString shownName(const AppPlan& plan) {
  return plan.tier == kProTier ? displayName(plan.name) : plan.name;
}

bool showsProBadge(const AppPlan& plan) { return plan.tier == kProTier; }

QColor accentColor(const AppPlan& plan) {
  if (plan.tier == kFreeTier) return paletteSlate();
  if (!plan.durationDays || *plan.durationDays < 8) return paletteGreen();
  if (*plan.durationDays < 90) return makeSRGBColor(0.48, 0.22, 0.92);
  if (*plan.durationDays < 360) return makeSRGBColor(0.88, 0.14, 0.22);
  return makeSRGBColor(0.96, 0.48, 0.16);
}

std::optional<qint64> weekCount(std::optional<qint64> durationDays) {
  if (!durationDays) return std::nullopt;
  const qint64 days = *durationDays;
  // The bounds run from the longest down once the short plans are out, so their order matters: 365
  // days give 48, 90 give 12, 30 give 4, and 14 reach the division and give 2.
  if (days < 8) return 1;
  if (days > 359) return 48;
  if (days > 89) return 12;
  if (days > 29) return 4;
  return std::max<qint64>(1, std::llround(static_cast<double>(days) / 7));
}

std::optional<QString> savingsText(const AppPlan& plan, const std::optional<AppPlan>& baseline) {
  // A baseline price above zero also keeps fullPrice above zero, which the division below needs.
  if (plan.tier == kFreeTier || !baseline || baseline->priceCents <= 0) return std::nullopt;
  const std::optional<qint64> weeks = weekCount(plan.durationDays);
  if (!weeks || *weeks <= 1) return std::nullopt;
  qint64 fullPrice = 0;
  if (__builtin_mul_overflow(baseline->priceCents, *weeks, &fullPrice)) return std::nullopt;
  if (plan.priceCents >= fullPrice) return std::nullopt;
  qint64 difference = 0;
  if (__builtin_sub_overflow(fullPrice, plan.priceCents, &difference)) return std::nullopt;
  // With a weekly price of 299 and a 30-day plan at 999, fullPrice is 4 × 299 = 1196, the
  // difference 197 and the saving 16.47, shown as 16.
  const double saving = static_cast<double>(difference) / static_cast<double>(fullPrice) * 100.0;
  return localizedFormat(QStringLiteral("Save %d%%"), std::llround(saving));
}

QString trafficText(std::optional<qint64> trafficLimitMB) {
  if (!trafficLimitMB) return localized(QStringLiteral("Unlimited"));
  if (*trafficLimitMB < 1024) return QString::number(*trafficLimitMB) + QStringLiteral("MB");
  // Integer division drops the remainder: 1536 gives "1GB".
  return QString::number(*trafficLimitMB / 1024) + QStringLiteral("GB");
}

QString featureLine(const AppPlan& plan) {
  return QStringList{
      trafficText(plan.trafficLimitMB),
      plan.tier == kFreeTier ? localized(QStringLiteral("Free US node"))
                             : localized(QStringLiteral("All region")),
      localizedFormat(QStringLiteral("%d devices"), plan.deviceLimit),
      localizedFormat(QStringLiteral("%d online"), plan.concurrentLimit),
  }
      .join(QStringLiteral(" \u00B7 "));
}

}  // namespace corvane::SubscriptionPlanCard
