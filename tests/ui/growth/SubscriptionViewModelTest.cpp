/*
 * Drives SubscriptionViewModel through a visit to the plans: it loads the catalogue, lets a test
 * tap a card or the payment strip, and checks the pressed cards, the login flag and the links
 * handed to the opener. The session, settings, opener, clock and delay come from the fixture and
 * are shared by the models a test creates. Time moves by explicit advance() calls, so the short
 * highlight and the pause before the checkout are checked to the millisecond. A purchase needs a
 * usable user name; without one the plan is remembered until the login page closes or the user
 * signs in.
 */
#include <gtest/gtest.h>

#include "GrowthFixture.h"
#include "app/Palette.h"
#include "ui/growth/SubscriptionViewModel.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::kPlansPath;
using test::ScriptedReply;
using test::waitUntil;

const QUrl kWebOrigin(QStringLiteral("https://www.corvane.example"));

class SubscriptionViewModelTest : public ::testing::Test, public test::GrowthFixture {
 protected:
  SubscriptionViewModelTest() {
    // The odd 123 milliseconds must reappear in the launch parameter of the checkout link, which
    // shows that the time is not cut to whole seconds.
    clock.setNow(QDateTime::fromMSecsSinceEpoch(1767225600123, Qt::UTC));
  }

  // Creates a model and starts its visit. The session must already be in the state the test wants,
  // because a tap takes another path when signed in.
  std::unique_ptr<SubscriptionViewModel> makeModel() {
    auto model = std::make_unique<SubscriptionViewModel>(*session, settings, opener, clock,
                                                         kWebOrigin, delay);
    model->appeared();
    // Waits for either outcome, so a test with a failing catalogue goes on as soon as the error
    // arrives. The result is not checked here; a test that needs cards notices when they are
    // absent.
    test::waitUntil([&] {
      return session->plansConfig().has_value() || session->appConfigError().has_value();
    });
    return model;
  }

  // Collects one value from each card, in card order. A key that a card lacks reads as an empty
  // string, just like an empty value.
  static QStringList field(const QVariantList& cards, const char* name) {
    QStringList values;
    for (const QVariant& card : cards) values.append(card.toMap()[QLatin1String(name)].toString());
    return values;
  }
  // Returns a list rather than a single code, so that two cards pressed at the same time would
  // show up in a comparison.
  QStringList pressedCodes(const SubscriptionViewModel& model) const {
    QStringList codes;
    for (const QVariant& card : model.cards()) {
      if (card.toMap()[QStringLiteral("isPressed")].toBool())
        codes.append(card.toMap()[QStringLiteral("code")].toString());
    }
    return codes;
  }
  QStringList openedUrls() const {
    QStringList urls;
    for (const QUrl& url : opener.opened) urls.append(url.toString());
    return urls;
  }

  // The link for pro_month as the default signIn() user at the fixed clock. The fragment names the
  // plan without its "pro_" prefix.
  const QString monthCheckout = QStringLiteral(
      "https://www.corvane.example/pricing?source=macos&launch=1767225600123&username=alice1"
      "#plan=month");
};

TEST_F(SubscriptionViewModelTest, CardsInOrderWithSavingsAgainstTheWeeklyPlan) {
  setCurrentAppLanguage(AppLanguage::english);
  auto model = makeModel();
  ASSERT_EQ(backend.requestsTo(kPlansPath).size(), 1);
  const QVariantList cards = model->cards();
  EXPECT_EQ(field(cards, "code"),
            (QStringList{"free", "pro_week", "pro_month", "pro_quarter", "pro_year"}));
  EXPECT_EQ(field(cards, "name"),
            (QStringList{"Free", "Weekly", "Monthly", "Quarterly", "Yearly"}));
  // The free card and the weekly card have no savings text: the first costs nothing and the second
  // is the baseline the others are measured against.
  EXPECT_EQ(field(cards, "savingsText"), (QStringList{"", "", "Save 16%", "Save 30%", "Save 65%"}));
  EXPECT_EQ(field(cards, "priceText"), (QStringList{"$0", "$2.99", "$9.99", "$24.99", "$49.99"}));
  EXPECT_EQ(field(cards, "featureLine")[2],
            QStringLiteral("100GB \u00B7 All region \u00B7 3 devices \u00B7 2 online"));
  EXPECT_EQ(cards[0].toMap()[QStringLiteral("accentColor")].value<QColor>(), paletteSlate());
  EXPECT_FALSE(cards[0].toMap()[QStringLiteral("showsProBadge")].toBool());
  EXPECT_TRUE(cards[1].toMap()[QStringLiteral("showsProBadge")].toBool());

  // A catalogue held already is not loaded again by the next visit.
  auto again = makeModel();
  // The second model shares the session of the first, and the request count is still the one from
  // the first visit.
  EXPECT_EQ(backend.requestsTo(kPlansPath).size(), 1);
}

