#include <gtest/gtest.h>

#include <QPointer>

#include "GrowthScreenFixture.h"
#include "ui/growth/SubscriptionViewModel.h"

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
      const auto* values = card ? card->property("card").value<QObject*>() : nullptr;
      if (values && values->property("isPressed").toBool()) {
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

// A tap changes only the tapped card's pressed look: every card keeps its delegate, so the look
// eases in from rest and back out when the highlight ends.
TEST_F(SubscriptionViewTest, TappedCardKeepsItsDelegateAndEasesIntoThePressedLook) {
  ASSERT_TRUE(load("SubscriptionView"));
  ASSERT_TRUE(screen.waitUntil([&] { return screen.isShown("planCard_pro_year"); }));
  screen.settle();
  const QPointer<QQuickItem> card = screen.find("planCard_free");
  const QPointer<QQuickItem> other = screen.find("planCard_pro_month");
  const QPointer<QQuickItem> plate = screen.find("planCard_freePlate");
  ASSERT_TRUE(card && other && plate);
  ASSERT_EQ(plate->scale(), 1.0);
  auto* model = screen.find("subscriptionRootPage")->property("model").value<QObject*>();
  ASSERT_NE(model, nullptr);

  ASSERT_TRUE(QMetaObject::invokeMethod(model, "freePlanTapped"));
  EXPECT_EQ(screen.find("planCard_free"), card.data());
  EXPECT_EQ(screen.find("planCard_pro_month"), other.data());
  ASSERT_TRUE(plate);
  EXPECT_GT(plate->scale(), 0.995);  // the ease has just begun
  ASSERT_TRUE(screen.waitUntil([&] { return plate && qFuzzyCompare(plate->scale(), 0.985); }));

  advance(SubscriptionViewModel::kFreePlanHighlight);
  EXPECT_TRUE(pressedCards().isEmpty());
  EXPECT_EQ(screen.find("planCard_free"), card.data());
  ASSERT_TRUE(plate);
  EXPECT_LT(plate->scale(), 0.99);  // easing back, not jumping
  EXPECT_TRUE(screen.waitUntil([&] { return plate && plate->scale() == 1.0; }));
}

// Texts that shrink to fit stop at their smallest size rounded to the nearest pixel.
TEST_F(SubscriptionViewTest, ShrinkingTextsStopAtTheirRoundedMinimumSize) {
  ASSERT_TRUE(load("SubscriptionView"));
  ASSERT_TRUE(screen.waitUntil([&] { return screen.isShown("planCard_pro_year"); }));
  const struct {
    const char* item;
    int minimumPixelSize;  // of the item's font size times its smallest scale
  } rows[] = {
      {"planCard_pro_monthName", 7},      // 11 × 0.68 = 7.48
      {"planCard_pro_monthFeatures", 5},  // 8 × 0.64 = 5.12
      {"paymentStripCaption", 6},         // 8 × 0.7 = 5.6
  };
  for (const auto& row : rows) {
    QQuickItem* item = screen.find(QString::fromLatin1(row.item));
    ASSERT_NE(item, nullptr) << row.item;
    EXPECT_EQ(item->property("minimumPixelSize").toInt(), row.minimumPixelSize) << row.item;
  }
}

// Every payment badge shows its artwork at the artwork's own size, inside the strip.
TEST_F(SubscriptionViewTest, PaymentBadgesShowAtTheirOwnSizeWithinTheStrip) {
  ASSERT_TRUE(load("SubscriptionView"));
  ASSERT_TRUE(screen.waitUntil([&] { return screen.isShown("planCard_pro_year"); }));
  QQuickItem* strip = screen.find(QStringLiteral("paymentStrip"));
  for (const char* name :
       {"PaymentVisa", "PaymentMastercard", "PaymentApplePay", "PaymentGooglePay", "PaymentCashApp",
        "PaymentStripe", "PaymentAlipay", "PaymentWeChat", "PaymentCrypto"}) {
    QQuickItem* badge = screen.find(QString::fromLatin1(name));
    ASSERT_NE(badge, nullptr) << name;
    EXPECT_TRUE(badge->isVisible()) << name;
    EXPECT_GE(badge->width(), 20) << name;
    EXPECT_EQ(badge->height(), 16) << name;
    const QRectF area = badge->mapRectToItem(strip, badge->boundingRect());
    EXPECT_TRUE(strip->boundingRect().contains(area)) << name;
  }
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
