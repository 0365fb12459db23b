/*
 * Tests the support ticket form from its input checks to the request it sends. A form takes an
 * e-mail address and a description, validates and trims them, adds the device identifier, the app
 * version and a redacted copy of the diagnostic log, and posts them as one ticket. The test bed
 * supplies the session, log, settings, secrets and a scripted backend, so replies are set up
 * before submitIssue() and the sent requests are read back afterwards. Submission is asynchronous:
 * tests wait for didSubmit() or for the end of isSubmitting() before they look at the result.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonObject>

#include "l10n/Localization.h"
#include "session/AppVersion.h"
#include "session/DeviceIDStore.h"
#include "support/SessionTestBed.h"
#include "ui/growth/SupportTicketFormModel.h"

namespace corvane {
namespace {

using Category = SupportTicketFormModel::Category;
using test::ScriptedReply;

const QString kTickets = QStringLiteral("/v1/support/tickets");

class SupportTicketFormModelTest : public ::testing::Test {
 protected:
  // The form works on the session and log of the bed. Lines a test appends to that log before
  // submitting are therefore the ones the ticket carries.
  std::unique_ptr<SupportTicketFormModel> makeForm(Category category = Category::bug) {
    return std::make_unique<SupportTicketFormModel>(category, *bed.session, bed.log,
                                                    appVersionDisplayString());
  }

  // A member outlives the local variables of a test body, so the session and log are still there
  // when a form is destroyed.
  test::SessionTestBed bed;
};

TEST_F(SupportTicketFormModelTest, CanSubmitAndHints) {
  struct Row {
    const char* name;
    QString email;
    QString issue;
    bool canSubmit;
    bool emailHint;
    bool placeholder;
  };
  // The hint and the placeholder look at the raw text, while canSubmit looks at the trimmed one.
  // Three blanks as an e-mail thus show the hint although nothing useful was typed, and one blank
  // as a description hides the placeholder but still blocks the submission. An untouched e-mail
  // field shows no hint.
  const Row rows[] = {
      {"empty form", {}, {}, false, false, true},
      {"valid", QStringLiteral("ann@gmail.com"), QStringLiteral("It drops"), true, false, false},
      {"capitals and blanks are accepted", QStringLiteral("  Ann@GMAIL.com "), QStringLiteral("x"),
       true, false, false},
      {"blank-only e-mail shows the hint", QStringLiteral("   "), QStringLiteral("x"), false, true,
       false},
      {"unknown provider", QStringLiteral("ann@corp.example"), QStringLiteral("x"), false, true,
       false},
      {"blank-only description", QStringLiteral("ann@gmail.com"), QStringLiteral(" \n\t "), false,
       false, false},
      {"one blank hides the placeholder", QStringLiteral("ann@gmail.com"), QStringLiteral(" "),
       false, false, false},
  };
  for (const Row& row : rows) {
    auto form = makeForm();
    form->setEmail(row.email);
    form->setIssueText(row.issue);
    EXPECT_EQ(form->canSubmit(), row.canSubmit) << row.name;
    EXPECT_EQ(form->showsEmailHint(), row.emailHint) << row.name;
    EXPECT_EQ(form->showsIssuePlaceholder(), row.placeholder) << row.name;
  }
}

TEST_F(SupportTicketFormModelTest, ButtonTitlesFollowTheLanguage) {
  auto form = makeForm();
  EXPECT_EQ(form->submitButtonTitle(), QStringLiteral("Submit your issue"));
  EXPECT_EQ(form->submitButtonIcon(), QStringLiteral("paperplane.fill"));
  // The form already exists when the language changes, so its title has to follow the setting and
  // not keep the text from its creation.
  bed.settings.setLanguage(AppLanguage::japanese);
  EXPECT_EQ(form->submitButtonTitle(), localized(QStringLiteral("Submit your issue")));
  // Without this check the comparison above would also pass if the text had no Japanese
  // translation.
  EXPECT_NE(form->submitButtonTitle(), QStringLiteral("Submit your issue"));
}

TEST_F(SupportTicketFormModelTest, BugReportSendsTheExactTicketWithTheRedactedLog) {
  // The three lines cover the three outcomes: a credential is replaced within its line, a line
  // with a protected address is replaced as a whole, and a harmless line passes unchanged. The
  // order of the lines is kept.
  bed.log.appendDiagnostic(QStringLiteral("app: refresh failed token=abc123 code=7"));
  bed.log.appendDiagnostic(QStringLiteral("provider: protectedServerIP=203.0.113.7 ready"));
  bed.log.appendDiagnostic(QStringLiteral("app: connect tapped"));
  bed.backend.setReply(kTickets, ScriptedReply::json(200, QJsonObject{{"ok", true}}));

  auto form = makeForm(Category::bug);
  // The e-mail is sent trimmed and in lower case. The description is only trimmed at its ends, so
  // the capital in "After" has to survive.
  form->setEmail(QStringLiteral("  Ann.Lee@Gmail.com\n"));
  form->setIssueText(QStringLiteral("\n  The tunnel drops After a minute.  \n"));
  form->submitIssue();
  // The state changes within submitIssue() itself, before any reply, so the button shows the
  // progress from the tap on.
  EXPECT_TRUE(form->isSubmitting());
  EXPECT_EQ(form->submitButtonTitle(), QStringLiteral("Submitting"));
  ASSERT_TRUE(test::waitUntil([&] { return form->didSubmit(); }));

  EXPECT_FALSE(form->isSubmitting());
  EXPECT_EQ(form->submitButtonTitle(), QStringLiteral("Submitted"));
  EXPECT_EQ(form->submitButtonIcon(), QStringLiteral("checkmark.circle.fill"));
  EXPECT_EQ(form->email(), QStringLiteral("  Ann.Lee@Gmail.com\n"))
      << "the fields keep their texts";
  const auto requests = bed.backend.requestsTo(kTickets);
  ASSERT_EQ(requests.size(), 1);
  EXPECT_EQ(requests[0].method, QByteArray("POST"));
  EXPECT_FALSE(requests[0].hasHeader(QStringLiteral("authorization")));
  // Compares the whole body, so an additional field fails the test just as a missing or altered
  // one does.
  EXPECT_EQ(requests[0].jsonObject(),
            (QJsonObject{{"device_id", bed.session->deviceID()},
                         {"category", "bug"},
                         {"email", "ann.lee@gmail.com"},
                         {"message", "The tunnel drops After a minute."},
                         {"diagnostic_log",
                          "2026-01-01T00:00:00Z app: refresh failed [credential-redacted] code=7\n"
                          "[sensitive diagnostic line omitted]\n"
                          "2026-01-01T00:00:00Z app: connect tapped"},
                         {"app_version", appVersionDisplayString()},
                         {"platform", "macos"}}));
  EXPECT_EQ(bed.session->deviceID().size(), 36) << "the identifier is published";
}

TEST_F(SupportTicketFormModelTest, WithoutALogTheTicketCarriesAnEmptyOne) {
  bed.backend.setReply(kTickets, ScriptedReply::json(200, QJsonObject{{"ok", true}}));
  auto form = makeForm(Category::support);
  form->setEmail(QStringLiteral("ann@outlook.com"));
  form->setIssueText(QStringLiteral("Hello"));
  form->submitIssue();
  ASSERT_TRUE(test::waitUntil([&] { return form->didSubmit(); }));
  const QJsonObject body = bed.backend.requestsTo(kTickets).value(0).jsonObject();
  EXPECT_EQ(body.value(QStringLiteral("category")), QStringLiteral("support"));
  // The field must be present even when there is nothing to report; leaving it out would be a
  // different ticket format.
  ASSERT_TRUE(body.contains(QStringLiteral("diagnostic_log")));
  EXPECT_EQ(body.value(QStringLiteral("diagnostic_log")), QStringLiteral(""));
}

TEST_F(SupportTicketFormModelTest, FailuresShowTheirTextAndKeepAnEarlierAcceptance) {
  auto form = makeForm();
  form->setEmail(QStringLiteral("ann@gmail.com"));
  form->setIssueText(QStringLiteral("Hello"));

  // This accepted ticket sets didSubmit(). Both failures below run on the same form and must not
  // take that back.
  bed.backend.queueReply(kTickets, ScriptedReply::json(200, QJsonObject{{"ok", true}}));
  form->submitIssue();
  ASSERT_TRUE(test::waitUntil([&] { return form->didSubmit() && !form->isSubmitting(); }));

  struct Row {
    const char* name;
    ScriptedReply reply;
    QString error;
  };
  // An error code becomes readable text with its underscores turned into blanks. A reply with
  // status 200 still counts as a failure when ok is false, and without a code it gets a general
  // text.
  const Row rows[] = {
      {"status outside 2xx",
       ScriptedReply::json(500, QJsonObject{{"ok", false}, {"error", "rate_limited"}}),
       QStringLiteral("rate limited")},
      {"ok false without a code", ScriptedReply::json(200, QJsonObject{{"ok", false}}),
       QStringLiteral("support ticket failed")},
  };
  for (const Row& row : rows) {
    bed.backend.queueReply(kTickets, row.reply);
    form->submitIssue();
    // Read straight after the call, while the request is still running, so the error of the
    // previous row must be gone by then. An unset error and an empty one are both accepted.
    EXPECT_TRUE(form->submitError().value_or(QString()).isEmpty()) << "cleared at the tap";
    ASSERT_TRUE(test::waitUntil([&] { return !form->isSubmitting(); })) << row.name;
    EXPECT_EQ(form->submitError(), row.error) << row.name;
    EXPECT_TRUE(form->didSubmit()) << row.name;
    EXPECT_EQ(form->submitButtonTitle(), QStringLiteral("Submitted")) << row.name;
  }
}

TEST_F(SupportTicketFormModelTest, AnUnreadableDeviceIdentitySendsNothing) {
  // A stored identifier item that cannot be read (here: empty) fails even with a machine id.
  bed.secrets.put(QString::fromLatin1(DeviceIDStore::kService),
                  QString::fromLatin1(DeviceIDStore::kAccount), QByteArray());
  // The session is built anew after the stored item was replaced, so that it starts out with the
  // unreadable identifier.
  bed.remakeSession();
  ASSERT_TRUE(bed.session->deviceID().isEmpty());
  auto form = makeForm();
  form->setEmail(QStringLiteral("ann@gmail.com"));
  form->setIssueText(QStringLiteral("Hello"));
  form->submitIssue();
  // Waits for the end of the submission and not for didSubmit(), which stays false when the
  // identity cannot be read.
  ASSERT_TRUE(test::waitUntil([&] { return !form->isSubmitting(); }));
  EXPECT_EQ(form->submitError(), QStringLiteral("Could not read device identity."));
  EXPECT_FALSE(form->didSubmit());
  EXPECT_TRUE(bed.backend.requestsTo(kTickets).isEmpty());
  // The failed submission must not make up a replacement identifier for the session either.
  EXPECT_TRUE(bed.session->deviceID().isEmpty());
}

TEST_F(SupportTicketFormModelTest, OneRequestAtATimeAndClosingDoesNotCancelIt) {
  // The held reply keeps the first request open until releaseHeld(), which leaves time for the
  // further taps and for closing the form.
  bed.backend.setReply(kTickets, ScriptedReply::held(200, QJsonObject{{"ok", true}}));
  auto form = makeForm(Category::support);
  form->setEmail(QStringLiteral("ann@gmail.com"));
  form->setIssueText(QStringLiteral("Hello"));
  form->submitIssue();
  // Comes before the first request has reached the backend, while the call further down comes
  // after it has arrived. Both have to be ignored.
  form->submitIssue();
  ASSERT_TRUE(bed.backend.waitForRequests(1));
  form->submitIssue();
  form.reset();
  bed.backend.releaseHeld();
  // The wait is expected to run out: for 300 ms after the release no second request of any kind
  // may appear.
  EXPECT_FALSE(test::waitUntil([&] { return bed.backend.requests().size() > 1; },
                               std::chrono::milliseconds(300)));
  EXPECT_EQ(bed.backend.requestsTo(kTickets).size(), 1);
}

TEST_F(SupportTicketFormModelTest, InvalidInputNeverReachesTheNetwork) {
  auto form = makeForm();
  form->setEmail(QStringLiteral("ann@corp.example"));
  form->setIssueText(QStringLiteral("Hello"));
  // Called directly, as if the button were enabled, to show that submitIssue() checks the input
  // itself and does not rely on canSubmit() being asked first.
  form->submitIssue();
  EXPECT_FALSE(form->isSubmitting());
  EXPECT_FALSE(test::waitUntil([&] { return !bed.backend.requests().isEmpty(); },
                               std::chrono::milliseconds(200)));
}

// Redacting a large log in pieces must give the same text as redacting it in one go. The
// synchronous result serves as the reference for the asynchronous one, so the test needs no
// expected text of its own.
TEST_F(SupportTicketFormModelTest, ALargeLogRedactedInPiecesEqualsTheWholeRedacted) {
  struct Row {
    const char* name;
    qsizetype lines;
  };
  const Row rows[] = {{"no log", 0}, {"one piece", 3}, {"several pieces", 12000}};
  for (const Row& row : rows) {
    // A new bed for each row keeps the lines of one row out of the log of the next.
    test::SessionTestBed local;
    // The line kinds repeat every three steps: an address line from the provider, a token line
    // with a line break of its own, and a plain step. The remainder by 250 keeps the last part of
    // each address between 0 and 249.
    for (qsizetype i = 0; i < row.lines; ++i) {
      // Blank lines, dropped lines and redacted values land on both sides of every cut.
      local.log.appendDiagnostic(
          i % 3 == 0   ? QStringLiteral("provider: conn source=10.0.0.%1:443").arg(i % 250)
          : i % 3 == 1 ? QStringLiteral("app: token=t%1 at 192.168.1.%2\n").arg(i).arg(i % 250)
                       : QStringLiteral("app: step %1").arg(i));
    }
    const QString whole = SupportTicketFormModel::readRedactedLog(local.log);
    EXPECT_EQ(test::runSync(SupportTicketFormModel::readRedactedLogAside(local.log)), whole)
        << row.name;
    // Two equal results could both be wrong in the same way, so the empty log is also checked
    // against a fixed value.
    if (row.lines == 0) {
      EXPECT_EQ(whole, QString());
    }
  }
}

}  // namespace
}  // namespace corvane
