/*
 * Drives ReferralViewModel without any screen, against the fixture's session and its scripted
 * backend. A test scripts replies, calls the model as the view would, waits until the session is
 * idle, and then checks both what the model exposes and which requests went out. The session does
 * the loading and binding, and the model turns its state into a content name, texts, stats and
 * history rows. A reply has to be scripted before the call that triggers its request. Time for the
 * copy check mark moves only when a test advances it.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "GrowthFixture.h"
#include "ui/growth/ReferralViewModel.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::kReferralBindPath;
using test::kReferralHistoryPath;
using test::kReferralMePath;
using test::ScriptedReply;
using test::waitUntil;

class ReferralViewModelTest : public ::testing::Test, public test::GrowthFixture {
 protected:
  // The model works on the fixture's own session, settings, clipboard and share objects, so a test
  // can change or inspect them from outside. The fixed "UTC" keeps the expected dates independent
  // of the machine's zone.
  std::unique_ptr<ReferralViewModel> makeModel() {
    return std::make_unique<ReferralViewModel>(*session, settings, clipboard, share, delay, "UTC");
  }
  qsizetype requestsTo(const QString& path) const { return backend.requestsTo(path).size(); }
  // Also true before any request has started, so most waits join it with the result they expect;
  // on its own it only shows that nothing is running now.
  bool idle() const {
    return !session->isLoadingReferral() && !session->isLoadingReferralHistory() &&
           !session->isBindingReferral();
  }
};

TEST_F(ReferralViewModelTest, SignedOutShowsTheSignInCardAndSendsNothing) {
  auto model = makeModel();
  model->appeared();
  EXPECT_EQ(model->content(), QStringLiteral("signedOut"));
  // The picker still switches; the history load only clears the state.
  model->setSection(QStringLiteral("activity"));
  EXPECT_EQ(model->content(), QStringLiteral("signedOut"));
  model->refresh();
  // Gives anything the calls above may have queued a chance to run; without it the empty request
  // list could just mean "not sent yet".
  QCoreApplication::processEvents();
  EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(ReferralViewModelTest, SignedInLoadsTheOverviewWithItsFigures) {
  signIn();
  // Signing in already loads an overview. Dropping it here lets the model start from nothing, so
  // that "loading" can be seen before "overview".
  session->resetReferralState();
  auto model = makeModel();
  model->appeared();
  EXPECT_EQ(model->content(), QStringLiteral("loading"));
  ASSERT_TRUE(waitUntil([&] { return model->content() == QStringLiteral("overview"); }));
  EXPECT_EQ(requestsTo(kReferralMePath), 1);
  EXPECT_EQ(model->referralCode(), QStringLiteral("abcd1234"));
  EXPECT_EQ(model->displayCode(), QStringLiteral("ABCD-1234"));
  EXPECT_EQ(model->shareText(), QStringLiteral("Corvane VPN referral code: abcd1234"));
  EXPECT_FALSE(model->isBound());
  const QVariantList stats = model->stats();
  ASSERT_EQ(stats.size(), 3);
  // No code is bound in this reply, so the first tile has neither days nor eligibility to show and
  // falls back to the em dash.
  EXPECT_EQ(stats[0].toMap()[QStringLiteral("value")], QStringLiteral("\u2014"));
  EXPECT_EQ(stats[1].toMap()[QStringLiteral("value")], QStringLiteral("12 days"));
  EXPECT_EQ(stats[2].toMap()[QStringLiteral("value")], QStringLiteral("3/10"));
  EXPECT_EQ(model->totalRewardsText(), QStringLiteral("19 Pro days"));
}

TEST_F(ReferralViewModelTest, FailedOverviewShowsTheErrorStateAndRefreshRetries) {
  signIn();
  session->resetReferralState();
  // The queued reply serves one request: the first load takes this failure, and the refresh
  // further down gets the normal answer. The session turns the underscore of "busy_now" into a
  // space for display.
  backend.queueReply(kReferralMePath,
                     ScriptedReply::json(500, QJsonObject{{"ok", false}, {"error", "busy_now"}}));
  auto model = makeModel();
  // Before any load there is no text of the session's: the fixed one.
  EXPECT_EQ(model->content(), QStringLiteral("error"));
  EXPECT_EQ(model->errorStateText(), QStringLiteral("Connection Failed"));
  model->appeared();
  ASSERT_TRUE(waitUntil([&] { return idle(); }));
  EXPECT_EQ(model->content(), QStringLiteral("error"));
  EXPECT_EQ(model->errorStateText(), QStringLiteral("busy now"));
  // Shown by the bind card as well while no code is bound.
  EXPECT_EQ(model->bindErrorText(), QStringLiteral("busy now"));

  model->refresh();
  ASSERT_TRUE(waitUntil([&] { return model->content() == QStringLiteral("overview"); }));
  // A successful load also clears the text from the bind card, since both places show the same
  // session error.
  EXPECT_EQ(model->bindErrorText(), QString());
}

TEST_F(ReferralViewModelTest, ActivityLoadsTheFirstPageEachTimeAndLoadMoreAppends) {
  signIn();
  // The cursor "c1" in the reply is what marks further pages. The next page is scripted with no
  // cursor, which turns hasMoreHistory off.
  backend.setReply(kReferralHistoryPath, ScriptedReply::json(200, test::historyJson(1, 20, "c1")));
  auto model = makeModel();
  model->appeared();
  model->setSection(QStringLiteral("activity"));
  ASSERT_TRUE(waitUntil([&] { return idle() && model->history()->count() == 20; }));
  EXPECT_TRUE(model->hasMoreHistory());

  // Both spies start after the first page is in, so they count only what follows. Appending must
  // arrive as one insertion for all five rows and no reset, so that a view can keep the rows it
  // already has.
  QSignalSpy inserted(model->history(), &QAbstractItemModel::rowsInserted);
  QSignalSpy reset(model->history(), &QAbstractItemModel::modelReset);
  backend.setReply(kReferralHistoryPath, ScriptedReply::json(200, test::historyJson(21, 5, {})));
  model->loadMore();
  ASSERT_TRUE(waitUntil([&] { return idle() && model->history()->count() == 25; }));
  EXPECT_EQ(inserted.size(), 1);
  EXPECT_EQ(reset.size(), 0);
  EXPECT_FALSE(model->hasMoreHistory());

  const QList<test::RecordedRequest> pages = backend.requestsTo(kReferralHistoryPath);
  ASSERT_EQ(pages.size(), 2);
  EXPECT_EQ(pages[0].jsonObject()[QStringLiteral("limit")].toInt(), 20);
  // The first page may leave the cursor out or send it as null; any other value fails.
  EXPECT_FALSE(pages[0].jsonObject().contains(QStringLiteral("cursor")) &&
               !pages[0].jsonObject()[QStringLiteral("cursor")].isNull());
  EXPECT_EQ(pages[1].jsonObject()[QStringLiteral("cursor")].toString(), QStringLiteral("c1"));

  // Overview, then activity again: the first page replaces the list.
  backend.setReply(kReferralHistoryPath, ScriptedReply::json(200, test::historyJson(1, 2, {})));
  model->setSection(QStringLiteral("overview"));
  model->setSection(QStringLiteral("activity"));
  // The count falls from 25 to 2, which proves replacement: appending the same reply would have
  // given 27. The reset spy then holds its one entry.
  ASSERT_TRUE(waitUntil([&] { return idle() && model->history()->count() == 2; }));
  EXPECT_EQ(requestsTo(kReferralHistoryPath), 3);
  EXPECT_EQ(reset.size(), 1);

  const QModelIndex first = model->history()->index(0);
  EXPECT_EQ(first.data(ReferralHistoryModel::rewardIDRole), QStringLiteral("r1"));
  EXPECT_EQ(first.data(ReferralHistoryModel::amountTextRole), QStringLiteral("+5 days"));
  EXPECT_EQ(first.data(ReferralHistoryModel::dateTextRole), QStringLiteral("Jan 10, 2026"));

  // Rows follow the interface language.
  QSignalSpy dataChanged(model->history(), &QAbstractItemModel::dataChanged);
  settings.setLanguage(AppLanguage::japanese);
  EXPECT_EQ(dataChanged.size(), 1);
  EXPECT_EQ(first.data(ReferralHistoryModel::dateTextRole), QStringLiteral("2026/01/10"));
}

TEST_F(ReferralViewModelTest, CopyPutsTheRawCodeOnTheClipboardAndTheCheckMarkRevertsAfterTheFirst) {
  signIn();
  // This code has twelve characters, so the raw and the displayed form differ by more than the
  // hyphen: the display stops after eight, while copying and sharing must give all twelve.
  backend.setReply(kReferralMePath,
                   ScriptedReply::json(200, test::referralMeJson("abcd1234efgh", false)));
  auto model = makeModel();
  model->appeared();
  ASSERT_TRUE(waitUntil([&] { return idle() && model->hasOverview(); }));
  EXPECT_EQ(model->displayCode(), QStringLiteral("ABCD-1234"));

  model->copyCode();
  EXPECT_EQ(clipboard.copied, QStringList{QStringLiteral("abcd1234efgh")});
  EXPECT_TRUE(model->didCopy());
  // The mark's time runs from the first copy and is not extended by the second. The steps reach
  // 600, 1099 and 1100 ms, and the mark goes at 1100. The last step ends at 1700 ms, which is 1.1
  // s after the second copy, and nothing may change there either.
  advance(600ms);
  model->copyCode();
  EXPECT_TRUE(model->didCopy());
  advance(499ms);
  EXPECT_TRUE(model->didCopy());
  advance(1ms);  // 1.1 s after the first copy
  EXPECT_FALSE(model->didCopy());
  advance(600ms);
  EXPECT_FALSE(model->didCopy());

  // Sharing hands the raw code to the way chosen.
  EXPECT_EQ(model->shareTargets(), (QStringList{"copy", "email"}));
  model->share(QStringLiteral("email"));
  model->share(QStringLiteral("copy"));
  ASSERT_EQ(share.shared.size(), 2);
  EXPECT_EQ(share.shared[0].target, ShareService::Target::email);
  EXPECT_EQ(share.shared[0].text, QStringLiteral("Corvane VPN referral code: abcd1234efgh"));
  EXPECT_EQ(share.shared[1].target, ShareService::Target::copy);
}

TEST_F(ReferralViewModelTest, BindSendsTheEightCharactersAndEmptiesTheField) {
  signIn();
  auto model = makeModel();
  model->appeared();
  ASSERT_TRUE(waitUntil([&] { return idle() && model->hasOverview(); }));

  // Spaces and hyphens are dropped, letters are raised and the rest is cut to eight characters, so
  // the final x is lost. The field then shows a hyphen after the fourth character, but the request
  // carries the code without it.
  model->setCodeInput(QStringLiteral("ab cd-12 34x"));
  EXPECT_EQ(model->codeInput(), QStringLiteral("ABCD-1234"));
  EXPECT_TRUE(model->isBindEnabled());
  model->bind();
  EXPECT_FALSE(model->isBindEnabled());  // while the bind runs
  model->bind();                         // Return again: no second request
  ASSERT_TRUE(waitUntil([&] { return idle() && model->isBound(); }));
  const QList<test::RecordedRequest> binds = backend.requestsTo(kReferralBindPath);
  ASSERT_EQ(binds.size(), 1);
  EXPECT_EQ(binds[0].jsonObject()[QStringLiteral("code")].toString(), QStringLiteral("ABCD1234"));
  EXPECT_EQ(model->codeInput(), QString());
  EXPECT_EQ(model->invitedWithText(), QStringLiteral("Invited with: WXYZ-5678"));
  EXPECT_EQ(model->stats()[0].toMap()[QStringLiteral("value")], QStringLiteral("7 days"));
}

TEST_F(ReferralViewModelTest, IncompleteOrRefusedBinds) {
  signIn();
  auto model = makeModel();
  model->appeared();
  ASSERT_TRUE(waitUntil([&] { return idle() && model->hasOverview(); }));

  // Seven characters leave the button disabled, yet bind can still be called directly, so it has
  // to check the length itself. It then sets the card's own message and sends nothing.
  model->setCodeInput(QStringLiteral("abcd123"));
  EXPECT_FALSE(model->isBindEnabled());
  model->bind();
  EXPECT_EQ(model->bindErrorText(),
            QStringLiteral("Enter the complete 8-character referral code."));
  QCoreApplication::processEvents();
  EXPECT_EQ(requestsTo(kReferralBindPath), 0);
  // Editing the field clears the card's own message. The session's refusal further down behaves
  // differently and survives an edit.
  model->setCodeInput(QStringLiteral("abcd1234"));
  EXPECT_EQ(model->bindErrorText(), QString());

  // A refusal keeps the field and shows the session's text until the next referral operation.
  backend.queueReply(
      kReferralBindPath,
      ScriptedReply::json(400, QJsonObject{{"ok", false}, {"error", "code_not_found"}}));
  model->bind();
  ASSERT_TRUE(waitUntil([&] { return idle() && !model->bindErrorText().isEmpty(); }));
  EXPECT_EQ(model->bindErrorText(), QStringLiteral("code not found"));
  EXPECT_EQ(model->codeInput(), QStringLiteral("ABCD-1234"));
  // The ninth character is cut, so the field still holds the same eight, and the refusal stays on
  // show.
  model->setCodeInput(QStringLiteral("ABCD-12345"));
  EXPECT_EQ(model->bindErrorText(), QStringLiteral("code not found"));

  // In Traditional Chinese the card's own message is translated.
  settings.setLanguage(AppLanguage::traditionalChinese);
  // Two characters bring up the length message again, in place of the refusal that was on show
  // until now.
  model->setCodeInput(QStringLiteral("ab"));
  model->bind();
  EXPECT_EQ(model->bindErrorText(), QStringLiteral("請輸入完整的 8 位推薦碼。"));
}

TEST_F(ReferralViewModelTest, SigningOutReturnsToTheOverviewAndEmptiesTheField) {
  signIn();
  auto model = makeModel();
  model->appeared();
  ASSERT_TRUE(waitUntil([&] { return idle() && model->hasOverview(); }));
  model->setSection(QStringLiteral("activity"));
  ASSERT_TRUE(waitUntil([&] { return idle(); }));
  model->setCodeInput(QStringLiteral("abc"));

  // No wait follows: the section, the field and the content must all have changed by the time this
  // call returns.
  session->clearLocalAccountState(false);
  EXPECT_EQ(model->section(), QStringLiteral("overview"));
  EXPECT_EQ(model->codeInput(), QString());
  EXPECT_EQ(model->content(), QStringLiteral("signedOut"));

  // Signing in again loads the overview.
  backend.clearRequests();
  signIn();
  // Neither appeared nor refresh is called after the second sign-in; the overview comes with the
  // sign-in itself.
  EXPECT_TRUE(model->hasOverview());
}

TEST_F(ReferralViewModelTest, AHeldOverviewStaysOnScreenDuringTheReload) {
  signIn();  // the sign-in loaded an overview
  // A held reply keeps the request in flight until releaseHeld, which gives a stable moment to
  // look at the model during a reload. The session is loading then, but the overview from the
  // sign-in is still there, so the content must not fall back to "loading".
  backend.setReply(kReferralMePath,
                   ScriptedReply::held(200, test::referralMeJson("abcd1234", false)));
  auto model = makeModel();
  model->appeared();
  ASSERT_TRUE(backend.waitForRequests(1));
  EXPECT_TRUE(session->isLoadingReferral());
  EXPECT_EQ(model->content(), QStringLiteral("overview"));
  // Lets the reload finish; the wait below could not succeed while the reply was held.
  backend.releaseHeld();
  ASSERT_TRUE(waitUntil([&] { return idle(); }));
}

}  // namespace
}  // namespace corvane
