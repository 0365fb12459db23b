#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>

namespace corvane {

class AppSettings;
class UrlOpener;

// The support screen's fixed content: the troubleshooting answers and the download sources, whose
// rows open their pages through the UrlOpener. Lives as long as the support page.
class SupportViewModel final : public QObject {
  Q_OBJECT
  // [{title, answer, systemImage}], translated into the current language.
  Q_PROPERTY(QVariantList answers READ answers NOTIFY changed)
  // [{title, detail, systemImage, url}]; only "Website" is translated.
  Q_PROPERTY(QVariantList downloads READ downloads NOTIFY changed)

 public:
  // The App Store page of the iOS app.
  static constexpr const char* kAppStoreAddress =
      "https://apps.apple.com/app/corvane-vpn/id6740000001";

  SupportViewModel(AppSettings& appSettings, UrlOpener& urlOpener, QUrl webOrigin,
                   QObject* parent = nullptr);
  ~SupportViewModel() override;
  Q_DISABLE_COPY_MOVE(SupportViewModel)

  QVariantList answers() const;
  QVariantList downloads() const;

  // The web site's home page and its download section ("#download" on the home page).
  QUrl websiteUrl() const;
  QUrl downloadSectionUrl() const;
  // The host of the web site without a leading "www.", shown beside the Website row.
  QString websiteDomain() const;

  Q_INVOKABLE void openLink(const QUrl& url);

 signals:
  void changed();

 private:
  UrlOpener& urlOpener_;
  QUrl webOrigin_;
};

}  // namespace corvane
