/*
 * Tests the settings model with fakes for the link opener, the clipboard and the delay, and a
 * session test bed behind it. They cover the texts it derives, copying the device ID with its
 * timed check mark, the language menu, the links and signing out. The fakes record what the model
 * asks for, and the manual delay lets a test stop one millisecond short of a deadline. Signing out
 * is tested on a bed of its own for each outcome, since it changes the session.
 */
#include <gtest/gtest.h>

#include <QCoroTask>
#include <QVariantMap>

#include "l10n/Localization.h"
#include "support/FakeSystemExtensionManager.h"
#include "support/ManualDelay.h"
#include "support/RecordingClipboard.h"
#include "support/SessionTestBed.h"
#include "ui/account/SettingsViewModel.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::ScriptedReply;

// Builds on the plain gtest class, so the bed and the fakes below are everything a test shares
// with its model.
class SettingsViewModelTest : public ::testing::Test {
 protected:
  // Version and build are optional because the model has to cope with either being absent; the
  // defaults suit tests that do not look at them.
  std::unique_ptr<SettingsViewModel> makeModel(
      std::optional<QString> version = QStringLiteral("1.2"),
      std::optional<QString> build = QStringLiteral("45")) {
    return std::make_unique<SettingsViewModel>(SettingsViewModel::Dependencies{
        bed.settings, *bed.session, opener, clipboard, delay,
        QUrl(QStringLiteral("https://www.corvane.example")), version, build});
  }

  // Declared before the fakes and used by each model made here; a model is local to its test and
  // so ends before these members do.
  test::SessionTestBed bed;
  test::FakeUrlOpener opener;
  test::RecordingClipboard clipboard;
  // Time passes only through advance, and the periods asked for are kept in requested.
  test::ManualDelay delay;
};

TEST_F(SettingsViewModelTest, DeviceIdentifierDisplay) {
  struct Row {
    const char* name;
    AppLanguage language;
    QString text;
    QString expected;
  };
  // Up to six characters are shown whole; from seven on the first six are kept and three dots
  // added, so abcdefg gives abcdef... while abcdef stays. Length is counted in characters as a
  // reader sees them: the two emoji take two UTF-16 units each, making eight units with abcd, yet
  // they count as six. Pending is a word to translate, not an ID.
  const Row rows[] = {
      {"pending in English", AppLanguage::english, QStringLiteral("Pending"),
       QStringLiteral("Pending")},
      {"pending translated", AppLanguage::japanese, QStringLiteral("Pending"),
       QStringLiteral("取得中")},
      {"6 characters whole", AppLanguage::english, QStringLiteral("abcdef"),
       QStringLiteral("abcdef")},
      {"shorter than 7 whole", AppLanguage::english, QStringLiteral("ab12"),
       QStringLiteral("ab12")},
      {"7 characters cut", AppLanguage::english, QStringLiteral("abcdefg"),
       QStringLiteral("abcdef...")},
      {"36 characters", AppLanguage::english,
       QStringLiteral("3f2504e0-4f89-51d3-9a0c-0305e82c3301"), QStringLiteral("3f2504...")},
      {"emoji count as one character", AppLanguage::english,
       QStringLiteral("\U0001F44D\U0001F44Dabcd"), QStringLiteral("\U0001F44D\U0001F44Dabcd")},
      {"empty", AppLanguage::english, QString(), QString()},
  };
  for (const Row& row : rows) {
    // The function is static and takes only the text, so it finds the language through the
    // application-wide setting changed here.
    bed.settings.setLanguage(row.language);
    EXPECT_EQ(SettingsViewModel::deviceIDDisplay(row.text), row.expected) << row.name;
  }
}