TEST_F(SubscriptionViewModelTest, FailedCatalogueShowsTheErrorAndNoCards) {
  // The reply must be in place before makeModel(), since the catalogue is requested as soon as the
  // model appears.
  backend.setReply(kPlansPath,
                   ScriptedReply::json(503, QJsonObject{{"ok", false}, {"error", "plans_down"}}));
  auto model = makeModel();
  ASSERT_FALSE(model->planLoadError().isEmpty());
  EXPECT_EQ(model->planLoadError(), *session->appConfigError());
  EXPECT_TRUE(model->cards().isEmpty());
}

TEST_F(SubscriptionViewModelTest, FreeCardIsPressedForAMomentAndOpensNothing) {
  auto model = makeModel();
  model->freePlanTapped();
  EXPECT_EQ(pressedCodes(*model), QStringList{QStringLiteral("free")});
  // One millisecond short of the end the card is still pressed; the next step reaches 180 ms and
  // releases it.
  advance(179ms);
  EXPECT_EQ(pressedCodes(*model), QStringList{QStringLiteral("free")});
  advance(1ms);
  EXPECT_TRUE(pressedCodes(*model).isEmpty());
  EXPECT_TRUE(opener.opened.isEmpty());
  EXPECT_FALSE(model->showPurchaseLogin());
}

// What the view shows, the card list, holds every value of every card at each step.
TEST_F(SubscriptionViewModelTest, TheCardListFollowsTheCards) {
  auto model = makeModel();
  // Taken once, before the first step, so the later checks prove that this same list object is
  // updated in place.
  const SubscriptionPlanCardList& list = *model->cardList();
  const auto expectListEqualsCards = [&](const char* step) {
    const QVariantList cards = model->cards();
    // Ends only this call of the lambda when the sizes differ, which keeps the loop below from
    // reading past the end of the cards.
    ASSERT_EQ(list.rowCount(), cards.size()) << step;
    for (int row = 0; row < list.rowCount(); ++row) {
      const QVariantMap card = cards[row].toMap();
      for (auto it = card.begin(); it != card.end(); ++it) {
        // Looks the role up backwards, from name to number. Each key of a card needs a role of the
        // same name; a key without one yields -1 and is reported.
        const int role = list.roleNames().key(it.key().toLatin1(), -1);
        ASSERT_NE(role, -1) << step << " " << it.key().toStdString();
        EXPECT_EQ(list.data(list.index(row), role), it.value())
            << step << " row " << row << " " << it.key().toStdString();
      }
    }
  };
  ASSERT_FALSE(model->cards().isEmpty());
  expectListEqualsCards("loaded");
  model->freePlanTapped();
  expectListEqualsCards("free card pressed");
  advance(SubscriptionViewModel::kFreePlanHighlight);
  expectListEqualsCards("free card released");
  // The cards carry finished texts, so a language change has to reach the list as well, with no
  // new load.
  settings.setLanguage(AppLanguage::japanese);
  expectListEqualsCards("in Japanese");
}

TEST_F(SubscriptionViewModelTest, SignedInWithAUserNameOpensTheCheckoutAtOnce) {
  signIn();
  auto model = makeModel();
  model->paidPlanTapped(QStringLiteral("pro_month"));
  // Checked without advancing the time: the pause applies only to a purchase that resumes after a
  // login.
  EXPECT_EQ(openedUrls(), QStringList{monthCheckout});
  EXPECT_TRUE(pressedCodes(*model).isEmpty());
  EXPECT_FALSE(model->showPurchaseLogin());
}

TEST_F(SubscriptionViewModelTest, SignedOutTheLoginPageWaitsAndThePurchaseResumesAfterSignIn) {
  auto model = makeModel();
  model->paidPlanTapped(QStringLiteral("pro_month"));
  EXPECT_TRUE(model->showPurchaseLogin());
  EXPECT_EQ(pressedCodes(*model), QStringList{QStringLiteral("pro_month")});
  EXPECT_TRUE(opener.opened.isEmpty());

  // The change from signed out to signed in is enough to close the login page and start the pause
  // of 200 ms.
  signIn();
  EXPECT_FALSE(model->showPurchaseLogin());
  // The page's own close after the sign-in changes nothing more.
  model->purchaseLoginClosed(true);
  advance(199ms);
  EXPECT_TRUE(opener.opened.isEmpty());
  EXPECT_EQ(pressedCodes(*model), QStringList{QStringLiteral("pro_month")});
  advance(1ms);
  EXPECT_EQ(openedUrls(), QStringList{monthCheckout});
  EXPECT_TRUE(pressedCodes(*model).isEmpty());
}

