/*
 * Tests the password recovery form as a plain model, with no screen, on top of a session and a
 * scripted backend. Fields are cleaned and judged as they are set, and a submission runs a
 * bootstrap first and then sends one support ticket built from values taken at the moment of the
 * tap. The tests either run the submitRequest coroutine to its end with runSync, or call submit,
 * which returns at once, and poll for the result.
 */
#include "ui/account/PasswordRecoveryModel.h"

#include <gtest/gtest.h>

#include "session/AppVersion.h"
#include "ui/account/AccountFixture.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::runSync;
using test::kTicketsPath;
using test::ScriptedReply;

// Capitals on purpose, so the tests can tell whether the ID is lower-cased on its way out.
const QString kDevice = QStringLiteral("0A1B2C3D-4E5F-6789-ABCD-EF0123456789");

class PasswordRecoveryModelTest : public test::AccountFixture {
 protected:
  void fill(PasswordRecoveryModel& form) {
    form.setEmail(QStringLiteral(" Someone@Gmail.com "));
    form.setUsername(QStringLiteral("Alice99"));
    form.setPreviousDeviceID(QStringLiteral("  ") + kDevice + QStringLiteral("\n"));
  }
};

TEST_F(PasswordRecoveryModelTest, FieldLinesAndTheSubmitRule) {
  PasswordRecoveryModel form(*session);
  // The constructor fills in the session's device ID, so the field is emptied by hand to reach a
  // blank form.
  form.setPreviousDeviceID(QString());
  // Blank fields block the submission but show no errors, so a user who has not typed yet is not
  // scolded.
  EXPECT_FALSE(form.canSubmit());
  EXPECT_FALSE(form.showsEmailHint());
  EXPECT_TRUE(form.usernameError().isEmpty());
  EXPECT_TRUE(form.deviceIDError().isEmpty());

  form.setEmail(QStringLiteral("a@example.com"));
  EXPECT_TRUE(form.showsEmailHint());
  // Loses the underscore, the exclamation mark and the capitals, leaving abcd: four characters,
  // below the minimum of six.
  form.setUsername(QStringLiteral("Ab_c!D"));
  EXPECT_EQ(form.username(), QStringLiteral("abcd"));
  EXPECT_EQ(form.usernameError(), QStringLiteral("User ID must be 6-20 letters or numbers."));
  form.setPreviousDeviceID(QStringLiteral("not-a-uuid"));
  EXPECT_EQ(form.deviceIDError(), QStringLiteral("Enter a valid device ID."));
  EXPECT_FALSE(form.canSubmit());

  // The same form is filled again, which shows that the errors follow the current text and do not
  // stick.
  fill(form);
  EXPECT_FALSE(form.showsEmailHint());
  EXPECT_TRUE(form.usernameError().isEmpty());
  EXPECT_TRUE(form.deviceIDError().isEmpty());
  EXPECT_TRUE(form.canSubmit());
}