TEST_F(SettingsViewModelTest, VersionText) {
  struct Row {
    std::optional<QString> version;
    std::optional<QString> build;
    QString expected;
  };
  // An empty build and an absent one both drop the brackets, and an absent version falls back to
  // 1.0.
  const Row rows[] = {
      {QStringLiteral("1.2"), QStringLiteral("45"), QStringLiteral("1.2 (45)")},
      {QStringLiteral("1.2"), QStringLiteral(""), QStringLiteral("1.2")},
      {QStringLiteral("1.2"), std::nullopt, QStringLiteral("1.2")},
      {std::nullopt, std::nullopt, QStringLiteral("1.0")},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(makeModel(row.version, row.build)->appVersionText(), row.expected)
        << row.expected.toStdString();
  }
}

TEST_F(SettingsViewModelTest, CopyPutsTheWholeIdentifierAndTheCheckMarkEndsAfterItsDelay) {
  auto model = makeModel();
  const QString id = QStringLiteral("3f2504e0-4f89-51d3-9a0c-0305e82c3301");
  // Set after the model was made, so the display must read the session's current ID and not a copy
  // from the start.
  bed.session->setDeviceID(id);
  EXPECT_EQ(model->deviceIDDisplay(), QStringLiteral("3f2504..."));

  model->copyDeviceID();
  // The shortened text is for display only; the clipboard gets all 36 characters.
  EXPECT_EQ(clipboard.copied, QStringList{id});
  EXPECT_TRUE(model->didCopyDeviceCode());
  EXPECT_EQ(delay.requested, (std::list<std::chrono::milliseconds>{1100ms}));

  // A second click 0.5 s later does not extend the first one's period.
  delay.advance(500ms);
  model->copyDeviceID();
  // The second click does copy again; only the check mark's period is left alone.
  EXPECT_EQ(clipboard.copied.size(), 2);
  // 500 + 599 = 1099 ms, one short of the 1100 ms period. The next millisecond ends it, whereas a
  // period restarted by the second click would have run until 1600 ms.
  delay.advance(599ms);
  EXPECT_TRUE(model->didCopyDeviceCode());
  delay.advance(1ms);
  // The delay is over, but the model may carry on only when the event loop runs, so the change is
  // polled for.
  EXPECT_TRUE(test::waitUntil([&] { return !model->didCopyDeviceCode(); }));
}

TEST_F(SettingsViewModelTest, NothingIsCopiedWhileTheIdentifierIsUnknown) {
  auto model = makeModel();
  bed.session->setDeviceID(QString());
  EXPECT_FALSE(model->canCopyDeviceID());
  // Called directly despite canCopyDeviceID being false, so the method must guard itself and not
  // rely on a disabled button.
  model->copyDeviceID();
  EXPECT_TRUE(clipboard.copied.isEmpty());
  EXPECT_FALSE(model->didCopyDeviceCode());
  // No check mark means no period to wait for, so no delay may be requested.
  EXPECT_TRUE(delay.requested.empty());
}

TEST_F(SettingsViewModelTest, LanguageMenuWritesThePreferenceThroughTheSettings) {
  auto model = makeModel();
  const QVariantList languages = model->languages();
  QStringList names;
  QStringList codes;
  for (const QVariant& entry : languages) {
    names.append(entry.toMap().value(QStringLiteral("name")).toString());
    codes.append(entry.toMap().value(QStringLiteral("code")).toString());
  }
  // The codes are compared with the settings' own list, order included, so the menu and the
  // settings cannot drift apart.
  EXPECT_EQ(codes, AppSettings::languageCodes());
  // Each language is written in its own script, so users can find theirs whatever the current
  // language is.
  EXPECT_EQ(names, (QStringList{QStringLiteral("English"), QStringLiteral("繁體中文"),
                                QStringLiteral("日本語"), QStringLiteral("한국어"),
                                QStringLiteral("Español"), QStringLiteral("Português"),
                                QStringLiteral("Deutsch")}));

  int changes = 0;
  QObject::connect(model.get(), &SettingsViewModel::changed, [&changes] { ++changes; });
  model->setLanguage(QStringLiteral("ja"));
  EXPECT_EQ(bed.preferences.stringValue(QStringLiteral("Corvane.appLanguage")),
            QStringLiteral("ja"));
  EXPECT_EQ(model->language(), QStringLiteral("ja"));
  // At least one signal is required, not exactly one, since a language change may be announced
  // more than once.
  EXPECT_GE(changes, 1);
  // The choice takes effect for the whole application, not just for the model.
  EXPECT_EQ(localized(QStringLiteral("Settings")), QStringLiteral("設定"));
  // The legal titles follow the language; the community names do not.
  EXPECT_EQ(model->legalLinks().first().toMap().value(QStringLiteral("title")).toString(),
            localized(QStringLiteral("Privacy Policy")));
  EXPECT_EQ(model->communityLinks().first().toMap().value(QStringLiteral("title")).toString(),
            QStringLiteral("Instagram"));
}

