/*
 * Checks the static SubscriptionPlanCard functions that turn an AppPlan into the texts, badge and
 * colour of a card. The tests feed tables of plans, built by one helper, through these functions
 * and print the row's input on a mismatch. The rows sit on both sides of each threshold, so a
 * moved bound or a changed rounding fails at a named row. Some texts depend on the app-wide
 * language, which the fixture fixes to English before each test and resets afterwards.
 */
#include <gtest/gtest.h>

#include "l10n/AppLanguage.h"
#include "app/Palette.h"
#include "ui/growth/SubscriptionPlanCard.h"

namespace corvane {
namespace {

// The language is shared by the whole process, so a test may switch it midway, as the savings test
// does, and the destructor still resets it when an assertion fails.
class SubscriptionPlanCardTest : public ::testing::Test {
 protected:
  SubscriptionPlanCardTest() { setCurrentAppLanguage(AppLanguage::english); }
  ~SubscriptionPlanCardTest() override { resetCurrentAppLanguageForTesting(); }
};

// Passing std::nullopt for the days leaves the plan without a duration. The traffic limit is not
// set here, so a test that reads it sets it on the returned plan.
AppPlan plan(const char* tier, qint64 priceCents, std::optional<qint64> days,
             const char* currency = "USD") {
  AppPlan p;
  p.code = QStringLiteral("plan");
  p.name = QStringLiteral("Plan");
  p.tier = QString::fromLatin1(tier);
  p.priceCents = priceCents;
  p.currency = QString::fromLatin1(currency);
  p.durationDays = days;
  p.deviceLimit = 3;
  p.concurrentLimit = 2;
  return p;
}

TEST_F(SubscriptionPlanCardTest, PriceTextByAmountAndCurrency) {
  struct Row {
    qint64 cents;
    const char* currency;
    QString expected;
  };
  // Zero and negative amounts both give a bare 0, while a whole amount such as 1000 cents keeps
  // its decimals. The currency is trimmed and upper-cased, and an empty one counts as USD. Other
  // currencies get their code as a prefix and are still divided by 100, so 123456 "jpy" reads JPY
  // 1234.56.
  const Row rows[] = {
      {0, "USD", "$0"},        {1, "USD", "$0.01"},
      {999, "USD", "$9.99"},   {1000, "USD", "$10.00"},
      {-5, "USD", "$0"},       {999, "", "$9.99"},
      {999, " usd ", "$9.99"}, {999, "EUR", "EUR 9.99"},
      {0, "EUR", "EUR 0"},     {123456, "jpy", "JPY 1234.56"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(SubscriptionPlanCard::priceText(plan("pro", row.cents, 30, row.currency)),
              row.expected)
        << row.cents << " " << row.currency;
  }
}

TEST_F(SubscriptionPlanCardTest, NamesAndTheProBadge) {
  struct Row {
    const char* tier;
    QString name;
    QString shown;
    bool badge;
  };
  // Only the exact lower-case tier "pro" earns the badge. For that tier a leading "pro" in any
  // case is cut from the trimmed name, but only as a whole word, so "Professional" stays. Other
  // tiers keep their name untouched, down to the leading blank.
  const Row rows[] = {
      {"pro", QStringLiteral(" Pro Yearly "), "Yearly", true},
      {"pro", QStringLiteral("PRO annual"), "annual", true},
      {"pro", QStringLiteral("\npro\t"), "", true},
      {"pro", QStringLiteral("Professional"), "Professional", true},
      {"free", QStringLiteral("Pro Monthly"), "Pro Monthly", false},
      {"Pro", QStringLiteral(" Pro Monthly"), " Pro Monthly", false},
      {"PRO", QStringLiteral("Pro Monthly"), "Pro Monthly", false},
  };
  for (const Row& row : rows) {
    AppPlan p = plan(row.tier, 999, 30);
    p.name = row.name;
    EXPECT_EQ(SubscriptionPlanCard::shownName(p), row.shown)
        << row.tier << " " << row.name.toStdString();
    EXPECT_EQ(SubscriptionPlanCard::showsProBadge(p), row.badge) << row.tier;
  }
}

TEST_F(SubscriptionPlanCardTest, AccentColoursByTierThenDuration) {
  const QColor violet = makeSRGBColor(0.48, 0.22, 0.92);
  const QColor red = makeSRGBColor(0.88, 0.14, 0.22);
  const QColor orange = makeSRGBColor(0.96, 0.48, 0.16);
  struct Row {
    const char* tier;
    std::optional<qint64> days;
    QColor expected;
  };
  // The tier "free" wins over any duration. Otherwise the days decide: up to 7 or unset is green,
  // 8 to 89 violet, 90 to 359 red, and 360 upwards orange. "Free" with a capital is not the free
  // tier and falls through to its duration.
  const Row rows[] = {
      {"free", 365, paletteSlate()},
      {"free", std::nullopt, paletteSlate()},
      {"pro", 7, paletteGreen()},
      {"pro", std::nullopt, paletteGreen()},
      {"pro", 8, violet},
      {"pro", 89, violet},
      {"pro", 90, red},
      {"pro", 359, red},
      {"pro", 360, orange},
      {"Free", 365, orange},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(SubscriptionPlanCard::accentColor(plan(row.tier, 999, row.days)), row.expected)
        << row.tier << " " << row.days.value_or(-1);
  }
}

TEST_F(SubscriptionPlanCardTest, WeekCounts) {
  // Below 30 days the count is days / 7 rounded to the nearest week, at least 1: 10 / 7 = 1.43
  // gives 1 and 11 / 7 = 1.57 gives 2. From 30 days it is fixed at 4, from 90 at 12 and from 360
  // at 48.
  const std::pair<std::optional<qint64>, std::optional<qint64>> rows[] = {
      {7, 1},    {8, 1},  {10, 1},  {11, 2},
      {17, 2},   {18, 3}, {25, 4},  {29, 4},
      {30, 4},   {89, 4}, {90, 12}, {359, 12},
      {360, 48}, {0, 1},  {-3, 1},  {std::nullopt, std::nullopt},
  };
  for (const auto& [days, weeks] : rows) {
    EXPECT_EQ(SubscriptionPlanCard::weekCount(days), weeks) << days.value_or(-99);
  }
}

TEST_F(SubscriptionPlanCardTest, SavingsAgainstTheWeeklyPlan) {
  struct Row {
    const char* name;
    AppPlan plan;
    std::optional<qint64> baselineCents;
    std::optional<QString> expected;
  };
  // The saving compares the price with the weekly price times the week count. For the month, 4 ×
  // 299 = 1196, and (1196 - 999) / 1196 = 16.5 %, shown as 16. A saving of 2 in 400 is exactly 0.5
  // % and rounds up to 1. An equal or higher price gives no text, and so does a product or
  // difference that does not fit in qint64.
  const Row rows[] = {
      {"month", plan("pro", 999, 30), 299, QStringLiteral("Save 16%")},
      {"year", plan("pro", 4999, 365), 299, QStringLiteral("Save 65%")},
      {"quarter", plan("pro", 2499, 90), 299, QStringLiteral("Save 30%")},
      {"half a per cent goes up", plan("pro", 398, 30), 100, QStringLiteral("Save 1%")},
      {"under half a per cent still shows", plan("pro", 399, 30), 100, QStringLiteral("Save 0%")},
      {"not cheaper", plan("pro", 400, 30), 100, std::nullopt},
      {"dearer", plan("pro", 500, 30), 100, std::nullopt},
      {"the weekly plan itself", plan("pro", 299, 7), 299, std::nullopt},
      {"no duration", plan("pro", 100, std::nullopt), 299, std::nullopt},
      {"free tier", plan("free", 0, 30), 299, std::nullopt},
      {"no baseline", plan("pro", 999, 30), std::nullopt, std::nullopt},
      {"free baseline", plan("pro", 999, 30), 0, std::nullopt},
      {"negative baseline", plan("pro", 999, 30), -1, std::nullopt},
      {"weeks times price overflows", plan("pro", 999, 365), std::numeric_limits<qint64>::max() / 2,
       std::nullopt},
      {"difference overflows", plan("pro", std::numeric_limits<qint64>::min(), 30),
       std::numeric_limits<qint64>::max() / 4, std::nullopt},
  };
  for (const Row& row : rows) {
    std::optional<AppPlan> baseline;
    // A row without baseline cents leaves the baseline empty, which stands for a catalogue with no
    // weekly plan.
    if (row.baselineCents) baseline = plan("pro", *row.baselineCents, 7);
    EXPECT_EQ(SubscriptionPlanCard::savingsText(row.plan, baseline), row.expected) << row.name;
  }

  setCurrentAppLanguage(AppLanguage::german);
  EXPECT_EQ(SubscriptionPlanCard::savingsText(plan("pro", 999, 30), plan("pro", 299, 7)),
            QStringLiteral("16% sparen"));
}

TEST_F(SubscriptionPlanCardTest, TrafficAndFeatureLine) {
  // Amounts under 1024 MB stay in MB. From there whole gigabytes are shown with the rest cut off,
  // so 1536 MB is 1GB rather than 2GB.
  const std::pair<std::optional<qint64>, QString> traffic[] = {
      {std::nullopt, "Unlimited"}, {500, "500MB"}, {1023, "1023MB"}, {1024, "1GB"}, {1536, "1GB"},
      {102400, "100GB"},
  };
  for (const auto& [mb, expected] : traffic) {
    EXPECT_EQ(SubscriptionPlanCard::trafficText(mb), expected) << mb.value_or(-1);
  }

  AppPlan pro = plan("pro", 999, 30);
  pro.trafficLimitMB = 102400;
  EXPECT_EQ(SubscriptionPlanCard::featureLine(pro),
            QStringLiteral("100GB \u00B7 All region \u00B7 3 devices \u00B7 2 online"));
  // The region part follows the tier, while the traffic, device and online parts come from the
  // plan's own limits.
  AppPlan free = plan("free", 0, std::nullopt);
  free.trafficLimitMB = 500;
  free.deviceLimit = 1;
  free.concurrentLimit = 1;
  EXPECT_EQ(SubscriptionPlanCard::featureLine(free),
            QStringLiteral("500MB \u00B7 Free US node \u00B7 1 devices \u00B7 1 online"));
}

}  // namespace
}  // namespace corvane
