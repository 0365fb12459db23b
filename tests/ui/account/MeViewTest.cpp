/*
 * Drives the Me screen in a real QQuickView with synthetic mouse and keyboard input, against a
 * backend that plays scripted replies and records the requests it gets. Items are found by name,
 * so the tests depend on the names given in the QML. A test usually sets its replies, loads the
 * screen, acts, and then polls with waitUntil, because answers and page changes arrive through the
 * event loop. Time that the pull header depends on is moved by hand through the fixture's delay
 * object. Where nothing should happen, the test waits a short while first, so that a stray request
 * would have been recorded.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QFile>
#include <QMutex>
#include <QQuickItem>
#include <QStringList>
#include <QTest>

#include "l10n/AppLanguage.h"
#include "l10n/Localization.h"
#include "ui/account/MeScreenFixture.h"
#include "ui/account/MePullRefreshController.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::boundDeviceJson;
using test::devicesJson;
using test::kBootstrapPath;
using test::kDevicesPath;
using test::kSignInPath;
using test::kTicketsPath;
using test::kUnbindPath;
using test::runSync;
using test::ScriptedReply;

// Every message Qt or the product prints while a test runs.
class MessageCapture {
 public:
  // The list is static and outlives each capture, so it is emptied before the handler goes in;
  // otherwise lines from an earlier capture would be searched as well.
  MessageCapture() {
    lines().clear();
    previous_ = qInstallMessageHandler(&MessageCapture::handle);
  }
  // Puts back the handler found at construction, so captures must end in the reverse order of
  // their start. A scoped local variable gives that order.
  ~MessageCapture() { qInstallMessageHandler(previous_); }
  // Qt takes a plain function pointer with no user data, so the handler cannot reach an instance
  // and the lines have to live in static storage.
  static QStringList& lines() {
    static QStringList captured;
    return captured;
  }

 private:
  // Keeps the text whatever its severity. Nothing is passed on to the previous handler, so these
  // messages do not reach the usual output while a capture is alive.
  static void handle(QtMsgType, const QMessageLogContext&, const QString& message) {
    lines().append(message);
  }
  // A null value is valid here: handing it back to Qt restores the default handler.
  QtMessageHandler previous_ = nullptr;
};

// Adds the pull gesture and a bootstrap counter to the fixture, which supplies the screen, the
// session, the backend and the hand-driven delay.
class MeViewTest : public test::MeScreenFixture {
 protected:
  // Drags the Me column down by `dy` from near the top of the popover, as a mouse does.
  void pull(int dy) {
    QQuickView& view = screen.view();
    // Window coordinates; the whole drag starts here and only its vertical part changes.
    const QPoint start(140, 30);
    QTest::mousePress(&view, Qt::LeftButton, {}, start);
    // The drag is cut into steps because a Flickable follows a series of moves, not a single jump.
    // Multiplying before dividing makes the last step exact: for dy = 400 the offsets run 33, 66,
    // ... 400, while dividing first would stop at 33 * 12 = 396. With 16 ms before each move the
    // drag takes about 192 ms.
    for (int step = 1; step <= 12; ++step) {
      QTest::mouseMove(&view, start + QPoint(0, dy * step / 12), 16);
    }
    QTest::mouseRelease(&view, Qt::LeftButton, {}, start + QPoint(0, dy), 16);
    screen.settle();
  }
  // Counts since the backend was created, including bootstraps from the test's own setup, so
  // callers compare against a value taken just before the action.
  qsizetype bootstraps() const { return backend.requestsTo(kBootstrapPath).size(); }
};

TEST_F(MeViewTest, SignedOutShowsTheEntryCardAndTheDevicesHeaderOnly) {
  // The bootstrap is finished before the screen loads, so the page is checked in its settled guest
  // state and not while an answer is pending.
  runSync(session->bootstrapDevice());
  ASSERT_TRUE(loadMe());
  EXPECT_EQ(text(QStringLiteral("profileName")), QStringLiteral("Guest"));
  EXPECT_FALSE(shown(QStringLiteral("profilePasswordRow")));
  EXPECT_TRUE(shown(QStringLiteral("authEntryCard")));
  EXPECT_EQ(text(QStringLiteral("devicesSubtitle")), QStringLiteral("Sign in to manage devices"));
  EXPECT_FALSE(shown(QStringLiteral("devicesList")));
  EXPECT_FALSE(shown(QStringLiteral("devicesEmpty")));
  // Devices belong to an account, so the guest page must show its hint without asking the server
  // for a list.
  EXPECT_TRUE(backend.requestsTo(kDevicesPath).isEmpty());
}

TEST_F(MeViewTest, SignInSendsTheLowerCasedUserIDAndReturnsToMe) {
  runSync(session->bootstrapDevice());
  ASSERT_TRUE(loadMe());
  ASSERT_TRUE(screen.click(QStringLiteral("entryLogInButton")));
  ASSERT_TRUE(shown(QStringLiteral("authFormPage")));
  EXPECT_EQ(text(QStringLiteral("authTitle")), QStringLiteral("Log in"));
  // The rule for user IDs is shown while signing up; logging in shows the recovery link instead.
  EXPECT_FALSE(shown(QStringLiteral("usernameHint")));
  EXPECT_TRUE(shown(QStringLiteral("forgotPasswordButton")));

  // A queued reply answers one request, while a set reply stays in place. Both name the same
  // account, so a bootstrap following the sign-in confirms that account and does not bring the
  // guest back.
  backend.queueReply(kSignInPath,
                     ScriptedReply::json(200, test::signedInBootstrapJson("abcdef12")));
  backend.setReply(kBootstrapPath,
                   ScriptedReply::json(200, test::signedInBootstrapJson("abcdef12")));
  ASSERT_TRUE(screen.typeText(QStringLiteral("usernameRowInput"), QStringLiteral("AbcDef12")));
  ASSERT_TRUE(screen.typeText(QStringLiteral("passwordRowInput"), QStringLiteral("secret12")));
  // Log-in leaves the typed capitals in the field; the lower-casing is seen only in the request
  // below. Sign-up differs and cleans the field itself.
  EXPECT_EQ(text(QStringLiteral("usernameRowInput")), QStringLiteral("AbcDef12"));
  ASSERT_TRUE(screen.click(QStringLiteral("authSubmitButton")));
  ASSERT_TRUE(screen.waitUntil([&] { return shown(QStringLiteral("meRootPage")); }));

  const auto signIns = backend.requestsTo(kSignInPath);
  ASSERT_EQ(signIns.size(), 1);
  // The whole object is compared, so an additional field in the request fails the test just as a
  // wrong value does.
  EXPECT_EQ(signIns[0].jsonObject(), (QJsonObject{{"username", "abcdef12"},
                                                  {"password", "secret12"},
                                                  {"device_id", session->deviceID()}}));
  // The body alone identifies the user here, so no token may travel with a sign-in.
  EXPECT_FALSE(signIns[0].hasHeader(QStringLiteral("authorization")));
  // The page change and the profile text need not land in the same turn of the event loop, so the
  // name is polled for separately.
  EXPECT_TRUE(screen.waitUntil(
      [&] { return text(QStringLiteral("profileName")) == QStringLiteral("abcdef12"); }));
}

// The answer arrives while the recovery page, pushed by the form, is on top: the form leaves
// together with what it pushed, and nothing of the sign-in is left behind Me.
TEST_F(MeViewTest, SignInEndingWhileRecoveryIsOpenClosesTheFormAndTheRecoveryPage) {
  runSync(session->bootstrapDevice());
  ASSERT_TRUE(loadMe());
  ASSERT_TRUE(screen.click(QStringLiteral("entryLogInButton")));
  // The held reply is recorded as a request but not answered until releaseHeld, which leaves time
  // to open another page while the sign-in is in flight.
  backend.queueReply(kSignInPath,
                     ScriptedReply::held(200, test::signedInBootstrapJson("abcdef12")));
  backend.setReply(kBootstrapPath,
                   ScriptedReply::json(200, test::signedInBootstrapJson("abcdef12")));
  ASSERT_TRUE(screen.typeText(QStringLiteral("usernameRowInput"), QStringLiteral("abcdef12")));
  ASSERT_TRUE(screen.typeText(QStringLiteral("passwordRowInput"), QStringLiteral("secret12")));
  ASSERT_TRUE(screen.click(QStringLiteral("authSubmitButton")));
  // Without this wait the recovery page could open before the request went out, and the test would
  // no longer cover an answer arriving on top of it.
  ASSERT_TRUE(screen.waitUntil([&] { return backend.requestsTo(kSignInPath).size() == 1; }));
  ASSERT_TRUE(screen.click(QStringLiteral("forgotPasswordButton")));
  ASSERT_TRUE(shown(QStringLiteral("passwordRecoveryPage")));
  QQuickItem* stack = screen.find(QStringLiteral("meStack"));
  ASSERT_NE(stack, nullptr);
  // Three pages: Me at the bottom, the form it pushed, and the recovery page pushed by the form.
  EXPECT_EQ(stack->property("depth").toInt(), 3);

  backend.releaseHeld();
  // The session changes first and the stack follows, so each is waited for in turn. Going from
  // depth 3 to 1 means that both upper pages leave, not just the top one.
  ASSERT_TRUE(screen.waitUntil([&] { return session->isSignedIn(); }));
  ASSERT_TRUE(screen.waitUntil([&] { return stack->property("depth").toInt() == 1; }));
  screen.settle();
  // Read again after settling: a late push or pop would change the depth after the wait above had
  // already succeeded.
  EXPECT_EQ(stack->property("depth").toInt(), 1);
  EXPECT_TRUE(shown(QStringLiteral("meRootPage")));
  EXPECT_FALSE(shown(QStringLiteral("authFormPage")));
  EXPECT_FALSE(shown(QStringLiteral("passwordRecoveryPage")));
  EXPECT_TRUE(screen.waitUntil(
      [&] { return text(QStringLiteral("profileName")) == QStringLiteral("abcdef12"); }));
}

TEST_F(MeViewTest, ShortPasswordSendsNothingAndShowsTheRedLine) {
  ASSERT_TRUE(loadMe());
  ASSERT_TRUE(screen.click(QStringLiteral("entryLogInButton")));
  ASSERT_TRUE(screen.typeText(QStringLiteral("usernameRowInput"), QStringLiteral("abcdef12")));
  // Five characters, one below the minimum of six.
  ASSERT_TRUE(screen.typeText(QStringLiteral("passwordRowInput"), QStringLiteral("12345")));
  ASSERT_TRUE(screen.click(QStringLiteral("authSubmitButton")));
  // Checked without waiting, since the length rule is applied on the click itself and needs no
  // server answer.
  EXPECT_TRUE(shown(QStringLiteral("authError")));
  EXPECT_EQ(text(QStringLiteral("authError")), QStringLiteral("Password must be 6-20 characters."));
  // Asserts that nothing happens: a sign-in request would be recorded by then.
  QTest::qWait(100);
  EXPECT_TRUE(backend.requestsTo(kSignInPath).isEmpty());
  // A refused attempt keeps the user on the form, where the password can be corrected.
  EXPECT_TRUE(shown(QStringLiteral("authFormPage")));
}

TEST_F(MeViewTest, ModeSwitchCleansTheUserIDAndEmptiesThePassword) {
  ASSERT_TRUE(loadMe());
  ASSERT_TRUE(screen.click(QStringLiteral("entryLogInButton")));
  // Log-in accepts these characters as typed. On the switch the hyphen and underscore go and the
  // capitals are lowered: Ab-C_d9 becomes abcd9.
  ASSERT_TRUE(screen.typeText(QStringLiteral("usernameRowInput"), QStringLiteral("Ab-C_d9")));
  ASSERT_TRUE(screen.typeText(QStringLiteral("passwordRowInput"), QStringLiteral("secret1")));
  // Revealed on purpose before the switch, so that the masked echo mode checked below has to come
  // from a reset and not from the initial state.
  ASSERT_TRUE(screen.click(QStringLiteral("passwordRowReveal")));
  ASSERT_TRUE(screen.click(QStringLiteral("authModeButton")));
  EXPECT_EQ(text(QStringLiteral("authTitle")), QStringLiteral("Sign up"));
  EXPECT_EQ(text(QStringLiteral("usernameRowInput")), QStringLiteral("abcd9"));
  EXPECT_EQ(text(QStringLiteral("passwordRowInput")), QString());
  EXPECT_EQ(screen.find(QStringLiteral("passwordRowInput"))->property("echoMode").toInt(),
            2 /* TextInput.Password */);
  // The user ID is the field that now needs attention, so the keyboard goes there.
  EXPECT_TRUE(screen.find(QStringLiteral("usernameRowInput"))->hasActiveFocus());
  // Sign-up checks live: the 5-character user ID turns its row and hint red.
  EXPECT_TRUE(shown(QStringLiteral("usernameHint")));
  EXPECT_TRUE(screen.find(QStringLiteral("usernameRow"))->property("isInvalid").toBool());
  EXPECT_TRUE(screen.find(QStringLiteral("usernameHint"))->property("isInvalid").toBool());
  EXPECT_FALSE(shown(QStringLiteral("forgotPasswordButton")));
  // A five-character user ID and an empty password cannot be submitted, so in this mode the button
  // itself is disabled.
  EXPECT_FALSE(screen.find(QStringLiteral("authSubmitButton"))->isEnabled());
}

