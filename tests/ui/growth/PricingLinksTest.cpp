/*
 * Checks how plans are ordered, how the weekly baseline is picked, and how plan, user name and
 * time become a pricing link. The two helpers below keep the tables short: one builds plans from a
 * code and a duration, the other turns a list back into codes so that an order can be compared.
 */
#include <gtest/gtest.h>

#include "ui/growth/PricingLinks.h"
#include "ui/growth/SubscriptionPlans.h"

namespace corvane {
namespace {

// The name repeats the code, and absent days stand for a plan without a duration.
AppPlan plan(const char* code, std::optional<qint64> days, const char* tier = "pro") {
  AppPlan p;
  p.code = QString::fromLatin1(code);
  p.name = p.code;
  p.tier = QString::fromLatin1(tier);
  p.durationDays = days;
  return p;
}

QStringList codes(const QList<AppPlan>& plans) {
  QStringList result;
  for (const AppPlan& p : plans) result.append(p.code);
  return result;
}

const QUrl kOrigin(QStringLiteral("https://www.corvane.example"));

TEST(SubscriptionPlansTest, SortsStablyByDurationWithMissingAsZero) {
  // The plan without a duration counts as 0 and comes before the 7-day one; the two 30-day plans
  // keep the order they were given in.
  const QList<AppPlan> sorted = SubscriptionPlans::sortedPaidPlans(
      {plan("year", 365), plan("month_a", 30), plan("none", std::nullopt), plan("week", 7),
       plan("month_b", 30)});
  EXPECT_EQ(codes(sorted), (QStringList{"none", "week", "month_a", "month_b", "year"}));
}

TEST(SubscriptionPlansTest, WeeklyBaselineIsTheFirstCodeContainingWeek) {
  EXPECT_EQ(SubscriptionPlans::weeklyBaselinePlan(
                {plan("pro_month", 30), plan("pro_week", 7), plan("pro_week2", 14)})
                ->code,
            QStringLiteral("pro_week"));
  // The match is on the code and is case-sensitive: "pro_Week" is passed over even though it lasts
  // 7 days.
  EXPECT_FALSE(SubscriptionPlans::weeklyBaselinePlan({plan("pro_Week", 7), plan("month", 30)}));
  EXPECT_FALSE(SubscriptionPlans::weeklyBaselinePlan({}));
}

TEST(PricingLinksTest, CheckoutLinkQueryOrderAndPlanWord) {
  // The rows sit on both sides of each limit: up to 7 days is a week, zero and negative included,
  // up to 31 a month, up to 100 a quarter, and beyond that a year. A missing duration gives month
  // here, although sorting treats it as zero.
  const std::pair<std::optional<qint64>, const char*> rows[] = {
      {7, "week"},      {0, "week"},   {-1, "week"},
      {8, "month"},     {31, "month"}, {32, "quarter"},
      {100, "quarter"}, {101, "year"}, {std::nullopt, "month"},
  };
  for (const auto& [days, word] : rows) {
    // The time is given in seconds and appears in milliseconds: 1767225600.25 becomes
    // launch=1767225600250.
    const std::optional<QUrl> url = PricingLinks::checkoutURL(
        kOrigin, plan("p", days), QStringLiteral("alice1"), 1767225600.25);
    ASSERT_TRUE(url) << word;
    EXPECT_EQ(url->toString(), QStringLiteral("https://www.corvane.example/pricing?source=macos&"
                                              "launch=1767225600250&username=alice1#plan=") +
                                   QString::fromLatin1(word))
        << days.value_or(-99);
  }
}

TEST(PricingLinksTest, LaunchRoundsHalfAwayFromZero) {
  // 0.0015 s is 1.5 ms and gives 2, while 1.4 ms gives 1.
  const std::pair<double, const char*> rows[] = {{0.0015, "2"}, {0.0014, "1"}, {0, "0"}};
  for (const auto& [seconds, launch] : rows) {
    const QUrl url =
        *PricingLinks::checkoutURL(kOrigin, plan("p", 30), QStringLiteral("bob"), seconds);
    EXPECT_EQ(url.query(), QStringLiteral("source=macos&launch=%1&username=bob").arg(launch))
        << seconds;
  }
}

TEST(PricingLinksTest, UserNameCannotAddQueryItems) {
  const QUrl url =
      *PricingLinks::checkoutURL(kOrigin, plan("p", 30), QStringLiteral("a&launch=1#x y+"), 1);
  // Compared fully encoded, because the default form of a QUrl query shows some escapes decoded,
  // such as %20 as a space.
  EXPECT_EQ(url.query(QUrl::FullyEncoded),
            QStringLiteral("source=macos&launch=1000&username=a%26launch%3D1%23x%20y%2B"));
  // The # inside the user name must not start the fragment early.
  EXPECT_EQ(url.fragment(), QStringLiteral("plan=month"));
}

TEST(PricingLinksTest, PaymentStripLinkHasNoLaunchAndNoFragment) {
  // Without a user name the whole username item is left out, not sent empty.
  EXPECT_EQ(PricingLinks::paymentStripURL(kOrigin, std::nullopt)->toString(),
            QStringLiteral("https://www.corvane.example/pricing?source=macos"));
  EXPECT_EQ(PricingLinks::paymentStripURL(kOrigin, QStringLiteral("alice1"))->toString(),
            QStringLiteral("https://www.corvane.example/pricing?source=macos&username=alice1"));
  // A development origin is used as given.
  EXPECT_EQ(
      PricingLinks::paymentStripURL(QUrl(QStringLiteral("http://127.0.0.1:8080")), std::nullopt)
          ->toString(),
      QStringLiteral("http://127.0.0.1:8080/pricing?source=macos"));
}

TEST(PricingLinksTest, NoLinkWithoutAUsableOrigin) {
  // An empty address, a text with neither scheme nor host, and a scheme without a host.
  for (const QUrl& origin :
       {QUrl(), QUrl(QStringLiteral("not a url")), QUrl(QStringLiteral("https://"))}) {
    EXPECT_FALSE(PricingLinks::paymentStripURL(origin, std::nullopt))
        << origin.toString().toStdString();
    EXPECT_FALSE(PricingLinks::checkoutURL(origin, plan("p", 30), QStringLiteral("a"), 0));
  }
}

}  // namespace
}  // namespace corvane
