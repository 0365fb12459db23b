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

  // The codes of the plan cards drawn pressed.
  QStringList pressedCards() const {
    QStringList codes;
    for (const char* code : {"free", "pro_week", "pro_month", "pro_quarter", "pro_year"}) {
      QQuickItem* card = screen.find(QStringLiteral("planCard_") + QLatin1String(code));
      if (card && card->property("card").toMap()[QStringLiteral("isPressed")].toBool()) {
        codes.append(QLatin1String(code));
      }
    }
    return codes;
  }
  int stackDepth() const {
    QQuickItem* stack = screen.find(QStringLiteral("subscriptionStack"));
    return stack ? stack->property("depth").toInt() : 0;
  }
  bool loginPageOnTop() const {
    QQuickItem* stack = screen.find(QStringLiteral("subscriptionStack"));
    auto* top = stack ? stack->property("currentItem").value<QQuickItem*>() : nullptr;
    return top && top->objectName() == QStringLiteral("purchaseLoginPage") && top->isVisible();
  }

  // Loads the tab signed out and taps the paid card of `code`: the login page is pushed over the
  // plans with the purchase prompt, and the card stays pressed beneath it.
  void tapPaidCardSignedOut(const char* code) {
    ASSERT_TRUE(load("SubscriptionView"));
    const QString card = QStringLiteral("planCard_") + QLatin1String(code);
    ASSERT_TRUE(screen.waitUntil([&] { return screen.isShown(card); }));
    screen.settle();
    ASSERT_TRUE(screen.click(card));
    ASSERT_TRUE(screen.waitUntil([&] { return loginPageOnTop(); }));
    EXPECT_EQ(stackDepth(), 2);
    EXPECT_FALSE(screen.isShown(QStringLiteral("subscriptionRootPage")));
    EXPECT_EQ(screen.text(QStringLiteral("authTitle")), QStringLiteral("Log in"));
    EXPECT_EQ(screen.text(QStringLiteral("authPurchasePrompt")), QStringLiteral("Log in"));
    EXPECT_EQ(pressedCards(), QStringList{QLatin1String(code)});
    EXPECT_TRUE(opener.opened.isEmpty());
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
  ASSERT_TRUE(screen.click("paymentStrip"));
  EXPECT_EQ(openedUrls(), QStringList{QStringLiteral(
                              "https://www.corvane.example/pricing?source=macos&username=alice1")});
}

// A paid plan tapped while signed out waits on the login page; the purchase goes on by itself
// once the user signs in there.
TEST_F(SubscriptionViewTest, SignedOutPurchaseSignsInOnTheLoginPageThenOpensTheCheckout) {
  ASSERT_NO_FATAL_FAILURE(tapPaidCardSignedOut("pro_month"));

  backend.queueReply(test::kSignInPath,
                     test::ScriptedReply::json(200, test::signedInBootstrapJson("alice1")));
  ASSERT_TRUE(screen.typeText(QStringLiteral("usernameRowInput"), QStringLiteral("Alice1")));
  ASSERT_TRUE(screen.typeText(QStringLiteral("passwordRowInput"), QStringLiteral("secret1")));
  ASSERT_TRUE(screen.click(QStringLiteral("authSubmitButton")));
  ASSERT_TRUE(screen.waitUntil([&] { return session->isSignedIn(); }));
  ASSERT_TRUE(screen.waitUntil([&] { return stackDepth() == 1; }));
  EXPECT_TRUE(screen.isShown(QStringLiteral("subscriptionRootPage")));
  EXPECT_EQ(backend.requestsTo(test::kSignInPath).size(), 1);

  // The plan stays pressed through the pause before the checkout.
  advance(199ms);
  EXPECT_TRUE(opener.opened.isEmpty());
  EXPECT_EQ(pressedCards(), QStringList{QStringLiteral("pro_month")});
  advance(1ms);
  EXPECT_EQ(openedUrls(),
            QStringList{QStringLiteral("https://www.corvane.example/pricing?source=macos"
                                       "&launch=1767225600123&username=alice1#plan=month")});
  EXPECT_TRUE(pressedCards().isEmpty());
  EXPECT_EQ(stackDepth(), 1);
}

TEST_F(SubscriptionViewTest, LeavingTheLoginPageSignedOutForgetsThePlan) {
  ASSERT_NO_FATAL_FAILURE(tapPaidCardSignedOut("pro_year"));

  ASSERT_TRUE(screen.click(QStringLiteral("backButton")));
  ASSERT_TRUE(screen.waitUntil([&] { return stackDepth() == 1 && pressedCards().isEmpty(); }));
  EXPECT_TRUE(screen.isShown(QStringLiteral("planCard_pro_year")));
  advance(1s);
  EXPECT_TRUE(opener.opened.isEmpty());
  EXPECT_EQ(stackDepth(), 1);

  // Nothing was kept: the next tap asks for the login again, for the plan tapped then.
  ASSERT_TRUE(screen.click(QStringLiteral("planCard_pro_week")));
  ASSERT_TRUE(screen.waitUntil([&] { return loginPageOnTop(); }));
  EXPECT_EQ(pressedCards(), QStringList{QStringLiteral("pro_week")});
}

}  // namespace
}  // namespace corvane