TEST_F(MeViewTest, SignedInListsDevicesAndUnbindsAnotherOne) {
  // Set before signing in, so the list is already in place whenever the session asks for it. The
  // true flag marks the row of the device in use; the other row is online and belongs to another
  // platform.
  backend.setReply(
      kDevicesPath,
      ScriptedReply::json(200, devicesJson({boundDeviceJson("cur", true, {{"platform", "macos"},
                                                                         {"os_version", "macOS 14.2"},
                                                                         {"app_version", "1.4"}}),
                                            boundDeviceJson("other", false,
                                                            {{"platform", "ios"}, {"online", true}})})));
  signIn();
  ASSERT_TRUE(loadMe());
  ASSERT_TRUE(screen.waitUntil([&] { return shown(QStringLiteral("deviceRow_other")); }));
  EXPECT_TRUE(shown(QStringLiteral("deviceRow_cur")));
  // The system name is not repeated: platform macos with version macOS 14.2 gives macOS / 14.2,
  // and then the app version.
  EXPECT_EQ(text(QStringLiteral("deviceRow_curDetail")), QStringLiteral("macOS / 14.2 / App 1.4"));
  EXPECT_TRUE(shown(QStringLiteral("deviceRow_curCurrentBadge")));
  // The device in use offers no unbind button; leaving on this device is what signing out is for.
  EXPECT_FALSE(shown(QStringLiteral("deviceRow_curUnbind")));
  EXPECT_TRUE(shown(QStringLiteral("deviceRow_otherOnline")));
  EXPECT_TRUE(shown(QStringLiteral("deviceRow_otherUnbind")));

  // Rows may be visible while the session still counts the list as loading, so the click waits for
  // the load to end.
  ASSERT_TRUE(screen.waitUntil([&] { return !session->isLoadingDevices(); }));
  backend.setReply(kUnbindPath, ScriptedReply::json(200, QJsonObject{{"ok", true}}));
  ASSERT_TRUE(screen.click(QStringLiteral("deviceRow_otherUnbind")));
  ASSERT_TRUE(screen.waitUntil([&] { return backend.requestsTo(kUnbindPath).size() == 1; }));
  // The request names two devices: the one asking, by the session's own ID, and the one to remove,
  // by the ID from the list.
  EXPECT_EQ(backend.requestsTo(kUnbindPath)[0].jsonObject(),
            (QJsonObject{{"device_id", session->deviceID()}, {"target_device_id", "other"}}));
}