TEST_F(SettingsViewModelTest, EveryPageRowOpensItsAddress) {
  auto model = makeModel();
  // The order matters: community links first, then the legal ones. The legal addresses are built
  // on the site address passed to the model, the community ones are fixed.
  QList<QUrl> expected = {QUrl(QStringLiteral("https://www.instagram.com/corvanevpn")),
                          QUrl(QStringLiteral("https://x.com/corvanevpn")),
                          QUrl(QStringLiteral("https://t.me/corvanevpn")),
                          QUrl(QStringLiteral("https://www.corvane.example/privacy.html")),
                          QUrl(QStringLiteral("https://www.corvane.example/terms.html"))};
  // The addresses are taken from the rows themselves, as the page would do, so a row with a wrong
  // link fails here.
  for (const QVariant& row : model->communityLinks() + model->legalLinks()) {
    model->openLink(row.toMap().value(QStringLiteral("url")).toUrl());
  }
  EXPECT_EQ(opener.opened, expected);
}

TEST_F(SettingsViewModelTest, SignOutClosesWhateverTheOutcome) {
  // Signing out must end the same way for the user whether the server accepts it or fails.
  for (const int status : {200, 500}) {
    // A fresh bed each time, because the first round leaves its session signed out.
    test::SessionTestBed local;
    local.signIn();
    test::FakeUrlOpener localOpener;
    SettingsViewModel model(SettingsViewModel::Dependencies{
        local.settings, *local.session, localOpener, clipboard, delay,
        QUrl(QStringLiteral("https://www.corvane.example")), std::nullopt, std::nullopt});
    local.backend.setReply(QStringLiteral("/v1/auth/signout"),
                           ScriptedReply::json(status, QJsonObject{{"ok", status == 200}}));
    // The bootstrap answers as a guest, so a refresh after signing out cannot bring the account
    // back.
    local.backend.setReply(QStringLiteral("/v1/device/bootstrap"),
                           ScriptedReply::json(200, test::guestBootstrapJson()));
    int closes = 0;
    QObject::connect(&model, &SettingsViewModel::closeRequested, [&closes] { ++closes; });
    ASSERT_TRUE(model.isSignedIn());
    model.signOut();
    // Read before the event loop has run again, so the local state has to change without waiting
    // for the server.
    EXPECT_FALSE(model.isSignedIn()) << "the account section goes at once";
    // Closing comes later than the change above and must happen once, for the error status too.
    EXPECT_TRUE(test::waitUntil([&closes] { return closes == 1; })) << status;
    const auto requests = local.backend.requestsTo(QStringLiteral("/v1/auth/signout"));
    ASSERT_EQ(requests.size(), 1) << status;
    EXPECT_EQ(requests[0].jsonObject().keys(), QStringList{QStringLiteral("device_id")}) << status;
    // The session already counts as signed out, yet the request still needs the old token, so the
    // token has to be kept for it when the local state is cleared.
    EXPECT_EQ(requests[0].header(QStringLiteral("authorization")), QStringLiteral("Bearer at1"));
  }
}

}  // namespace
}  // namespace corvane
