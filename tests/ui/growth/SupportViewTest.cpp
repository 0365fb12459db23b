/*
 * Drives the support screen through the Settings window: rows are clicked and fields typed into by
 * object name, and the results are read from the screen, the fake opener and the requests the fake
 * backend recorded. Both ticket forms post to the same path, and the tests tell them apart by the
 * category sent. Replies are scripted before a form is submitted, and anything that follows a
 * submission or a sheet transition is waited for before it is checked.
 */
#include <gtest/gtest.h>

#include <QJsonObject>

#include "session/AppVersion.h"
#include "ui/SettingsScreenFixture.h"

namespace corvane {
namespace {

using test::ScriptedReply;

const QString kTickets = QStringLiteral("/v1/support/tickets");

// The support screen as Settings pushes it.
class SupportViewTest : public test::SettingsScreenFixture {
 protected:
  // Loads the window itself, so whatever must be in place beforehand, such as a sign-in or log
  // lines, comes before this call. A failed ASSERT returns from this helper only, not from the
  // calling test.
  void openSupport() {
    load();
    ASSERT_TRUE(clickRow(QStringLiteral("supportRow")));
    ASSERT_TRUE(screen.isShown(QStringLiteral("supportPage")));
  }
};

TEST_F(SupportViewTest, EveryDownloadRowOpensItsExactAddress) {
  openSupport();
  EXPECT_EQ(screen.text(QStringLiteral("downloadRow_iphoneDetail")), QStringLiteral("iOS 16+"));
  EXPECT_EQ(screen.text(QStringLiteral("downloadRow_globeDetail")),
            QStringLiteral("corvane.example"));
  // Row names end in the symbol name of the row. The clicks follow the display order because the
  // opener's list is compared in order below.
  for (const char* row : {"iphone", "app.badge", "desktopcomputer", "laptopcomputer", "globe"}) {
    ASSERT_TRUE(clickRow(QStringLiteral("downloadRow_%1").arg(QLatin1String(row)))) << row;
  }
  const QUrl section(QStringLiteral("https://www.corvane.example/#download"));
  EXPECT_EQ(opener.opened,
            (QList<QUrl>{QUrl(QString::fromLatin1(SupportViewModel::kAppStoreAddress)), section,
                         section, section, QUrl(QStringLiteral("https://www.corvane.example/"))}));
}

// A long detail shrinks to 78 % of its 10 px at most, rounded to the nearest pixel: 8, not 7.
TEST_F(SupportViewTest, RowDetailsShrinkAtMostToTheirRoundedMinimumSize) {
  openSupport();
  QQuickItem* detail = screen.find(QStringLiteral("downloadRow_globeDetail"));
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->property("minimumPixelSize").toInt(), 8);
}

// Signs in first on purpose: the absence of an authorization header proves something only when a
// session exists. The two log lines exercise both kinds of redaction, one hiding a value within
// the line and one dropping the line whole.
TEST_F(SupportViewTest, ABugReportSendsTheExactTicketWithTheRedactedLogAndNoAuthorization) {
  signIn();
  log.appendDiagnostic(QStringLiteral("app: refresh failed token=abc123"));
  log.appendDiagnostic(QStringLiteral("provider: protectedServerIP=203.0.113.7"));
  backend.setReply(kTickets, ScriptedReply::json(200, QJsonObject{{"ok", true}}));
  openSupport();
  ASSERT_TRUE(clickRow(QStringLiteral("reportBugRow")));
  ASSERT_TRUE(screen.isShown(QStringLiteral("reportBugPage")));
  EXPECT_TRUE(screen.isShown(QStringLiteral("ticketIssuePlaceholder")));

  ASSERT_TRUE(screen.typeText(QStringLiteral("ticketEmailField"), QStringLiteral("ann@corp")));
  EXPECT_TRUE(screen.isShown(QStringLiteral("ticketEmailHint")));
  // Empties the field so that the next address stands alone in it instead of joining the rejected
  // one.
  screen.find(QStringLiteral("ticketEmailField"))->setProperty("text", QString());
  // The leading space and the capitals must not bring up the hint; they are cleaned only in the
  // ticket that is sent.
  ASSERT_TRUE(
      screen.typeText(QStringLiteral("ticketEmailField"), QStringLiteral(" Ann@Gmail.com")));
  EXPECT_FALSE(screen.isShown(QStringLiteral("ticketEmailHint")));
  ASSERT_TRUE(screen.typeText(QStringLiteral("ticketIssueEditor"), QStringLiteral("It drops ")));
  EXPECT_FALSE(screen.isShown(QStringLiteral("ticketIssuePlaceholder")));
  ASSERT_TRUE(clickRow(QStringLiteral("ticketSubmitButton")));
  // The reply arrives through the event loop, so the recorded requests are read only after the
  // title reports success.
  ASSERT_TRUE(screen.waitUntil([&] {
    return screen.text(QStringLiteral("ticketSubmitTitle")) == QStringLiteral("Submitted");
  }));

  const auto requests = backend.requestsTo(kTickets);
  ASSERT_EQ(requests.size(), 1);
  EXPECT_FALSE(requests[0].hasHeader(QStringLiteral("authorization")));
  EXPECT_EQ(requests[0].jsonObject(),
            (QJsonObject{{"device_id", session->deviceID()},
                         {"category", "bug"},
                         {"email", "ann@gmail.com"},
                         {"message", "It drops"},
                         {"diagnostic_log",
                          "2026-01-01T00:00:00Z app: refresh failed [credential-redacted]\n"
                          "[sensitive diagnostic line omitted]"},
                         {"app_version", appVersionDisplayString()},
                         {"platform", "macos"}}));
  EXPECT_EQ(screen.text(QStringLiteral("ticketEmailField")), QStringLiteral(" Ann@Gmail.com"))
      << "the fields keep their texts";
}

TEST_F(SupportViewTest, ChatWithSupportOpensAFreshSheetThatDoneCloses) {
  backend.setReply(kTickets, ScriptedReply::json(200, QJsonObject{{"ok", true}}));
  openSupport();
  ASSERT_TRUE(clickRow(QStringLiteral("chatWithSupportRow")));
  ASSERT_TRUE(
      screen.waitUntil([&] { return screen.isShown(QStringLiteral("customerSupportPage")); }));
  ASSERT_TRUE(
      screen.typeText(QStringLiteral("ticketEmailField"), QStringLiteral("ann@outlook.com")));
  ASSERT_TRUE(screen.typeText(QStringLiteral("ticketIssueEditor"), QStringLiteral("Hello")));
  ASSERT_TRUE(clickRow(QStringLiteral("ticketSubmitButton")));
  ASSERT_TRUE(screen.waitUntil([&] { return screen.isShown(QStringLiteral("ticketAccepted")); }));
  EXPECT_EQ(backend.requestsTo(kTickets).value(0).jsonObject().value("category"),
            QStringLiteral("support"));

  ASSERT_TRUE(screen.click(QStringLiteral("customerSupportDone")));
  // Waits for the old sheet to go before opening another; otherwise the next wait could be met by
  // the sheet that is still closing.
  EXPECT_TRUE(
      screen.waitUntil([&] { return !screen.isShown(QStringLiteral("customerSupportPage")); }));
  ASSERT_TRUE(clickRow(QStringLiteral("chatWithSupportRow")));
  ASSERT_TRUE(
      screen.waitUntil([&] { return screen.isShown(QStringLiteral("customerSupportPage")); }));
  // The address typed into the first sheet must not survive, unlike the bug report page, which
  // keeps its texts after submitting.
  EXPECT_EQ(screen.text(QStringLiteral("ticketEmailField")), QString()) << "a fresh form";
}

}  // namespace
}  // namespace corvane
