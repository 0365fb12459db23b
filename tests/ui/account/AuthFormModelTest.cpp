/*
 * Drives the sign-in and sign-up form over a session with a scripted backend, and checks what the
 * form accepts, what it sends and which message it shows. Text goes in through the setters;
 * submit() then starts an attempt and returns, while submitForm() is run to its end with runSync.
 * The backend's list of requests proves what was sent or held back. A message from a local rule
 * goes away on the next edit, whereas one from the server comes from the session and stays.
 */
#include "ui/account/AuthFormModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "ui/account/AccountFixture.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::runSync;
using test::kSignInPath;
using test::kSignUpPath;
using test::ScriptedReply;
using Mode = AuthFormModel::Mode;

const QString kUserLength = QStringLiteral("User ID must be 6-20 letters or numbers.");

class AuthFormModelTest : public test::AccountFixture {};

TEST_F(AuthFormModelTest, EditingKeepsTwentyCharactersAndCleansThePassword) {
  AuthFormModel form(*session, Mode::signIn);
  form.setUsername(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXY"));
  // The 25 letters are cut at the end, so the first 20, A to T, remain.
  EXPECT_EQ(form.username(), QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
  form.setPassword(QStringLiteral("pass"));
  QSignalSpy changes(&form, &AuthFormModel::changed);
  // A space or an emoji typed into the password leaves it unchanged, and the view is told.
  form.setPassword(QStringLiteral("pass "));
  form.setPassword(QStringLiteral("pass👍"));
  EXPECT_EQ(form.password(), QStringLiteral("pass"));
  // Both refused edits signal although the stored password is the same. Without the signal a bound
  // text field would go on showing the refused text.
  EXPECT_EQ(changes.count(), 2);
}

TEST_F(AuthFormModelTest, SignUpChecksLiveAndEnablesSubmitOnlyWhenBothPass) {
  AuthFormModel form(*session, Mode::signUp);
  // An empty field is not marked invalid, yet it keeps the submit disabled, so a new form shows no
  // errors and still cannot be sent.
  EXPECT_FALSE(form.isUsernameInvalid());
  EXPECT_FALSE(form.isSubmitEnabled());
  form.setUsername(QStringLiteral("abc"));
  EXPECT_TRUE(form.isUsernameInvalid());
  EXPECT_FALSE(form.isPasswordInvalid());
  form.setUsername(QStringLiteral("abcdef"));
  // Five characters are one short of the minimum of six; the sixth, below, turns the submit on.
  form.setPassword(QStringLiteral("12345"));
  EXPECT_FALSE(form.isUsernameInvalid());
  EXPECT_TRUE(form.isPasswordInvalid());
  EXPECT_FALSE(form.isSubmitEnabled());
  form.setPassword(QStringLiteral("123456"));
  EXPECT_TRUE(form.isSubmitEnabled());
  // The live checks see the user ID as typed: capitals pass, an underscore does not.
  form.setUsername(QStringLiteral("ab_def"));
  EXPECT_TRUE(form.isUsernameInvalid());

  // Sign-in mode checks only at the submit.
  AuthFormModel signIn(*session, Mode::signIn);
  signIn.setUsername(QStringLiteral("abc"));
  EXPECT_FALSE(signIn.isUsernameInvalid());
  // The submit is enabled here with a user ID of three characters and no password at all, since in
  // this mode the rules run when the form is submitted.
  EXPECT_TRUE(signIn.isSubmitEnabled());
}

TEST_F(AuthFormModelTest, LocalRuleViolationsSendNothing) {
  struct Row {
    const char* name;
    QString username;
    QString password;
    QString message;
  };
  // With both fields empty the message is about the user ID, so that rule is checked before the
  // password's.
  const Row rows[] = {
      {"empty fields", QString(), QString(), kUserLength},
      {"short password", QStringLiteral("abcdef12"), QStringLiteral("12345"),
       QStringLiteral("Password must be 6-20 characters.")},
  };
  for (const Row& row : rows) {
    AuthFormModel form(*session, Mode::signIn);
    form.setUsername(row.username);
    form.setPassword(row.password);
    form.submit();
    EXPECT_EQ(form.errorText(), row.message) << row.name;
    // Editing clears a local message.
    form.setPassword(form.password());
    // The password was set to the value it already had: the call counts as an edit even when the
    // text does not change.
    EXPECT_TRUE(form.errorText().isEmpty()) << row.name;
  }
  // Asserts that nothing happens: a sign-in request would be recorded by then.
  QTest::qWait(50);
  EXPECT_TRUE(backend.requestsTo(kSignInPath).isEmpty());
}

TEST_F(AuthFormModelTest, SignInSendsTheLowerCasedUserIDAndClosesOnSuccess) {
  AuthFormModel form(*session, Mode::signIn);
  QSignalSpy dismiss(&form, &AuthFormModel::dismissRequested);
  backend.queueReply(kSignInPath,
                     ScriptedReply::json(200, test::signedInBootstrapJson("abcdef12")));
  form.setUsername(QStringLiteral("AbcDef12"));
  form.setPassword(QStringLiteral("secret1"));
  runSync(form.submitForm());
  // The lower-casing applies to the request only; the field keeps the capitals as typed.
  EXPECT_EQ(form.username(), QStringLiteral("AbcDef12"));
  const auto requests = backend.requestsTo(kSignInPath);
  ASSERT_EQ(requests.size(), 1);
  EXPECT_EQ(requests[0].jsonObject(), (QJsonObject{{"username", "abcdef12"},
                                                   {"password", "secret1"},
                                                   {"device_id", session->deviceID()}}));
  // The sign-in request is sent without an authorization header.
  EXPECT_FALSE(requests[0].hasHeader(QStringLiteral("authorization")));
  EXPECT_TRUE(session->isSignedIn());
  EXPECT_GE(dismiss.count(), 1);
}

TEST_F(AuthFormModelTest, ServerErrorShowsTheSessionMessageWhichEditingKeeps) {
  AuthFormModel form(*session, Mode::signUp);
  backend.queueReply(kSignUpPath, ScriptedReply::json(409, test::errorJson("username_taken")));
  form.setUsername(QStringLiteral("abcdef"));
  form.setPassword(QStringLiteral("secret1"));
  runSync(form.submitForm());
  EXPECT_EQ(backend.requestsTo(kSignUpPath).size(), 1);
  // The server's code username_taken is shown with a space in place of the underscore.
  EXPECT_EQ(form.errorText(), QStringLiteral("username taken"));
  form.setPassword(QStringLiteral("secret12"));
  EXPECT_EQ(form.errorText(), QStringLiteral("username taken"));
  EXPECT_FALSE(session->isSignedIn());
}

TEST_F(AuthFormModelTest, OneAttemptAtATime) {
  AuthFormModel form(*session, Mode::signIn);
  // The held reply keeps the first attempt open, so the second submit() below surely arrives while
  // the session is authenticating. It is a standing reply rather than a queued one, so it would
  // also hold a second request.
  backend.setReply(kSignInPath, ScriptedReply::held(200, test::signedInBootstrapJson("abcdef")));
  form.setUsername(QStringLiteral("abcdef"));
  form.setPassword(QStringLiteral("secret1"));
  form.submit();
  ASSERT_TRUE(test::waitUntil([&] { return backend.heldCount() == 1; }));
  EXPECT_TRUE(form.isAuthenticating());
  EXPECT_FALSE(form.isSubmitEnabled());
  form.submit();
  // Asserts that nothing happens: a second request would be recorded by then.
  QTest::qWait(50);
  backend.releaseHeld();
  ASSERT_TRUE(test::waitUntil([&] { return !session->isAuthenticating(); }));
  // Counted after the release, so a second attempt that had merely been put off until the first
  // ended would have its chance to show up too.
  EXPECT_EQ(backend.requestsTo(kSignInPath).size(), 1);
}

TEST_F(AuthFormModelTest, SwitchingModesCleansTheUserIDAndEmptiesThePassword) {
  AuthFormModel form(*session, Mode::signIn);
  QSignalSpy focus(&form, &AuthFormModel::focusUsernameRequested);
  // Switching lower-cases the letters and drops the hyphen and the underscore: "Ab-C_d9" becomes
  // "abcd9", which is five characters.
  form.setUsername(QStringLiteral("Ab-C_d9"));
  form.setPassword(QStringLiteral("secret1"));
  form.setPasswordVisible(true);
  form.submit();  // a local message from the short user ID
  ASSERT_FALSE(form.errorText().isEmpty());
  form.switchMode();
  EXPECT_EQ(form.mode(), Mode::signUp);
  EXPECT_EQ(form.username(), QStringLiteral("abcd9"));
  EXPECT_TRUE(form.password().isEmpty());
  // The password is hidden again along with being emptied, so the next one typed does not appear
  // in clear.
  EXPECT_FALSE(form.isPasswordVisible());
  EXPECT_TRUE(form.errorText().isEmpty());
  EXPECT_EQ(focus.count(), 1);
  form.switchMode();
  // With two modes, switching twice leads back to the first.
  EXPECT_EQ(form.mode(), Mode::signIn);
}

}  // namespace
}  // namespace corvane
