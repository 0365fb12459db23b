/*
 * Turns two fixed tables into the lists the support screen shows. Each read builds a fresh list
 * and translates its texts at that moment, so nothing is cached and forwarding the settings'
 * change signal is enough to have them read again. Apart from the App Store address, the links and
 * the domain shown are derived from the one web origin given at construction.
 */
#include "ui/growth/SupportViewModel.h"

#include <QVariantMap>
#include <array>

#include "app/AppSettings.h"
#include "l10n/Localization.h"
#include "platform/UrlOpener.h"

namespace corvane {

namespace {

// The texts stay untranslated here; answers() passes them to localized() on every read.
struct Answer {
  const char* systemImage;
  const char* title;
  const char* answer;
};

constexpr std::array<Answer, 3> kAnswers = {{
    {"wifi.exclamationmark", "Cannot connect",
     "Switch to another region, disconnect and reconnect once, then check whether your account "
     "traffic or time has expired."},
    {"iphone.and.arrow.forward", "Changing devices",
     "Open Me, review bound devices, then unbind the old device before using the new one."},
    {"person.2", "Use account on another device",
     "Install the app on the other device, sign in with the same account, and keep the device "
     "count within your plan limit."},
}};

// Names a target rather than its address: the table is constexpr, while two of the three addresses
// depend on the web origin, known only at run time.
enum class Page { appStore, downloadSection, website };

struct Download {
  const char* title;
  const char* detail;  // null: the web site's domain name
  const char* systemImage;
  Page page;
};

// Keep the count equal to the rows: with fewer rows the rest would be zero-filled, showing an
// untitled entry that links to the App Store. The texts are read as Latin-1, so other characters
// would come out garbled.
constexpr std::array<Download, 5> kDownloads = {{
    {"iOS", "iOS 16+", "iphone", Page::appStore},
    {"Android", "Android 8+", "app.badge", Page::downloadSection},
    {"macOS", "macOS 13+", "desktopcomputer", Page::downloadSection},
    {"Windows", "Windows 10+", "laptopcomputer", Page::downloadSection},
    {"Website", nullptr, "globe", Page::website},
}};

}  // namespace

SupportViewModel::SupportViewModel(AppSettings& appSettings, UrlOpener& urlOpener, QUrl webOrigin,
                                   QObject* parent)
    : QObject(parent), urlOpener_(urlOpener), webOrigin_(std::move(webOrigin)) {
  // The settings are not stored; this connection is their only use and ends with either object.
  connect(&appSettings, &AppSettings::changed, this, &SupportViewModel::changed);
}

SupportViewModel::~SupportViewModel() = default;

QVariantList SupportViewModel::answers() const {
  QVariantList list;
  for (const Answer& entry : kAnswers) {
    list.append(
        QVariantMap{{QStringLiteral("title"), localized(QString::fromUtf8(entry.title))},
                    {QStringLiteral("answer"), localized(QString::fromUtf8(entry.answer))},
                    {QStringLiteral("systemImage"), QString::fromLatin1(entry.systemImage)}});
  }
  return list;
}

QVariantList SupportViewModel::downloads() const {
  QVariantList list;
  for (const Download& entry : kDownloads) {
    const bool isWebsite = entry.page == Page::website;
    const QString title = QString::fromLatin1(entry.title);
    QUrl url;
    switch (entry.page) {
      case Page::appStore:
        url = QUrl(QString::fromLatin1(kAppStoreAddress));
        break;
      case Page::downloadSection:
        url = downloadSectionUrl();
        break;
      case Page::website:
        url = websiteUrl();
        break;
    }
    list.append(QVariantMap{{QStringLiteral("title"), isWebsite ? localized(title) : title},
                            {QStringLiteral("detail"),
                             entry.detail ? QString::fromLatin1(entry.detail) : websiteDomain()},
                            {QStringLiteral("systemImage"), QString::fromLatin1(entry.systemImage)},
                            {QStringLiteral("url"), url}});
  }
  return list;
}

QString SupportViewModel::websiteDomain() const {
  QString host = webOrigin_.host();
  if (host.startsWith(QStringLiteral("www."))) host.remove(0, 4);
  return host;
}

QUrl SupportViewModel::websiteUrl() const {
  QUrl url = webOrigin_;
  // Replaces the path alone; scheme, host and port carry over from the origin.
  url.setPath(QStringLiteral("/"));
  return url;
}

QUrl SupportViewModel::downloadSectionUrl() const {
  QUrl url = websiteUrl();
  // QUrl adds the "#" itself, so the fragment is given without it.
  url.setFragment(QStringLiteral("download"));
  return url;
}

void SupportViewModel::openLink(const QUrl& url) { urlOpener_.openUrl(url); }

}  // namespace corvane
