/*
 * Drives the settings screen as a user would, clicking and typing into items found by object name,
 * and checks what is shown together with what reaches the fakes behind it: stored preferences,
 * clipboard, opened addresses and backend requests. Session state and scripted replies are mostly
 * put in place before load(); a few tests change the language or sign in afterwards to see the
 * open screen follow. Results that may arrive later are awaited with waitUntil, and closes()
 * counts how often the screen was closed. Tests of requests first assert that exactly one was
 * made, then read its body and header.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QJsonObject>
#include <QTest>

#include "l10n/Localization.h"
#include "support/DrawnFaces.h"
#include "ui/SettingsScreenFixture.h"
#include "ui/account/SettingsViewModel.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::ScriptedReply;

// The row displays a shortened form of this identifier, while the clipboard must get all 36
// characters.
const QString kFullID = QStringLiteral("3f2504e0-4f89-51d3-9a0c-0305e82c3301");

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class SettingsViewTest : public test::SettingsScreenFixture {};

TEST_F(SettingsViewTest, ChoosingJapaneseWritesItsCodeAndTranslatesTheHeader) {
  load();
  EXPECT_EQ(screen.text(QStringLiteral("settingsTitle")), QStringLiteral("Settings"));
  // Looks the picker up at each call, so the same check serves before and after the language
  // changes.
  const auto shownLanguage = [&] {
    return screen.find(QStringLiteral("languageMenu"))->property("displayText").toString();
  };
  EXPECT_EQ(shownLanguage(), QStringLiteral("English"));
  ASSERT_TRUE(screen.click(QStringLiteral("languageMenu")));
  // The options may appear some time after the click, so the Japanese one is awaited before it is
  // read or clicked.
  ASSERT_TRUE(
      screen.waitUntil([&] { return screen.isShown(QStringLiteral("languageOption_ja")); }));
  EXPECT_EQ(screen.text(QStringLiteral("languageOption_ja")), QStringLiteral("日本語"));
  ASSERT_TRUE(screen.click(QStringLiteral("languageOption_ja")));
  // Read straight after the click, with no wait: the choice has to be stored by the time the click
  // returns, while the header's new text may follow later.
  EXPECT_EQ(preferences.stringValue(QStringLiteral("Corvane.appLanguage")), QStringLiteral("ja"));
  EXPECT_TRUE(screen.waitUntil(
      [&] { return screen.text(QStringLiteral("settingsTitle")) == QStringLiteral("設定"); }));
  EXPECT_EQ(shownLanguage(), QStringLiteral("日本語"))
      << "language names stay in their own language";
}

// A screen reader hears the picker as the eye reads the row: its title and the current language's
// own name, in every language.
TEST_F(SettingsViewTest, TheLanguagePickerIsHeardWithTheCurrentLanguagesOwnName) {
  load();
  QQuickItem* picker = screen.find(QStringLiteral("languageMenu"));
  ASSERT_NE(picker, nullptr);
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(picker);
  ASSERT_NE(node, nullptr);
  // The list comes from the view model, so a language added there is covered here without a change
  // to the test.
  for (const QVariant& entry : SettingsViewModel::languages()) {
    const QString code = entry.toMap().value(QStringLiteral("code")).toString();
    const QString ownName = entry.toMap().value(QStringLiteral("name")).toString();
    settings.setLanguageCode(code);
    // The accessible texts are read only once the picker shows the new name; read earlier, they
    // could still belong to the previous language.
    ASSERT_TRUE(screen.waitUntil([&] {
      return picker->property("displayText").toString() == ownName;
    })) << code.toStdString();
    EXPECT_EQ(node->role(), QAccessible::ComboBox);
    // localized() runs after the switch, so the expected title is in the language just set; for ja
    // the whole name must end in ", 日本語".
    EXPECT_EQ(node->text(QAccessible::Name),
              localized(QStringLiteral("Language")) + QStringLiteral(", ") + ownName)
        << code.toStdString();
    // The value is the language's name alone, without the title that the accessible name puts in
    // front.
    EXPECT_EQ(node->text(QAccessible::Value), ownName) << code.toStdString();
  }
}

// The menu names each language in its own script; each name is drawn with the forms its
// readers expect, whatever the interface's language.
TEST_F(SettingsViewTest, EachLanguageOfTheMenuIsDrawnInItsOwnFace) {
  load();
  ASSERT_TRUE(screen.click(QStringLiteral("languageMenu")));
  ASSERT_TRUE(
      screen.waitUntil([&] { return screen.isShown(QStringLiteral("languageOption_ko")); }));
  // Chinese, Japanese and Korean share Han code points whose shapes differ by region, so the face
  // decides which form is seen. The code is also the end of the item's object name: "ja" leads to
  // languageOption_ja.
  const std::pair<const char*, const char*> rows[] = {
      {"zh-Hant", "Noto Sans CJK TC"},
      {"ja", "Noto Sans CJK JP"},
      {"ko", "Noto Sans CJK KR"},
  };
  for (const auto& [code, face] : rows) {
    QQuickItem* option = screen.find(QStringLiteral("languageOption_") + QLatin1String(code));
    ASSERT_NE(option, nullptr) << code;
    // The expected list has a single family, so a name whose characters are split between the
    // right face and a fallback fails too.
    EXPECT_EQ(test::drawingFamilies(option->property("font").value<QFont>(),
                                    option->property("text").toString()),
              QStringList{QString::fromLatin1(face)})
        << code;
  }
}

TEST_F(SettingsViewTest, CopyPutsTheFullIdentifierOnTheClipboardAndTheIconComesBack) {
  session->setDeviceID(kFullID);
  load();
  // Only the first six characters and three dots are visible, so a copy taken from the shown text
  // would fail the clipboard check below.
  EXPECT_EQ(screen.text(QStringLiteral("deviceIDText")), QStringLiteral("3f2504..."));
  const auto icon = [&] {
    return screen.find(QStringLiteral("deviceIDIcon"))->property("symbol").toString();
  };
  EXPECT_EQ(icon(), QStringLiteral("doc.on.doc"));
  ASSERT_TRUE(clickRow(QStringLiteral("deviceIDRow")));
  EXPECT_EQ(clipboard.copied, QStringList{kFullID});
  EXPECT_EQ(icon(), QStringLiteral("checkmark.circle.fill"));
  // The delay is moved by hand. The tick must still be there at 1099 ms and give way once 1100 ms
  // is reached, so the two advances pin the limit from both sides.
  delay.advance(1099ms);
  EXPECT_EQ(icon(), QStringLiteral("checkmark.circle.fill"));
  delay.advance(1ms);
  EXPECT_TRUE(screen.waitUntil([&] { return icon() == QStringLiteral("doc.on.doc"); }));
}

TEST_F(SettingsViewTest, AnUnknownIdentifierIsNotCopied) {
  session->setDeviceID(QString());
  load();
  EXPECT_EQ(screen.text(QStringLiteral("deviceIDText")), QStringLiteral("Pending"));
  // The row still takes the click while no identifier is known; what must not follow is a copy, or
  // the tick that would confirm one.
  ASSERT_TRUE(clickRow(QStringLiteral("deviceIDRow")));
  EXPECT_TRUE(clipboard.copied.isEmpty());
  EXPECT_EQ(screen.find(QStringLiteral("deviceIDIcon"))->property("symbol").toString(),
            QStringLiteral("doc.on.doc"));
}

TEST_F(SettingsViewTest, EveryPageRowOpensItsExactAddress) {
  load();
  const QStringList rows = {"communityRow_Instagram", "communityRow_X",
                            "communityRow_Telegram", "privacyRow", "termsRow"};
  // The click order fixes the order of the expected list, so two rows with swapped addresses fail
  // even though the same five pages are opened.
  for (const QString& row : rows) ASSERT_TRUE(clickRow(row)) << row.toStdString();
  EXPECT_EQ(opener.opened,
            (QList<QUrl>{QUrl(QStringLiteral("https://www.instagram.com/corvanevpn")),
                         QUrl(QStringLiteral("https://x.com/corvanevpn")),
                         QUrl(QStringLiteral("https://t.me/corvanevpn")),
                         QUrl(QStringLiteral("https://www.corvane.example/privacy.html")),
                         QUrl(QStringLiteral("https://www.corvane.example/terms.html"))}));
}

TEST_F(SettingsViewTest, SignedOutThereAreNoAccountActions) {
  load();
  EXPECT_FALSE(screen.isShown(QStringLiteral("signOutRow")));
  EXPECT_FALSE(screen.isShown(QStringLiteral("deleteAccountRow")));
  // Signing in after load() checks that the open screen reacts to the session by itself, without
  // being loaded again.
  signIn();
  EXPECT_TRUE(screen.waitUntil([&] { return screen.isShown(QStringLiteral("signOutRow")); }));
}

TEST_F(SettingsViewTest, SignOutSendsOnlyTheDeviceAndClosesEvenOnAServerError) {
  signIn();
  backend.setReply(QStringLiteral("/v1/auth/signout"),
                   ScriptedReply::json(500, QJsonObject{{"ok", false}, {"error", "boom"}}));
  load();
  ASSERT_TRUE(clickRow(QStringLiteral("signOutRow")));
  ASSERT_TRUE(screen.waitUntil([&] { return closes() == 1; }));
  const auto requests = backend.requestsTo(QStringLiteral("/v1/auth/signout"));
  ASSERT_EQ(requests.size(), 1);
  // Whole objects are compared, so an extra key in the body fails as well; the access token is
  // expected in the header alone.
  EXPECT_EQ(requests[0].jsonObject(), (QJsonObject{{"device_id", session->deviceID()}}));
  EXPECT_EQ(requests[0].header(QStringLiteral("authorization")), QStringLiteral("Bearer at1"));
}

TEST_F(SettingsViewTest, ChangePasswordSendsTheExactBodyAndClosesSettings) {
  signIn();
  backend.setReply(QStringLiteral("/v1/auth/change-password"),
                   ScriptedReply::json(200, QJsonObject{{"ok", true}}));
  // The change asks for this device to be signed out, so bootstrap is scripted to answer with a
  // guest.
  backend.setReply(QStringLiteral("/v1/device/bootstrap"),
                   ScriptedReply::json(200, test::guestBootstrapJson()));
  load();
  ASSERT_TRUE(clickRow(QStringLiteral("changePasswordRow")));
  ASSERT_TRUE(screen.isShown(QStringLiteral("changePasswordPage")));
  // Eight characters are typed and seven stay, because the blank in the middle is dropped.
  ASSERT_TRUE(screen.typeText(QStringLiteral("newPasswordFieldInput"), QStringLiteral("n3w pass")));
  EXPECT_EQ(screen.text(QStringLiteral("newPasswordFieldInput")), QStringLiteral("n3wpass"))
      << "a blank is refused";
  // As long as the new password but with another last letter, so only comparing the contents can
  // raise the hint and keep the button disabled.
  ASSERT_TRUE(
      screen.typeText(QStringLiteral("confirmPasswordFieldInput"), QStringLiteral("n3wpasx")));
  EXPECT_EQ(screen.text(QStringLiteral("confirmPasswordHintText")),
            QStringLiteral("Passwords do not match."));
  EXPECT_FALSE(screen.find(QStringLiteral("changePasswordButton"))->isEnabled());
  // Emptied so that the second attempt starts from a blank field instead of following "n3wpasx".
  screen.find(QStringLiteral("confirmPasswordFieldInput"))->setProperty("text", QString());
  ASSERT_TRUE(
      screen.typeText(QStringLiteral("confirmPasswordFieldInput"), QStringLiteral("n3wpass")));
  ASSERT_TRUE(screen.waitUntil(
      [&] { return screen.find(QStringLiteral("changePasswordButton"))->isEnabled(); }));
  ASSERT_TRUE(screen.click(QStringLiteral("changePasswordButton")));
  ASSERT_TRUE(screen.waitUntil([&] { return closes() == 1; }));
  const auto requests = backend.requestsTo(QStringLiteral("/v1/auth/change-password"));
  ASSERT_EQ(requests.size(), 1);
  // The new password appears once, without its blank; the confirmation is checked on the screen
  // and is no part of the body.
  EXPECT_EQ(requests[0].jsonObject(), (QJsonObject{{"device_id", session->deviceID()},
                                                   {"new_password", "n3wpass"},
                                                   {"sign_out_current_device", true}}));
  EXPECT_EQ(requests[0].header(QStringLiteral("authorization")), QStringLiteral("Bearer at1"));
}

// The change-password entries are the account forms' rows: hidden text under a crossed-out eye,
// shown text under an open one, each entry on its own.
TEST_F(SettingsViewTest, ChangePasswordEntriesShowTheEyeOfTheirState) {
  signIn();
  load();
  ASSERT_TRUE(clickRow(QStringLiteral("changePasswordRow")));
  ASSERT_TRUE(screen.isShown(QStringLiteral("changePasswordPage")));
  for (const QString field : {QStringLiteral("newPasswordField"),
                              QStringLiteral("confirmPasswordField")}) {
    SCOPED_TRACE(field.toStdString());
    // An input and its eye share the field's base name and differ in the suffix, as in
    // newPasswordFieldInput and newPasswordFieldReveal.
    QQuickItem* input = screen.find(field + QStringLiteral("Input"));
    QQuickItem* eye = screen.find(field + QStringLiteral("Reveal"));
    ASSERT_TRUE(input && eye);
    // On the second pass this also shows that revealing the new password left the confirmation
    // hidden.
    EXPECT_EQ(input->property("echoMode").toInt(), 2) << "hidden: password echo";
    EXPECT_EQ(eye->property("symbol").toString(), QStringLiteral("eye.slash.fill"));
    ASSERT_TRUE(screen.click(field + QStringLiteral("Reveal")));
    EXPECT_EQ(input->property("echoMode").toInt(), 0) << "shown: normal echo";
    EXPECT_EQ(eye->property("symbol").toString(), QStringLiteral("eye.fill"));
  }
}

TEST_F(SettingsViewTest, DeleteAccountWarnsThenAsksThePasswordAndTheAlertsOkClosesSettings) {
  signIn();
  backend.setReply(QStringLiteral("/v1/auth/delete-account"),
                   ScriptedReply::json(200, QJsonObject{{"ok", true}}));
  load();
  ASSERT_TRUE(clickRow(QStringLiteral("deleteAccountRow")));
  ASSERT_TRUE(screen.isShown(QStringLiteral("deleteContinueButton")));
  // The password is not asked for yet: the first step is the warning with its Continue and Cancel
  // buttons.
  EXPECT_FALSE(screen.isShown(QStringLiteral("deletePasswordCard")));

  // Cancel returns to the settings list without closing it.
  ASSERT_TRUE(screen.click(QStringLiteral("deleteCancelButton")));
  EXPECT_TRUE(screen.waitUntil([&] { return screen.isShown(QStringLiteral("settingsList")); }));
  EXPECT_EQ(closes(), 0);

  // After a cancel the flow starts over at the warning, so Continue has to be clicked again.
  ASSERT_TRUE(clickRow(QStringLiteral("deleteAccountRow")));
  ASSERT_TRUE(screen.click(QStringLiteral("deleteContinueButton")));
  ASSERT_TRUE(screen.isShown(QStringLiteral("deletePasswordCard")));
  // Return in the empty field shows the rule in the error line, not under the field.
  QTest::keyClick(&screen.view(), Qt::Key_Return);
  // The key went to the window, with no click on the field before it; settling lets its effects
  // reach the screen before the error line is read.
  screen.settle();
  EXPECT_EQ(screen.text(QStringLiteral("deleteAccountError")),
            QStringLiteral("Password must be 6-20 characters."));
  EXPECT_FALSE(screen.isShown(QStringLiteral("deletePasswordHint")));

  // Seven characters, within the 6-20 rule that the empty field has just broken.
  ASSERT_TRUE(
      screen.typeText(QStringLiteral("deletePasswordFieldInput"), QStringLiteral("secret1")));
  ASSERT_TRUE(screen.click(QStringLiteral("deleteAccountButton")));
  ASSERT_TRUE(
      screen.waitUntil([&] { return screen.isShown(QStringLiteral("accountDeletedAlertTitle")); }));
  EXPECT_EQ(screen.text(QStringLiteral("accountDeletedAlertTitle")),
            QStringLiteral("Account deleted"));
  // The deletion has succeeded, yet settings stay open under the alert; the close comes with its
  // OK button.
  EXPECT_EQ(closes(), 0);
  ASSERT_TRUE(screen.click(QStringLiteral("accountDeletedAlertOK")));
  ASSERT_TRUE(screen.waitUntil([&] { return closes() == 1; }));
  const auto requests = backend.requestsTo(QStringLiteral("/v1/auth/delete-account"));
  // A single request also proves that Return in the empty field sent nothing to the server.
  ASSERT_EQ(requests.size(), 1);
  EXPECT_EQ(requests[0].jsonObject(),
            (QJsonObject{{"device_id", session->deviceID()}, {"password", "secret1"}}));
  EXPECT_EQ(requests[0].header(QStringLiteral("authorization")), QStringLiteral("Bearer at1"));
}

TEST_F(SettingsViewTest, TheHeaderChevronClosesTheWholeScreenFromAnyDepth) {
  load();
  ASSERT_TRUE(clickRow(QStringLiteral("supportRow")));
  ASSERT_TRUE(screen.isShown(QStringLiteral("supportPage")));
  ASSERT_TRUE(screen.click(QStringLiteral("backButton")));
  // The list has to be back before the second click, so that the click acts on the settings header
  // and not on the support page being left.
  EXPECT_TRUE(screen.waitUntil([&] { return screen.isShown(QStringLiteral("settingsList")); }));
  EXPECT_EQ(closes(), 0) << "the support page's back button pops one level";
  ASSERT_TRUE(screen.click(QStringLiteral("backButton")));
  // Checked without a wait: from the list, the same button must close settings by the time the
  // click returns.
  EXPECT_EQ(closes(), 1);
}

}  // namespace
}  // namespace corvane