TEST_F(MeViewTest, PullPastTheTriggerRefreshesOnceThenTheCooldownAnswers) {
  runSync(session->bootstrapDevice());
  ASSERT_TRUE(loadMe());
  // The setup has already sent at least one bootstrap, so the checks below count from here.
  const qsizetype before = bootstraps();
  pull(400);
  ASSERT_TRUE(screen.waitUntil([&] { return text(QStringLiteral("pullHeaderText")) == QStringLiteral("Updated"); }));
  EXPECT_EQ(bootstraps(), before + 1);
  // While the result text is up the list takes no drag, so a new pull cannot start over the old
  // one.
  EXPECT_FALSE(screen.find(QStringLiteral("meScroll"))->property("interactive").toBool());

  // Moves the hand-driven clock past the feedback period without sleeping.
  delay.advance(MePullRefreshController::kFeedbackDuration);
  // The fade is a real animation and must end before the next pull, or that pull would meet the
  // first one's header.
  ASSERT_TRUE(screen.waitUntil([&] { return screen.find(QStringLiteral("pullHeader"))->opacity() == 0; }));
  pull(400);
  ASSERT_TRUE(screen.waitUntil(
      [&] { return text(QStringLiteral("pullHeaderText")) == QStringLiteral("Updated just now"); }));
  // Asserts that nothing happens: a bootstrap sent by that pull would be recorded by then.
  QTest::qWait(100);
  // The second pull was answered by text alone, so the count still stands at one above the start.
  EXPECT_EQ(bootstraps(), before + 1);

  // After the cooldown a pull refreshes again.
  delay.advance(MePullRefreshController::kCooldown);
  // The cooldown began with the first refresh, and a full cooldown has been added since the second
  // pull, so it is over whatever time went by before.
  pull(400);
  EXPECT_TRUE(screen.waitUntil([&] { return bootstraps() == before + 2; }));
}

