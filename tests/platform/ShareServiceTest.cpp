/*
 * Drives the desktop share service with two recording fakes, one in place of the clipboard and one
 * in place of the URL opener, so that a test can read back what was copied and which URLs were
 * opened. The fakes are created before the service that is given them, so they outlive it. Email
 * drafts are checked by parsing the opened URL again and comparing the decoded parts. The last
 * test leaves the fakes aside and reads back through the system clipboard itself.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QUrlQuery>

#include "platform/Clipboard.h"
#include "platform/ShareService.h"
#include "support/RecordingClipboard.h"
#include "support/RecordingUrlOpener.h"

namespace corvane {
namespace {

using Target = ShareService::Target;

TEST(ShareServiceTest, OffersCopyThenEmail) {
  test::RecordingClipboard clipboard;
  test::RecordingUrlOpener opener;
  DesktopShareService share(clipboard, opener);
  EXPECT_EQ(share.targets(), (QList<Target>{Target::copy, Target::email}));
}

TEST(ShareServiceTest, CopyPutsTheTextOnTheClipboardAndOpensNothing) {
  test::RecordingClipboard clipboard;
  test::RecordingUrlOpener opener;
  DesktopShareService share(clipboard, opener);
  EXPECT_TRUE(share.share(Target::copy, QStringLiteral("Join me: CODE-1234"),
                          QStringLiteral("ignored")));
  EXPECT_EQ(clipboard.copied, QStringList{QStringLiteral("Join me: CODE-1234")});
  EXPECT_TRUE(opener.opened.isEmpty());
}

// Whatever the text holds, the draft has no recipient and exactly the subject and body given.
TEST(ShareServiceTest, EmailDraftCarriesSubjectAndBodyAndNothingElse) {
  struct Row {
    const char* name;
    QString subject;
    QString text;
  };
  const Row rows[] = {
      {"plain", QStringLiteral("Corvane VPN"), QStringLiteral("Use my code ABCD-1234")},
      {"query characters", QStringLiteral("a&b=c"),
       QStringLiteral("x&cc=evil@example.com&bcc=evil@example.com?to=evil@example.com")},
      {"line breaks and percent", QStringLiteral("50% off\r\nBcc: evil@example.com"),
       QStringLiteral("line one\nline two %0D%0Ato: x")},
      {"unicode", QStringLiteral("招待"), QStringLiteral("コード 🎁 https://example.com/?a=1#f")},
      {"no subject", QString(), QStringLiteral("only a body")},
  };
  for (const Row& row : rows) {
    test::RecordingClipboard clipboard;
    test::RecordingUrlOpener opener;
    DesktopShareService share(clipboard, opener);
    // An assertion, since first() below needs an opened URL to read.
    ASSERT_TRUE(share.share(Target::email, row.text, row.subject)) << row.name;
    ASSERT_EQ(opener.opened.size(), 1) << row.name;
    const QUrl url = opener.opened.first();
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto")) << row.name;
    EXPECT_TRUE(url.path().isEmpty()) << row.name << " has a recipient";
    const QUrlQuery query(url);
    QStringList keys;
    for (const auto& item : query.queryItems()) keys.append(item.first);
    // Without a subject the key itself is left out, not sent empty. The later subject check still
    // holds, because a missing item reads as an empty string, which equals a null QString.
    const QStringList expectedKeys =
        row.subject.isEmpty() ? QStringList{"body"} : QStringList{"subject", "body"};
    EXPECT_EQ(keys, expectedKeys) << row.name;
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded), row.text) << row.name;
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), row.subject) << row.name;
    EXPECT_TRUE(clipboard.copied.isEmpty()) << row.name;
  }
}

TEST(ShareServiceTest, ARefusedDraftIsReported) {
  test::RecordingClipboard clipboard;
  test::RecordingUrlOpener opener;
  // The opener turns the URL down, and share() has to pass that on as false.
  opener.accepts = false;
  DesktopShareService share(clipboard, opener);
  EXPECT_FALSE(share.share(Target::email, QStringLiteral("text")));
}

TEST(ShareServiceTest, SystemClipboardHoldsTheCopiedText) {
  SystemClipboard clipboard;
  clipboard.setText(QStringLiteral("device-42"));
  EXPECT_EQ(clipboard.text(), QStringLiteral("device-42"));
  clipboard.setText(QStringLiteral("CODE-1"));
  EXPECT_EQ(clipboard.text(), QStringLiteral("CODE-1"));
}

}  // namespace
}  // namespace corvane
