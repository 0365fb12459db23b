/*
 * Covers the account deletion form from the warning step through the password rule to the request
 * and its outcome. Invalid input is stopped in the model with an error text and sends no request.
 * A successful deletion signs the session out and raises an alert, and the finished signal waits
 * until finish() is called. A refusal leaves the session signed in and shows the reason.
 */
#include <gtest/gtest.h>

#include "support/SessionTestBed.h"
#include "ui/account/DeleteAccountViewModel.h"

namespace corvane {
namespace {

using test::ScriptedReply;

const QString kDelete = QStringLiteral("/v1/auth/delete-account");

class DeleteAccountViewModelTest : public ::testing::Test {
 protected:
  test::SessionTestBed bed;
};

TEST_F(DeleteAccountViewModelTest, StepsAndThePasswordRule) {
  const QString shortRule = QStringLiteral("Password must be 6-20 characters.");
  struct Row {
    const char* name;
    QString typed;
    std::optional<QString> hint;         // under the field
    std::optional<QString> afterReturn;  // the error line after Return
    bool canSubmit;
  };
  // An empty field gives no hint while nothing has been submitted, but Return on it shows the
  // length rule. For "abc" the hint is there before Return as well.
  const Row rows[] = {
      {"empty: no hint, Return shows the rule", {}, std::nullopt, shortRule, false},
      {"too short", QStringLiteral("abc"), shortRule, shortRule, false},
      {"valid", QStringLiteral("secret1"), std::nullopt, std::nullopt, true},
  };
  for (const Row& row : rows) {
    DeleteAccountViewModel model(*bed.session);
    EXPECT_FALSE(model.didConfirmWarning()) << row.name;
    model.confirmWarning();
    EXPECT_TRUE(model.didConfirmWarning()) << row.name;
    model.setPassword(row.typed);
    EXPECT_EQ(model.passwordError(), row.hint) << row.name;
    EXPECT_EQ(model.canSubmit(), row.canSubmit) << row.name;
    // The valid row is not submitted here, so the check after the loop can demand that no request
    // was made at all.
    if (row.afterReturn) {
      model.submit();
      EXPECT_EQ(model.errorText(), *row.afterReturn) << row.name;
      // The edit clears the error even when the text stays invalid: "abc" becomes "abcx", still
      // under 6 characters.
      model.setPassword(row.typed + QStringLiteral("x"));
      EXPECT_EQ(model.errorText(), QString()) << row.name << ": editing clears it";
    }
  }
  EXPECT_TRUE(bed.backend.requests().isEmpty()) << "nothing invalid reaches the network";
}

TEST_F(DeleteAccountViewModelTest, DeletionSendsTheBodyAndTheAlertsOkFinishes) {
  bed.signIn();
  bed.backend.setReply(kDelete, ScriptedReply::json(200, QJsonObject{{"ok", true}}));
  DeleteAccountViewModel model(*bed.session);
  int finishes = 0;
  QObject::connect(&model, &DeleteAccountViewModel::finished, [&finishes] { ++finishes; });
  model.confirmWarning();
  model.setPassword(QStringLiteral("secret1"));
  model.submit();
  // This call must be ignored, which the request count of 1 below confirms.
  model.submit();  // Return again while the request runs
  ASSERT_TRUE(test::waitUntil([&] { return model.showDeletedAlert(); }));
  const auto requests = bed.backend.requestsTo(kDelete);
  ASSERT_EQ(requests.size(), 1);
  EXPECT_EQ(requests[0].jsonObject(),
            (QJsonObject{{"device_id", bed.session->deviceID()}, {"password", "secret1"}}));
  EXPECT_EQ(requests[0].header(QStringLiteral("authorization")), QStringLiteral("Bearer at1"));
  EXPECT_FALSE(bed.session->isSignedIn());
  // The session is already signed out at this point, but the form must stay until the alert has
  // been answered.
  EXPECT_EQ(finishes, 0);
  // Stands for the alert's OK: it emits the signal once and lowers the alert flag.
  model.finish();
  EXPECT_EQ(finishes, 1);
  EXPECT_FALSE(model.showDeletedAlert());
}

TEST_F(DeleteAccountViewModelTest, AFailureShowsTheSessionsMessageAndNoAlert) {
  bed.signIn();
  bed.backend.setReply(
      kDelete, ScriptedReply::json(403, QJsonObject{{"ok", false}, {"error", "wrong_password"}}));
  DeleteAccountViewModel model(*bed.session);
  model.confirmWarning();
  model.setPassword(QStringLiteral("secret1"));
  model.submit();
  // Waits for the text as well as the end of the request, because the checks below read both
  // results of the failure.
  ASSERT_TRUE(
      test::waitUntil([&] { return !model.isAuthenticating() && !model.errorText().isEmpty(); }));
  EXPECT_EQ(model.errorText(), QStringLiteral("wrong password"));
  EXPECT_FALSE(model.showDeletedAlert());
  // A wrong password must not cost the user the current session.
  EXPECT_TRUE(bed.session->isSignedIn());
}

}  // namespace
}  // namespace corvane