TEST_F(MeViewTest, PullWhoseBootstrapFailsShowsNoUpdatedAndTheNextPullAsksAgain) {
  runSync(session->bootstrapDevice());
  ASSERT_TRUE(loadMe());
  // Changed only after the screen has loaded, so the setup succeeds and the failure meets the
  // pull.
  backend.setReply(kBootstrapPath, ScriptedReply::json(500, test::errorJson("server_busy")));
  QStringList headerTexts;
  QObject::connect(screen.find(QStringLiteral("pullHeaderText")), SIGNAL(textChanged(QString)),
                   &screen.view(), SLOT(update()));
  const qsizetype before = bootstraps();
  pull(400);
  // Both conditions are needed: the request is counted when it arrives, but the failure reaches
  // the screen only when the session has finished with the answer.
  ASSERT_TRUE(screen.waitUntil([&] { return bootstraps() == before + 1 && !session->isBootstrapping(); }));
  // Asserts that something never shows: the header is read through its fade-out.
  for (int i = 0; i < 10; ++i) {
    // Ten readings spread over time, because a single check at the end would miss a text that
    // appeared briefly.
    screen.settle(20);
    EXPECT_NE(text(QStringLiteral("pullHeaderText")), QStringLiteral("Updated"));
  }
  // The header has to be gone before the next pull starts a fresh gesture.
  EXPECT_TRUE(screen.waitUntil([&] { return screen.find(QStringLiteral("pullHeader"))->opacity() == 0; }));
  EXPECT_TRUE(shown(QStringLiteral("profileActivation")));
  // The server's code is made readable by turning its underscores into spaces: server_busy becomes
  // server busy.
  EXPECT_EQ(text(QStringLiteral("profileActivationValue")), QStringLiteral("server busy"));
  // Nothing was updated, so no cooldown holds the next pull back: it asks again.
  pull(400);
  EXPECT_TRUE(screen.waitUntil([&] { return bootstraps() == before + 2; }));
  // Asserts that something never shows, as above.
  for (int i = 0; i < 10; ++i) {
    screen.settle(20);
    EXPECT_NE(text(QStringLiteral("pullHeaderText")), QStringLiteral("Updated just now"));
  }
}

