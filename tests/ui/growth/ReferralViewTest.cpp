/*
 * Loads ReferralView as a real screen and works it through clicks and typed text, finding items by
 * their object names. The screen, the session, the clipboard and the scripted backend come from
 * the fixture, so one test can follow a click to the request it sends and back to the text it
 * changes. Content appears after asynchronous loads and layout, so each test waits for an item to
 * show before using it. Replies are scripted before the step that asks for them.
 */
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QQuickItem>

#include "GrowthScreenFixture.h"

namespace corvane {
namespace {

using test::kReferralHistoryPath;
using test::kReferralMePath;
using test::ScriptedReply;

class ReferralViewTest : public ::testing::Test, public test::GrowthScreenFixture {
 protected:
  qsizetype requestsTo(const QString& path) const { return backend.requestsTo(path).size(); }
};

TEST_F(ReferralViewTest, SignedOutAsksToSignInAndSendsNothing) {
  ASSERT_TRUE(load("ReferralView"));
  // The card's appearance is the sign that the page is ready; the checks that other items are
  // absent mean something only after it.
  ASSERT_TRUE(screen.waitUntil([&] { return screen.isShown("referralSignInCard"); }));
  EXPECT_TRUE(screen.isShown("referralRulesCard"));
  EXPECT_FALSE(screen.isShown("referralOverviewCard"));
  // The picker switches, the content stays.
  ASSERT_TRUE(screen.click("referralSection_activity"));
  // There is no visible change to wait for here, so the screen is left to settle first; otherwise
  // the checks could pass simply because the click had not taken effect.
  screen.settle();
  EXPECT_TRUE(screen.isShown("referralSignInCard"));
  EXPECT_FALSE(screen.isShown("referralActivity"));
  EXPECT_TRUE(backend.requests().isEmpty());
}

// Signing in from the tab's own card: the screen asks for the overview as soon as the account
// shows, and every such request carries the new account's token.
TEST_F(ReferralViewTest, SigningInFromTheTabLoadsTheOverviewWithTheToken) {
  ASSERT_TRUE(load("ReferralView"));
  ASSERT_TRUE(screen.waitUntil([&] { return screen.isShown("referralSignInCard"); }));
  ASSERT_TRUE(screen.click(QStringLiteral("entryLogInButton")));
  ASSERT_TRUE(screen.waitUntil([&] { return screen.isShown("authFormPage"); }));
  // Must be in place before the form is submitted, since the submit button sends the request this
  // reply answers.
  backend.queueReply(test::kSignInPath,
                     ScriptedReply::json(200, test::signedInBootstrapJson("alice1")));
  ASSERT_TRUE(screen.typeText(QStringLiteral("usernameRowInput"), QStringLiteral("alice1")));
  ASSERT_TRUE(screen.typeText(QStringLiteral("passwordRowInput"), QStringLiteral("secret1")));
  ASSERT_TRUE(screen.click(QStringLiteral("authSubmitButton")));

  // The card alone is not enough: the sign-in and an overview load may still be running when it
  // shows. Waiting for both to end means that the list of requests read below is complete.
  ASSERT_TRUE(screen.waitUntil([&] {
    return screen.isShown("referralOverviewCard") && !session->isAuthenticating() &&
           !session->isLoadingReferral();
  }));
  EXPECT_EQ(screen.text("referralCodeText"), QStringLiteral("ABCD-1234"));
  const QList<test::RecordedRequest> overviews = backend.requestsTo(kReferralMePath);
  // Without this an empty list would skip the loop, and the token check would pass with nothing
  // checked.
  ASSERT_FALSE(overviews.isEmpty());
  for (const test::RecordedRequest& request : overviews) {
    EXPECT_EQ(request.header(QStringLiteral("authorization")).toStdString(), "Bearer at1");
  }
}

TEST_F(ReferralViewTest, OverviewActivityAndLoadMore) {
  signIn();
  backend.setReply(kReferralHistoryPath, ScriptedReply::json(200, test::historyJson(1, 20, "c1")));
  ASSERT_TRUE(load("ReferralView"));
  // The request count is part of the condition because the loading flag is also false before the
  // load has begun.
  ASSERT_TRUE(screen.waitUntil(
      [&] { return requestsTo(kReferralMePath) == 1 && !session->isLoadingReferral(); }));
  ASSERT_TRUE(screen.waitUntil([&] { return screen.isShown("referralOverviewCard"); }));
  EXPECT_EQ(screen.text("referralCodeText"), QStringLiteral("ABCD-1234"));
  EXPECT_EQ(screen.text("referralStat2Value"), QStringLiteral("3/10"));

  ASSERT_TRUE(screen.click("referralSection_activity"));
  // The first row of the reply stands for the whole page here; its name is the prefix
  // referralHistoryRow_ followed by the reward's ID.
  ASSERT_TRUE(screen.waitUntil([&] { return screen.isShown("referralHistoryRow_r1"); }));
  EXPECT_EQ(screen.text("referralTotalText"), QStringLiteral("19 Pro days"));
  EXPECT_EQ(screen.text("referralHistoryRow_r1Amount"), QStringLiteral("+5 days"));
  EXPECT_EQ(screen.text("referralHistoryRow_r1Date"), QStringLiteral("Jan 10, 2026"));

  // Set only once the first page is on screen, so that "load more" gets this one: three rows from
  // 21 on and no cursor, which makes 23 in all and takes the button away.
  backend.setReply(kReferralHistoryPath, ScriptedReply::json(200, test::historyJson(21, 3, {})));
  QQuickItem* list = screen.find(QStringLiteral("referralActivity"));
  ASSERT_NE(list, nullptr);
  // Waits for the button to exist rather than to be visible. The call below needs a real object,
  // but not one scrolled into view.
  ASSERT_TRUE(screen.waitUntil([&] { return screen.find("referralLoadMoreButton") != nullptr; }));
  // The button sits below the rows; pressed as a screen reader presses it.
  ASSERT_TRUE(QMetaObject::invokeMethod(screen.find("referralLoadMoreButton"), "clicked"));
  ASSERT_TRUE(screen.waitUntil([&] { return list->property("count").toInt() == 23; }));
  EXPECT_FALSE(screen.isShown("referralLoadMoreButton"));

  const QList<test::RecordedRequest> pages = backend.requestsTo(kReferralHistoryPath);
  ASSERT_EQ(pages.size(), 2);
  EXPECT_EQ(pages[0].jsonObject()[QStringLiteral("limit")].toInt(), 20);
  EXPECT_EQ(pages[1].jsonObject()[QStringLiteral("cursor")].toString(), QStringLiteral("c1"));
}

// The own code and the bind field draw their codes in a fixed-width face, so that a code's
// characters line up whatever they are.
TEST_F(ReferralViewTest, CodesAreDrawnInAFixedWidthFace) {
  signIn();
  ASSERT_TRUE(load("ReferralView"));
  ASSERT_TRUE(screen.waitUntil([&] { return screen.isShown("referralOverviewCard"); }));
  for (const char* name : {"referralCodeText", "referralCodeInput"}) {
    QQuickItem* item = screen.find(QString::fromLatin1(name));
    ASSERT_NE(item, nullptr) << name;
    const QFont font = item->property("font").value<QFont>();
    const QFontMetricsF metrics(font);
    // Each string has four characters, so in a fixed-width face all of them are as wide as "MMMM".
    // In a proportional face "IIII" would come out narrower and fail.
    for (const char* glyphs : {"IIII", "----", "0000", "WWWW"}) {
      EXPECT_EQ(metrics.horizontalAdvance(QLatin1String(glyphs)),
                metrics.horizontalAdvance(QStringLiteral("MMMM")))
          << name << " " << glyphs;
    }
  }
  const QFont code = screen.find("referralCodeText")->property("font").value<QFont>();
  EXPECT_EQ(code.pixelSize(), 20);
  EXPECT_EQ(code.weight(), QFont::Bold);
}

TEST_F(ReferralViewTest, CopyPutsTheRawCodeOnTheClipboard) {
  signIn();
  // Scripted after the sign-in, which has already loaded an overview with another code; only the
  // load made by the screen brings this one.
  backend.setReply(kReferralMePath,
                   ScriptedReply::json(200, test::referralMeJson("abcd1234efgh", false)));
  ASSERT_TRUE(load("ReferralView"));
  // The card can show with the overview from the sign-in before the new one arrives. Waiting for
  // the session to hold the twelve-character code keeps the click from copying the older one.
  ASSERT_TRUE(screen.waitUntil([&] {
    return screen.isShown("referralOverviewCard") && session->referralOverview() &&
           session->referralOverview()->referralCode == QStringLiteral("abcd1234efgh");
  }));
  ASSERT_TRUE(screen.click("referralCopyButton"));
  EXPECT_EQ(clipboard.copied, QStringList{QStringLiteral("abcd1234efgh")});
}

TEST_F(ReferralViewTest, TheShareMenuOffersCopyAndAnEmailDraftOfTheShareText) {
  signIn();
  ASSERT_TRUE(load("ReferralView"));
  ASSERT_TRUE(screen.waitUntil([&] { return screen.isShown("referralShareButton"); }));
  ASSERT_TRUE(screen.click("referralShareButton"));
  // The entries belong to a menu that opens on the click, so they are waited for before one is
  // pressed.
  ASSERT_TRUE(screen.waitUntil([&] { return screen.isShown("referralShare_email"); }));
  EXPECT_TRUE(screen.isShown("referralShare_copy"));
  ASSERT_TRUE(screen.click("referralShare_email"));
  ASSERT_TRUE(screen.waitUntil([&] { return !share.shared.isEmpty(); }));
  EXPECT_EQ(share.shared[0].target, ShareService::Target::email);
  EXPECT_EQ(share.shared[0].text, QStringLiteral("Corvane VPN referral code: abcd1234"));
}

TEST_F(ReferralViewTest, BindFieldKeepsTheDisplayFormAndBindsTheCode) {
  signIn();
  ASSERT_TRUE(load("ReferralView"));
  ASSERT_TRUE(screen.waitUntil([&] { return screen.isShown("referralCodeInput"); }));
  // The text goes in through the field itself, so the clean-up must also work while typing: the
  // spaces and the typed hyphen vanish, the x is one character too many, and the field ends with
  // its own hyphen.
  ASSERT_TRUE(screen.typeText("referralCodeInput", QStringLiteral("ab cd-12 34x")));
  EXPECT_EQ(screen.text("referralCodeInput"), QStringLiteral("ABCD-1234"));
  ASSERT_TRUE(screen.click("referralBindButton"));
  ASSERT_TRUE(screen.waitUntil([&] { return screen.isShown("referralInvitedWith"); }));
  // Using value(0) gives an empty request if none was recorded, so a missing bind shows as a
  // failed comparison and not as an index out of range.
  EXPECT_EQ(backend.requestsTo(test::kReferralBindPath)
                .value(0)
                .jsonObject()[QStringLiteral("code")]
                .toString(),
            QStringLiteral("ABCD1234"));
  EXPECT_EQ(screen.text("referralInvitedWithText"), QStringLiteral("Invited with: WXYZ-5678"));
}

// The session ends while the tab is open and the user signs in again from its card: the field
// shows the emptied code, and what is typed next binds.
TEST_F(ReferralViewTest, BindFieldIsEmptyAfterASignOutAndSignInWhileTheTabIsOpen) {
  signIn();
  ASSERT_TRUE(load("ReferralView"));
  ASSERT_TRUE(screen.waitUntil([&] { return screen.isShown("referralCodeInput"); }));
  ASSERT_TRUE(screen.typeText("referralCodeInput", QStringLiteral("ab cd-12 34")));
  EXPECT_EQ(screen.text("referralCodeInput"), QStringLiteral("ABCD-1234"));

  // Ends the session from outside the screen. The view is not loaded again, so the same page has
  // to swap its cards both ways.
  session->clearLocalAccountState(false);
  ASSERT_TRUE(screen.waitUntil([&] { return screen.isShown("referralSignInCard"); }));
  signIn(QStringLiteral("bob1"));
  ASSERT_TRUE(screen.waitUntil([&] { return screen.isShown("referralCodeInput"); }));
  // The field was typed into before the sign-out, so this checks that it still follows the model
  // after being edited by hand, and does not keep ABCD-1234 for the next account.
  EXPECT_EQ(screen.text("referralCodeInput"), QString());
  EXPECT_FALSE(screen.find("referralBindButton")->isEnabled());

  // Goes on to a full bind, because an empty field could still have lost its link to the model;
  // the new code has to reach the button state and the request as well.
  ASSERT_TRUE(screen.typeText("referralCodeInput", QStringLiteral("wxyz5678")));
  EXPECT_EQ(screen.text("referralCodeInput"), QStringLiteral("WXYZ-5678"));
  EXPECT_TRUE(screen.find("referralBindButton")->isEnabled());
  ASSERT_TRUE(screen.click("referralBindButton"));
  ASSERT_TRUE(screen.waitUntil(
      [&] { return backend.requestsTo(test::kReferralBindPath).size() == 1; }));
  EXPECT_EQ(backend.requestsTo(test::kReferralBindPath)[0].jsonObject()[QStringLiteral("code")],
            QStringLiteral("WXYZ5678"));
  // The bind's answer is taken in before the screen goes, so that no request is left in flight.
  ASSERT_TRUE(screen.waitUntil([&] { return screen.isShown("referralInvitedWith"); }));
}

// Every visit of the activity section starts with the total card above the rows, the second too,
// whose list shows again with the rows of the first already in it.
TEST_F(ReferralViewTest, ActivityStartsWithTheTotalOnEveryVisit) {
  signIn();
  backend.setReply(kReferralHistoryPath, ScriptedReply::json(200, test::historyJson(1, 20, "c1")));
  ASSERT_TRUE(load("ReferralView"));
  ASSERT_TRUE(screen.waitUntil([&] { return screen.isShown("referralOverviewCard"); }));
  for (int visit = 1; visit <= 2; ++visit) {
    ASSERT_TRUE(screen.click("referralSection_activity")) << visit;
    // On the second visit the row is there from the first, so its presence alone proves nothing.
    // The request count equal to the visit number shows that this visit's load was sent, and the
    // flag shows that it has ended.
    ASSERT_TRUE(screen.waitUntil([&] {
      return screen.isShown("referralHistoryRow_r1") && requestsTo(kReferralHistoryPath) == visit &&
             !session->isLoadingReferralHistory();
    })) << visit;
    // Positions are read next, so the layout has to come to rest after the rows were replaced.
    screen.settle();
    QQuickItem* list = screen.find(QStringLiteral("referralActivity"));
    QQuickItem* total = screen.find(QStringLiteral("referralTotalCard"));
    ASSERT_NE(list, nullptr);
    ASSERT_NE(total, nullptr);
    ASSERT_TRUE(total->isVisible()) << visit;
    // Taken in the list's own coordinates, so 0 is its upper edge. A negative value would mean
    // that the card's top is scrolled out above it.
    const qreal totalY = total->mapToItem(list, QPointF()).y();
    EXPECT_GE(totalY, 0) << visit;
    EXPECT_GT(screen.find(QStringLiteral("referralHistoryRow_r1"))->mapToItem(list, QPointF()).y(),
              totalY)
        << visit;
    // Leaves the section so that the next pass opens it afresh; after the second pass it just
    // returns to the overview.
    ASSERT_TRUE(screen.click("referralSection_overview")) << visit;
    ASSERT_TRUE(screen.waitUntil([&] { return screen.isShown("referralOverviewCard"); })) << visit;
  }
}

}  // namespace
}  // namespace corvane