TEST_F(PasswordRecoveryModelTest, DeviceIDs) {
  struct Row {
    QString text;
    bool valid;
  };
  // The accepted form is 36 characters with hyphens, in either case, with blanks around it
  // allowed. One character less, no hyphens, a G that is no hex digit, and braces are refused.
  // QUuid alone would take the braces, so its parser is not a full substitute for this check.
  const Row rows[] = {
      {kDevice, true},
      {kDevice.toLower(), true},
      {QStringLiteral(" \t") + kDevice + QStringLiteral("\n"), true},
      {kDevice.left(35), false},
      {QString(kDevice).remove(QLatin1Char('-')), false},
      {QString(kDevice).replace(0, 1, QStringLiteral("G")), false},
      {QStringLiteral("{") + kDevice + QStringLiteral("}"), false},
      {QString(), false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(PasswordRecoveryModel::isDeviceUUID(row.text), row.valid) << row.text.toStdString();
  }
}

TEST_F(PasswordRecoveryModelTest, OpeningFillsThisDevice) {
  runSync(session->bootstrapDevice());
  ASSERT_FALSE(session->deviceID().isEmpty());
  PasswordRecoveryModel form(*session);
  // The constructor has already filled the field, since the bootstrap ran before the form was
  // made.
  EXPECT_EQ(form.previousDeviceID(), session->deviceID());
  form.setPreviousDeviceID(kDevice);
  // Filling again must not overwrite an ID that the user has entered.
  form.prefillDeviceID();
  EXPECT_EQ(form.previousDeviceID(), kDevice);
}

TEST_F(PasswordRecoveryModelTest, SubmitsTheExactTicketOnce) {
  PasswordRecoveryModel form(*session);
  fill(form);
  // No bootstrap has been run by the test, so the submission has to run its own before the ticket
  // goes out.
  runSync(form.submitRequest());
  const auto tickets = backend.requestsTo(kTicketsPath);
  ASSERT_EQ(tickets.size(), 1);
  EXPECT_EQ(tickets[0].jsonObject(),
            (QJsonObject{{"device_id", session->deviceID()},
                         {"category", "support"},
                         {"email", "someone@gmail.com"},
                         {"message",
                          "Password recovery request\nUsername: alice99\nPrevious device ID: "
                          "0a1b2c3d-4e5f-6789-abcd-ef0123456789"},
                         {"app_version", appVersionDisplayString()},
                         {"platform", "macos"}}));
  // A user who has lost the password cannot sign in, so the ticket must go out without a token.
  EXPECT_FALSE(tickets[0].hasHeader(QStringLiteral("authorization")));
  // The bootstrap runs first.
  EXPECT_EQ(backend.requests().first().path, test::kBootstrapPath);
  EXPECT_TRUE(form.didSubmit());
  EXPECT_FALSE(form.isSubmitting());
  EXPECT_FALSE(form.canSubmit());
  // After a success the call returns without sending, which guards against a second ticket even
  // when the button's state is bypassed.
  runSync(form.submitRequest());
  EXPECT_EQ(backend.requestsTo(kTicketsPath).size(), 1);
}

TEST_F(PasswordRecoveryModelTest, WhatIsSentIsFixedAtTheTap) {
  // Holding the bootstrap stops the submission between the tap and the ticket, which is the only
  // time when later edits could leak in.
  backend.setReply(test::kBootstrapPath,
                   ScriptedReply::held(200, test::guestBootstrapJson()));
  PasswordRecoveryModel form(*session);
  fill(form);
  form.submit();
  // The edits must come after the submission has really started, so the test waits until the
  // bootstrap is held.
  ASSERT_TRUE(test::waitUntil([&] { return backend.heldCount() == 1; }));
  EXPECT_TRUE(form.isSubmitting());
  EXPECT_FALSE(form.canSubmit());
  // Edits while the bootstrap runs reach neither the e-mail nor the message.
  form.setEmail(QStringLiteral("not an address"));
  form.setUsername(QStringLiteral("mallory"));
  backend.releaseHeld();
  ASSERT_TRUE(test::waitUntil([&] { return form.didSubmit(); }));
  const QJsonObject ticket = backend.requestsTo(kTicketsPath).at(0).jsonObject();
  // The edited address is not even valid, so reading the field late would show up here at once.
  EXPECT_EQ(ticket.value("email").toString(), QStringLiteral("someone@gmail.com"));
  EXPECT_TRUE(ticket.value("message").toString().contains(QStringLiteral("Username: alice99")));
}

TEST_F(PasswordRecoveryModelTest, FailedRequestShowsTheErrorAndMayBeRetried) {
  // Queued for one request only, so the retry below gets the backend's normal answer.
  backend.queueReply(kTicketsPath, ScriptedReply::json(429, test::errorJson("too_many_requests")));
  PasswordRecoveryModel form(*session);
  fill(form);
  runSync(form.submitRequest());
  EXPECT_EQ(form.submitError(), QStringLiteral("too many requests"));
  EXPECT_FALSE(form.didSubmit());
  // A failure leaves the fields filled and the form ready, so the user can simply tap again.
  EXPECT_TRUE(form.canSubmit());
  // Editing keeps the error; a new attempt clears it.
  form.setEmail(QStringLiteral("someone@gmail.com"));
  EXPECT_FALSE(form.submitError().isEmpty());
  runSync(form.submitRequest());
  EXPECT_TRUE(form.submitError().isEmpty());
  EXPECT_TRUE(form.didSubmit());
}

}  // namespace
}  // namespace corvane