TEST_F(MeViewTest, RevealedPasswordStaysOutOfLogsPreferencesAndNames) {
  // Installed before signing in, so that messages printed while the password is sent and stored
  // are searched too.
  MessageCapture messages;
  // An unusual password, so a match in the file or the messages cannot be a coincidence.
  signIn(QStringLiteral("alice"), QStringLiteral("Sup3r-Secret"));
  ASSERT_TRUE(loadMe());
  ASSERT_TRUE(screen.click(QStringLiteral("profilePasswordVisibility")));
  EXPECT_EQ(text(QStringLiteral("profilePasswordText")), QStringLiteral("Sup3r-Secret"));
  QQuickItem* password = screen.find(QStringLiteral("profilePasswordText"));
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(password);
  ASSERT_NE(accessible, nullptr);
  // Assistive tools read the accessible name, so it must stay a fixed label even while the
  // password is visible on screen.
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Password"));
  QQuickItem* eye = screen.find(QStringLiteral("profilePasswordVisibility"));
  // The name tells what a click will do next, so it says hide while the password is showing.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(eye)->text(QAccessible::Name),
            QStringLiteral("Hide password"));

  // The popover loses focus: masked again.
  scene.setActive(false);
  // Read at once, with no wait: masking must not lag behind the loss of focus. The mask has six
  // stars for a twelve-character password, so it does not give away the length.
  EXPECT_EQ(text(QStringLiteral("profilePasswordText")), QStringLiteral("******"));

  // Pending changes are written out first; otherwise the file read below could be older than the
  // reveal.
  preferences.sync();
  QFile file(preferences.filePath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_FALSE(file.readAll().contains("Sup3r-Secret"));
  for (const QString& line : MessageCapture::lines()) {
    EXPECT_FALSE(line.contains(QStringLiteral("Sup3r-Secret"))) << line.toStdString();
  }
}