TEST_F(SubscriptionViewModelTest, LeavingTheLoginPageForgetsThePlan) {
  struct Row {
    const char* name;
    QString username;  // "" = signed out
  };
  for (const Row& row :
       {Row{"signed out", QString()}, Row{"signed in without a user name", QStringLiteral(" ")}}) {
    // Each row gets its own fixture, so neither a sign-in nor an opened link carries over. The
    // model is declared after it and is therefore destroyed first, while the objects it refers to
    // still exist.
    test::GrowthFixture fixture;
    // The single blank of the second row is not an empty string, so that row does sign in, but
    // with a name that is blank once trimmed.
    if (!row.username.isEmpty()) fixture.signIn(row.username);
    SubscriptionViewModel model(*fixture.session, fixture.settings, fixture.opener, fixture.clock,
                                kWebOrigin, fixture.delay);
    model.appeared();
    ASSERT_TRUE(waitUntil([&] { return fixture.session->plansConfig().has_value(); })) << row.name;
    model.paidPlanTapped(QStringLiteral("pro_year"));
    EXPECT_TRUE(model.showPurchaseLogin()) << row.name;
    EXPECT_EQ(model.selectedPlanCode(), QStringLiteral("pro_year")) << row.name;
    model.purchaseLoginClosed(false);
    EXPECT_FALSE(model.showPurchaseLogin()) << row.name;
    EXPECT_EQ(model.selectedPlanCode(), QString()) << row.name;
    // Goes well past the 200 ms pause, so a purchase that was still pending would have opened its
    // link by now.
    fixture.advance(1s);
    EXPECT_TRUE(fixture.opener.opened.isEmpty()) << row.name;
  }
}

TEST_F(SubscriptionViewModelTest, SignedInWithoutAUserNameResumesWhenThePageClosesAfterSignIn) {
  signIn(QStringLiteral(" "));
  auto model = makeModel();
  model->paidPlanTapped(QStringLiteral("pro_week"));
  EXPECT_TRUE(model->showPurchaseLogin());
  EXPECT_TRUE(opener.opened.isEmpty());

  // Signing in again as an account with a name: the sign-in state never changes, the page closes
  // itself.
  signIn(QStringLiteral("Bob22 "));
  // With no change of the sign-in state to react to, the model keeps the page up until
  // purchaseLoginClosed(true) reports the success. The name "Bob22 " then enters the link trimmed
  // and in lower case.
  EXPECT_TRUE(model->showPurchaseLogin());
  model->purchaseLoginClosed(true);
  EXPECT_FALSE(model->showPurchaseLogin());
  advance(200ms);
  EXPECT_EQ(openedUrls(),
            QStringList{QStringLiteral("https://www.corvane.example/pricing?source=macos&launch="
                                       "1767225600123&username=bob22#plan=week")});
  EXPECT_EQ(model->selectedPlanCode(), QString());
}

TEST_F(SubscriptionViewModelTest, TheResumeOutlivesTheVisit) {
  auto model = makeModel();
  model->paidPlanTapped(QStringLiteral("pro_month"));
  signIn();
  model.reset();  // the tab is left inside the pause
  // The pending purchase must not depend on the destroyed model: it runs on the fixture's delay
  // and opener, which are still alive.
  advance(200ms);
  EXPECT_EQ(openedUrls(), QStringList{monthCheckout});
}

TEST_F(SubscriptionViewModelTest, PaymentStripOpensThePricingPageWithoutLaunch) {
  auto model = makeModel();
  // The strip needs no account and never asks for a login. Its link names no plan and gains the
  // user name only when there is one.
  model->paymentStripTapped();
  signIn();
  model->paymentStripTapped();
  EXPECT_EQ(openedUrls(),
            (QStringList{"https://www.corvane.example/pricing?source=macos",
                         "https://www.corvane.example/pricing?source=macos&username=alice1"}));
  EXPECT_FALSE(model->showPurchaseLogin());
}

}  // namespace
}  // namespace corvane
