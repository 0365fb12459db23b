#include <gtest/gtest.h>

#include "GrowthScreenFixture.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

class SubscriptionViewTest : public ::testing::Test, public test::GrowthScreenFixture {
 protected:
  SubscriptionViewTest() { clock.setNow(QDateTime::fromMSecsSinceEpoch(1767225600123, Qt::UTC)); }

  QStringList openedUrls() const {
    QStringList urls;
    for (const QUrl& url : opener.opened) urls.append(url.toString());
    return urls;
  }
};

TEST_F(SubscriptionViewTest, ShowsThePlansInOrderWithTheirTexts) {
  ASSERT_TRUE(load("SubscriptionView"));
  ASSERT_TRUE(screen.waitUntil([&] { return screen.isShown("planCard_pro_year"); }));
  screen.settle();
  const char* order[] = {"planCard_free", "planCard_pro_week", "planCard_pro_month",
                         "planCard_pro_quarter", "planCard_pro_year"};
  qreal lastY = -1;
  for (const char* name : order) {
    QQuickItem* card = screen.find(QString::fromLatin1(name));
    ASSERT_NE(card, nullptr) << name;
    const qreal y = card->mapToScene(QPointF()).y();
    EXPECT_GT(y, lastY) << name;
    lastY = y;
  }
  EXPECT_EQ(screen.text("planCard_pro_monthSavings"), QStringLiteral("Save 16%"));
  EXPECT_EQ(screen.text("planCard_pro_monthPrice"), QStringLiteral("$9.99"));
  EXPECT_EQ(screen.text("planCard_pro_monthName"), QStringLiteral("Monthly"));
  EXPECT_FALSE(screen.isShown("planCard_freeProBadge"));
  EXPECT_TRUE(screen.isShown("planCard_pro_yearProBadge"));
}

TEST_F(SubscriptionViewTest, PaymentStripOpensThePricingPageWithoutLaunch) {
  signIn();
  ASSERT_TRUE(load("SubscriptionView"));
  ASSERT_TRUE(screen.waitUntil([&] { return screen.isShown("paymentStrip"); }));
  ASSERT_TRUE(screen.click("paymentStripArea"));
  EXPECT_EQ(openedUrls(), QStringList{QStringLiteral(
                              "https://www.corvane.example/pricing?source=macos&username=alice1")});
}

}  // namespace
}  // namespace corvane