TEST_F(MeViewTest, RecoveryFormSendsTheExactTicket) {
  runSync(session->bootstrapDevice());
  ASSERT_TRUE(loadMe());
  ASSERT_TRUE(screen.click(QStringLiteral("entryLogInButton")));
  ASSERT_TRUE(screen.click(QStringLiteral("forgotPasswordButton")));
  ASSERT_TRUE(shown(QStringLiteral("passwordRecoveryPage")));
  // Opening the page fills in this device's ID, so the field is not empty when the user arrives.
  EXPECT_EQ(text(QStringLiteral("recoveryDeviceInput")), session->deviceID());

  // A well-formed address that still brings up the e-mail line, in contrast to the one typed
  // further down.
  ASSERT_TRUE(screen.typeText(QStringLiteral("recoveryEmailInput"), QStringLiteral("a@example.com")));
  EXPECT_TRUE(shown(QStringLiteral("recoveryEmailLine")));
  // The prefilled ID has to go first, or the typed characters would join it instead of replacing
  // it.
  screen.find(QStringLiteral("recoveryDeviceInput"))->setProperty("text", QString());
  ASSERT_TRUE(screen.typeText(QStringLiteral("recoveryDeviceInput"), QStringLiteral("1234")));
  EXPECT_EQ(text(QStringLiteral("recoveryDeviceLine")), QStringLiteral("Enter a valid device ID."));
  // The button takes no click.
  ASSERT_TRUE(screen.click(QStringLiteral("recoverySubmit")));
  // Asserts that nothing happens: a ticket request would be recorded by then.
  QTest::qWait(50);
  EXPECT_TRUE(backend.requestsTo(kTicketsPath).isEmpty());

  // ... then fill it in properly.
  screen.find(QStringLiteral("recoveryEmailInput"))->setProperty("text", QString());
  ASSERT_TRUE(screen.typeText(QStringLiteral("recoveryEmailInput"), QStringLiteral("Someone@Gmail.com")));
  ASSERT_TRUE(screen.typeText(QStringLiteral("recoveryUsernameInput"), QStringLiteral("Alice_99")));
  // Cleaned while typing, as in sign-up: the underscore is dropped and the capital lowered.
  EXPECT_EQ(text(QStringLiteral("recoveryUsernameInput")), QStringLiteral("alice99"));
  screen.find(QStringLiteral("recoveryDeviceInput"))->setProperty("text", QString());
  ASSERT_TRUE(screen.typeText(QStringLiteral("recoveryDeviceInput"),
                              QStringLiteral("0A1B2C3D-4E5F-6789-ABCD-EF0123456789")));
  // Each line leaves once its own field is acceptable, without a submit in between.
  EXPECT_FALSE(shown(QStringLiteral("recoveryEmailLine")));
  EXPECT_FALSE(shown(QStringLiteral("recoveryDeviceLine")));
  ASSERT_TRUE(screen.click(QStringLiteral("recoverySubmit")));
  ASSERT_TRUE(screen.waitUntil([&] { return shown(QStringLiteral("recoveryConfirmation")); }));
  EXPECT_EQ(text(QStringLiteral("recoverySubmitText")), QStringLiteral("Submitted"));
  const auto tickets = backend.requestsTo(kTicketsPath);
  ASSERT_EQ(tickets.size(), 1);
  // The device ID was typed in capitals and is sent in lower case, as the e-mail address is.
  EXPECT_EQ(tickets[0].jsonObject().value("message").toString(),
            QStringLiteral("Password recovery request\nUsername: alice99\nPrevious device ID: "
                           "0a1b2c3d-4e5f-6789-abcd-ef0123456789"));
  EXPECT_EQ(tickets[0].jsonObject().value("email").toString(), QStringLiteral("someone@gmail.com"));
  // The key itself has to be absent; an empty value would not pass.
  EXPECT_FALSE(tickets[0].jsonObject().contains(QStringLiteral("diagnostic_log")));
}

}  // namespace
}  // namespace corvane
