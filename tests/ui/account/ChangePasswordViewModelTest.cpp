/*
 * Checks the change-password form's model against a session and a scripted backend: how typed text
 * is cleaned, when the inline errors and the button change, and what a success or a failed request
 * leaves behind. The tests that reach the network sign in and script the reply first, then submit
 * and wait, because the answer arrives after submit() has returned. Success is observed through
 * the model's signal, failure through its error text.
 */
#include <gtest/gtest.h>

#include "l10n/Localization.h"
#include "support/SessionTestBed.h"
#include "ui/account/ChangePasswordViewModel.h"

namespace corvane {
namespace {

using test::ScriptedReply;

const QString kChange = QStringLiteral("/v1/auth/change-password");

// GoogleTest builds a new fixture object for each test, so a sign-in or a scripted reply set up on
// one bed does not carry over to the next test.
class ChangePasswordViewModelTest : public ::testing::Test {
 protected:
  test::SessionTestBed bed;
};

TEST_F(ChangePasswordViewModelTest, ErrorsAndTheButton) {
  const QString shortRule = QStringLiteral("Password must be 6-20 characters.");
  const QString mismatch = QStringLiteral("Passwords do not match.");
  struct Row {
    const char* name;
    QString typedNew;
    QString typedConfirm;
    QString newPassword;  // after cleaning
    std::optional<QString> newError;
    std::optional<QString> confirmError;
    bool canSubmit;
  };
  // The two errors are independent: "abc" against "abd" breaks the length rule and the match rule,
  // and both texts show. An empty confirmation shows no mismatch, yet it still keeps the button
  // disabled.
  const Row rows[] = {
      {"empty", {}, {}, {}, std::nullopt, std::nullopt, false},
      {"too short",
       QStringLiteral("abc"),
       {},
       QStringLiteral("abc"),
       shortRule,
       std::nullopt,
       false},
      {"empty confirmation shows nothing",
       QStringLiteral("abcdef"),
       {},
       QStringLiteral("abcdef"),
       std::nullopt,
       std::nullopt,
       false},
      {"differing confirmation", QStringLiteral("abcdef"), QStringLiteral("abcdeg"),
       QStringLiteral("abcdef"), std::nullopt, mismatch, false},
      {"equal and valid", QStringLiteral("abc!23"), QStringLiteral("abc!23"),
       QStringLiteral("abc!23"), std::nullopt, std::nullopt, true},
      {"blanks and non-ASCII are dropped", QStringLiteral("ab c\u00E9d\nef"),
       QStringLiteral("abcdef"), QStringLiteral("abcdef"), std::nullopt, std::nullopt, true},
      {"25 characters keep the first 20", QStringLiteral("abcdefghijklmnopqrstuvwxy"),
       QStringLiteral("abcdefghijklmnopqrst"), QStringLiteral("abcdefghijklmnopqrst"), std::nullopt,
       std::nullopt, true},
      {"short confirmation of a short password", QStringLiteral("abc"), QStringLiteral("abd"),
       QStringLiteral("abc"), shortRule, mismatch, false},
  };
  for (const Row& row : rows) {
    // A new model for each row keeps the text and errors of the row before out of the checks.
    ChangePasswordViewModel model(*bed.session);
    model.setNewPassword(row.typedNew);
    model.setConfirmPassword(row.typedConfirm);
    EXPECT_EQ(model.newPassword(), row.newPassword) << row.name;
    EXPECT_EQ(model.newPasswordError(), row.newError) << row.name;
    EXPECT_EQ(model.confirmError(), row.confirmError) << row.name;
    EXPECT_EQ(model.canSubmit(), row.canSubmit) << row.name;
  }
}

TEST_F(ChangePasswordViewModelTest, MismatchTextIsTranslated) {
  bed.settings.setLanguage(AppLanguage::german);
  ChangePasswordViewModel model(*bed.session);
  model.setNewPassword(QStringLiteral("abcdef"));
  model.setConfirmPassword(QStringLiteral("abcdeg"));
  EXPECT_EQ(model.confirmError(), localized(QStringLiteral("Passwords do not match.")));
  // The check above would also pass if the lookup handed back the English text, so this one proves
  // that a German translation exists.
  EXPECT_NE(model.confirmError(), QStringLiteral("Passwords do not match."));
}

TEST_F(ChangePasswordViewModelTest, SuccessSendsTheBodyWithTheBearerAndReportsIt) {
  bed.signIn();
  bed.backend.setReply(kChange, ScriptedReply::json(200, QJsonObject{{"ok", true}}));
  bed.backend.setReply(QStringLiteral("/v1/device/bootstrap"),
                       ScriptedReply::json(200, test::guestBootstrapJson()));
  ChangePasswordViewModel model(*bed.session);
  int successes = 0;
  QObject::connect(&model, &ChangePasswordViewModel::succeeded, [&successes] { ++successes; });
  model.setNewPassword(QStringLiteral("n3w-pass"));
  model.setConfirmPassword(QStringLiteral("n3w-pass"));
  model.submit();
  // The busy state must be set before submit() returns, since nothing has been waited for yet.
  EXPECT_TRUE(model.isAuthenticating());
  EXPECT_FALSE(model.canSubmit()) << "disabled while the request runs";
  // A second submit during the request must be dropped. The request count of 1 below proves it,
  // even though the text is still valid.
  model.submit();
  ASSERT_TRUE(test::waitUntil([&successes] { return successes == 1; }));
  const auto requests = bed.backend.requestsTo(kChange);
  // An assertion and not an expectation, because requests[0] below needs an entry to read.
  ASSERT_EQ(requests.size(), 1);
  // The confirmation is compared locally and is not part of the body. The extra parentheses keep
  // the macro from splitting its arguments at the commas inside the braces.
  EXPECT_EQ(requests[0].jsonObject(), (QJsonObject{{"device_id", bed.session->deviceID()},
                                                   {"new_password", "n3w-pass"},
                                                   {"sign_out_current_device", true}}));
  EXPECT_EQ(requests[0].header(QStringLiteral("authorization")), QStringLiteral("Bearer at1"));
}

TEST_F(ChangePasswordViewModelTest, AFailureStaysOnTheFormWithTheSessionsMessage) {
  bed.signIn();
  bed.backend.setReply(
      kChange, ScriptedReply::json(400, QJsonObject{{"ok", false}, {"error", "weak_password"}}));
  ChangePasswordViewModel model(*bed.session);
  int successes = 0;
  QObject::connect(&model, &ChangePasswordViewModel::succeeded, [&successes] { ++successes; });
  model.setNewPassword(QStringLiteral("abcdef"));
  model.setConfirmPassword(QStringLiteral("abcdef"));
  model.submit();
  // The success signal does not come on this path, so the end of the busy state marks the answer.
  ASSERT_TRUE(test::waitUntil([&] { return !model.isAuthenticating(); }));
  // The service's code "weak_password" is shown with a space in place of its underscore.
  EXPECT_EQ(model.errorText(), QStringLiteral("weak password"));
  EXPECT_EQ(successes, 0);
  // The edit makes the two fields differ, which concerns confirmError(); the text from the failed
  // request is held apart in errorText() and survives.
  model.setConfirmPassword(QStringLiteral("abcdefg"));
  EXPECT_EQ(model.errorText(), QStringLiteral("weak password"))
      << "editing keeps the service's text";
}

}  // namespace
}  // namespace corvane
