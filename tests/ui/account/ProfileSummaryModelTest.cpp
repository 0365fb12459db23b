/*
 * Tests the account card's model: the name and plan texts it derives from the session, and the
 * reveal of the stored password. A reveal asks the secret store, whose answer may come at once or
 * late, and it is undone when the scene becomes inactive or the session's bootstrap state is
 * assigned again. The tests share one session, scene and secret store through the fixture and make
 * the card themselves, since it reacts to changes that happen during its life.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "l10n/AppLanguage.h"
#include "ui/account/AccountFixture.h"
#include "ui/account/ProfileSummaryModel.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::runSync;
using test::ScriptedReply;

class ProfileSummaryModelTest : public test::AccountFixture {
 protected:
  // Signed in with a stored password, the card made, the password revealed.
  void revealStoredPassword(ProfileSummaryModel& card) {
    // Needs a signed-in session with the password secret1 and a store that answers at once,
    // because the result is checked right after the toggle. A failed ASSERT leaves only this
    // helper, and the caller goes on.
    card.togglePasswordReveal();
    ASSERT_TRUE(card.isPasswordRevealed());
    ASSERT_EQ(card.passwordText(), QStringLiteral("secret1"));
  }
};

TEST_F(ProfileSummaryModelTest, SignedOutShowsGuestAndThePlanFigures) {
  runSync(session->bootstrapDevice());
  ProfileSummaryModel card(*session, scene);
  EXPECT_FALSE(card.isSignedIn());
  EXPECT_EQ(card.accountDisplayName(), QStringLiteral("Guest"));
  EXPECT_EQ(card.planDisplayName(), QStringLiteral("Free"));
  EXPECT_FALSE(card.isProPlan());
  EXPECT_EQ(card.freeTrafficText(), QStringLiteral("1000 MB"));
  EXPECT_FALSE(card.showsProTraffic());
  EXPECT_FALSE(card.showsBootstrapError());

  // The card is not told or rebuilt: the name is worked out when it is read, so a new language
  // shows at the next call.
  setCurrentAppLanguage(AppLanguage::japanese);
  EXPECT_NE(card.accountDisplayName(), QStringLiteral("Guest"));
}

TEST_F(ProfileSummaryModelTest, BootstrapErrorIsOneMoreRow) {
  backend.setReply(test::kBootstrapPath,
                   ScriptedReply::json(500, test::errorJson("device_limit_reached")));
  // Made before the bootstrap, so the error has to reach a card that already exists.
  ProfileSummaryModel card(*session, scene);
  runSync(session->bootstrapDevice());
  EXPECT_TRUE(card.showsBootstrapError());
  EXPECT_EQ(card.bootstrapError(), QStringLiteral("device limit reached"));
}

TEST_F(ProfileSummaryModelTest, RevealShowsTheStoredPasswordAndTogglesBack) {
  signIn(QStringLiteral("Alice"), QStringLiteral("secret1"));
  ProfileSummaryModel card(*session, scene);
  EXPECT_EQ(card.accountDisplayName(), QStringLiteral("alice"));
  // The mask is six stars although secret1 has seven characters, so it tells nothing about the
  // length.
  EXPECT_EQ(card.passwordText(), QStringLiteral("******"));
  // The icon shows the present state, while the accessible name gives the action: a struck-out eye
  // goes with Show password.
  EXPECT_EQ(card.revealIcon(), QStringLiteral("eye.slash.fill"));
  EXPECT_EQ(card.revealAccessibleName(), QStringLiteral("Show password"));
  revealStoredPassword(card);
  EXPECT_EQ(card.revealIcon(), QStringLiteral("eye.fill"));
  EXPECT_EQ(card.revealAccessibleName(), QStringLiteral("Hide password"));
  card.togglePasswordReveal();
  EXPECT_EQ(card.passwordText(), QStringLiteral("******"));
}

TEST_F(ProfileSummaryModelTest, RevealedPasswordIsHiddenAgain) {
  signIn();
  struct Row {
    const char* name;
    std::function<void()> event;
  };
  // Each row is an event that must end a reveal, together with the name printed if it does not.
  const Row rows[] = {
      {"the scene becomes inactive", [this] { scene.setActive(false); }},
      // An identical answer hides it too: every assignment counts.
      {"a bootstrap returns", [this] { runSync(session->bootstrapDevice()); }},
      {"the bootstrap answer changes", [this] { session->clearLocalAccountState(false); }},
  };
  for (const Row& row : rows) {
    // Rows leave their marks: the first turns the scene off and the last signs out. Both are put
    // right here, so each row starts from the same state.
    scene.setActive(true);
    if (!session->isSignedIn()) signIn();
    ProfileSummaryModel card(*session, scene);
    revealStoredPassword(card);
    row.event();
    // Checked right after the event, with no wait, so the password may not linger on the card.
    EXPECT_FALSE(card.isPasswordRevealed()) << row.name;
    EXPECT_EQ(card.passwordText(), QStringLiteral("******")) << row.name;
  }
}

// The store answers the tap late: the card stays masked meanwhile, a second tap asks nothing
// more, and whatever hides the password before the answer comes also drops the answer.
TEST_F(ProfileSummaryModelTest, ARevealAnsweredLateShowsOnlyWhileStillWanted) {
  struct Row {
    const char* name;
    std::function<void()> meanwhile;
    bool revealed;
  };
  // The pair differs only in what happens before the answer, which shows that the loss of focus is
  // what drops it.
  const Row rows[] = {
      {"nothing happens meanwhile", [] {}, true},
      {"the scene becomes inactive", [this] { scene.setActive(false); }, false},
  };
  signIn();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    scene.setActive(true);
    ProfileSummaryModel card(*session, scene);
    QSignalSpy unavailable(&card, &ProfileSummaryModel::passwordUnavailable);
    // Signing in and the previous row also used the store; clearing the record makes the count
    // below belong to this reveal.
    secrets.clearCalls();
    // Other tasks may still be running, so the wait below compares with this number and not with
    // zero.
    const int detachedBefore = runningDetachedTasks();
    secrets.holdAnswers();
    card.togglePasswordReveal();
    // The second tap comes while the first is unanswered. It neither asks the store again nor
    // cancels the first, as the first row still ends revealed.
    card.togglePasswordReveal();
    EXPECT_FALSE(card.isPasswordRevealed());
    EXPECT_EQ(secrets.heldCount(), 1);
    row.meanwhile();
    secrets.holdAnswers(false);
    // Waits for the task to end and not for the card to change, because in the second row the card
    // never changes.
    ASSERT_TRUE(test::waitUntil([&] { return runningDetachedTasks() <= detachedBefore; }));
    EXPECT_EQ(card.isPasswordRevealed(), row.revealed);
    EXPECT_EQ(card.passwordText(),
              row.revealed ? QStringLiteral("secret1") : QStringLiteral("******"));
    EXPECT_EQ(secrets.calls().size(), 1);
    // A dropped answer is not a missing password, so it must not raise the alert.
    EXPECT_EQ(unavailable.count(), 0);
  }
}

TEST_F(ProfileSummaryModelTest, WithoutAStoredPasswordTheAlertLeadsToChangePassword) {
  signIn();
  // Set after signing in and for reads only, so the sign-in itself runs with a working store.
  secrets.setUnavailable(test::FakeSecretStore::Operation::read);
  ProfileSummaryModel card(*session, scene);
  QSignalSpy unavailable(&card, &ProfileSummaryModel::passwordUnavailable);
  QSignalSpy changePassword(&card, &ProfileSummaryModel::changePasswordRequested);
  card.togglePasswordReveal();
  EXPECT_FALSE(card.isPasswordRevealed());
  // The flag keeps the alert open until it is answered, while the signal is sent once for the tap.
  EXPECT_TRUE(card.showPasswordUnavailable());
  EXPECT_EQ(unavailable.count(), 1);

  // "Cancel" leaves everything as it was.
  card.setShowPasswordUnavailable(false);
  EXPECT_EQ(changePassword.count(), 0);

  // Cancelling did not use up the alert: another tap fails the same way and opens it again, and
  // this time the other button is chosen.
  card.togglePasswordReveal();
  card.chooseChangePassword();
  EXPECT_FALSE(card.showPasswordUnavailable());
  EXPECT_EQ(changePassword.count(), 1);
  EXPECT_FALSE(card.isPasswordRevealed());
}

}  // namespace
}  // namespace corvane
