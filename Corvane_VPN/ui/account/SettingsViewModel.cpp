/*
 * Supplies the settings page with values read from AppSettings and AppSession, and passes its
 * actions on to the clipboard, the URL opener and the session. Changes in those two sources are
 * relayed as this model's own signals, so the page reads the values again. The check mark's
 * timeout and the sign-out run as detached tasks. Each holds a QPointer to the model and a plain
 * pointer to the service it awaits, so that service must outlive the task.
 */
#include "ui/account/SettingsViewModel.h"

#include <QVariantMap>
#include <array>

#include "l10n/AppLanguage.h"
#include "app/AppSettings.h"
#include "l10n/Localization.h"
#include "platform/Clipboard.h"
#include "platform/UrlOpener.h"
#include "session/AppSession.h"
#include "session/AppVersion.h"
#include "support/Detach.h"
#include "ui/Delay.h"
#include "ui/account/CredentialRules.h"

namespace corvane {

namespace {

// What the session shows while no identifier is known.
const QString kPendingDeviceID = QStringLiteral("Pending");
constexpr int kDeviceIDShownCharacters = 6;

// The names are UTF-8 bytes and must be read with fromUtf8(); Latin-1 would garble "日本語".
struct LanguageName {
  AppLanguage language;
  const char* name;  // UTF-8
};

// The order here is the menu order. The size must match the entries: extra ones do not compile,
// while missing ones would leave elements with a null name.
constexpr std::array<LanguageName, 7> kLanguageNames = {{
    {AppLanguage::english, "English"},
    {AppLanguage::traditionalChinese, "繁體中文"},
    {AppLanguage::japanese, "日本語"},
    {AppLanguage::korean, "한국어"},
    {AppLanguage::spanish, "Español"},
    {AppLanguage::portuguese, "Português"},
    {AppLanguage::german, "Deutsch"},
}};

// The address is a whole URL in kCommunityLinks but only a path in kLegalLinks. Both are read as
// Latin-1.
struct Link {
  const char* title;
  const char* systemImage;
  const char* address;
};

// The community pages; their titles are names and stay untranslated.
constexpr std::array<Link, 3> kCommunityLinks = {{
    {"Instagram", "camera.fill", "https://www.instagram.com/corvanevpn"},
    {"X", "xmark", "https://x.com/corvanevpn"},
    {"Telegram", "paperplane.fill", "https://t.me/corvanevpn"},
}};

// The legal pages, on the web host; their titles are translated.
constexpr std::array<Link, 2> kLegalLinks = {{
    {"Privacy Policy", "lock", "/privacy.html"},
    {"Terms", "doc.text", "/terms.html"},
}};

// Both link lists build their rows here and so share the same keys. The title arrives finished,
// because only the legal titles are translated.
QVariantMap linkRow(const QString& title, const char* systemImage, const QUrl& url) {
  return QVariantMap{{QStringLiteral("title"), title},
                     {QStringLiteral("systemImage"), QString::fromLatin1(systemImage)},
                     {QStringLiteral("url"), url}};
}

}  // namespace

// The version text is built once, as its property is CONSTANT. It reads deps_, which is declared
// earlier and so already initialised, not the moved-from parameter.
SettingsViewModel::SettingsViewModel(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      deps_(std::move(dependencies)),
      appVersionText_(appVersionDisplayString(deps_.version, deps_.build)) {
  // Any settings change raises both signals: languageChanged() refreshes the language and the
  // legal links, changed() the other texts, such as a translated "Pending".
  connect(&deps_.appSettings, &AppSettings::changed, this, &SettingsViewModel::languageChanged);
  connect(&deps_.appSettings, &AppSettings::changed, this, &SettingsViewModel::changed);
  connect(&deps_.appSession, &AppSession::changed, this, &SettingsViewModel::changed);
}

SettingsViewModel::~SettingsViewModel() = default;

QString SettingsViewModel::language() const { return deps_.appSettings.languageCode(); }

// Emits nothing itself; the page is notified when AppSettings reports the change.
void SettingsViewModel::setLanguage(const QString& code) {
  deps_.appSettings.setLanguageCode(code);
}

QVariantList SettingsViewModel::languages() {
  QVariantList list;
  for (const LanguageName& entry : kLanguageNames) {
    list.append(QVariantMap{{QStringLiteral("code"), appLanguageCode(entry.language)},
                            {QStringLiteral("name"), QString::fromUtf8(entry.name)}});
  }
  return list;
}

QString SettingsViewModel::languageSelfName(const QString& code) {
  for (const LanguageName& entry : kLanguageNames) {
    if (appLanguageCode(entry.language) == code) return QString::fromUtf8(entry.name);
  }
  // A code outside the table is shown as it is rather than as an empty name.
  return code;
}

QString SettingsViewModel::deviceIDDisplay() const {
  return deviceIDDisplay(deps_.appSession.deviceIDText());
}

QString SettingsViewModel::deviceIDDisplay(const QString& deviceIDText) {
  // Tested before the length: "Pending" has seven letters and would otherwise be cut to
  // "Pendin...".
  if (deviceIDText == kPendingDeviceID) return localized(kPendingDeviceID);
  const QStringList characters = graphemes(deviceIDText);
  if (characters.size() <= kDeviceIDShownCharacters) return deviceIDText;
  // For example, "ab12cd34" becomes "ab12cd...".
  return characters.mid(0, kDeviceIDShownCharacters).join(QString()) + QStringLiteral("...");
}

bool SettingsViewModel::canCopyDeviceID() const { return !deps_.appSession.deviceID().isEmpty(); }

bool SettingsViewModel::isSignedIn() const { return deps_.appSession.isSignedIn(); }

bool SettingsViewModel::isAuthenticating() const { return deps_.appSession.isAuthenticating(); }

QVariantList SettingsViewModel::communityLinks() const {
  QVariantList list;
  for (const Link& link : kCommunityLinks) {
    list.append(linkRow(QString::fromUtf8(link.title), link.systemImage,
                        QUrl(QString::fromLatin1(link.address))));
  }
  return list;
}

QVariantList SettingsViewModel::legalLinks() const {
  QVariantList list;
  for (const Link& link : kLegalLinks) {
    // Works on a copy, so deps_.webOrigin stays unchanged; setPath() replaces any path the origin
    // has and keeps its scheme and host.
    QUrl url = deps_.webOrigin;
    url.setPath(QString::fromLatin1(link.address));
    list.append(linkRow(localized(QString::fromLatin1(link.title)), link.systemImage, url));
  }
  return list;
}

void SettingsViewModel::copyDeviceID() {
  // Without an identifier there is nothing to copy: the placeholder word would be pasted as if
  // it were one.
  if (!canCopyDeviceID()) return;
  deps_.clipboard.setText(deps_.appSession.deviceID());
  if (!didCopyDeviceCode_) {
    didCopyDeviceCode_ = true;
    emit changed();
  }
  detach(endCopyFeedback(QPointer<SettingsViewModel>(this), &deps_.delay));
}

QCoro::Task<void> SettingsViewModel::endCopyFeedback(QPointer<SettingsViewModel> self,
                                                     Delay* delay) {
  co_await delay->wait(kCopyFeedback);
  // Each click starts its own wait. With clicks at 0 and 800 ms, the first wait clears the mark at
  // 1100 ms, and the second finds it cleared at 1900 ms and stops.
  if (!self || !self->didCopyDeviceCode_) co_return;
  self->didCopyDeviceCode_ = false;
  emit self->changed();
}

void SettingsViewModel::signOut() {
  // Ignores the tap while the session is still busy authenticating.
  if (isAuthenticating()) return;
  detach(runSignOut(QPointer<SettingsViewModel>(this), &deps_.appSession));
}

QCoro::Task<void> SettingsViewModel::runSignOut(QPointer<SettingsViewModel> self,
                                                AppSession* session) {
  co_await session->signOut();
  // The page may be gone by now, and then there is nothing left to close.
  if (self) self->close();
}

void SettingsViewModel::close() { emit closeRequested(); }

void SettingsViewModel::openLink(const QUrl& url) { deps_.urlOpener.openUrl(url); }

}  // namespace corvane
