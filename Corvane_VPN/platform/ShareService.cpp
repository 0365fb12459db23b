/*
 * Turns a share target into one desktop action: a copy writes the clipboard and counts as done,
 * while an e-mail becomes a "mailto" URL whose opening result goes back to the caller.
 */
#include "platform/ShareService.h"

#include "platform/Clipboard.h"
#include "platform/UrlOpener.h"

namespace corvane {

DesktopShareService::DesktopShareService(Clipboard& clipboard, UrlOpener& urlOpener)
    : clipboard_(clipboard), urlOpener_(urlOpener) {}

QList<ShareService::Target> DesktopShareService::targets() const {
  return {Target::copy, Target::email};
}

bool DesktopShareService::share(Target target, const QString& text, const QString& subject) {
  switch (target) {
    case Target::copy:
      clipboard_.setText(text);
      return true;
    case Target::email:
      return urlOpener_.openUrl(emailDraftURL(text, subject));
  }
  return false;
}

QUrl DesktopShareService::emailDraftURL(const QString& text, const QString& subject) {
  // Every character that could end a query item or start a header is encoded.
  const auto encode = [](const QString& value) {
    // Only letters, digits and "-._~" stay bare, so "a&b" becomes "a%26b" and a line feed "%0A";
    // the result is pure ASCII, which fromLatin1 reads unchanged.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
  };
  QStringList items;
  if (!subject.isEmpty()) items.append(QStringLiteral("subject=") + encode(subject));
  items.append(QStringLiteral("body=") + encode(text));
  QUrl url;
  url.setScheme(QStringLiteral("mailto"));
  url.setQuery(items.join(QLatin1Char('&')), QUrl::StrictMode);
  return url;
}

}  // namespace corvane
