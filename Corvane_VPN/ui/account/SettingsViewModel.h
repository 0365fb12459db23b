#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <chrono>
#include <optional>

namespace corvane {

class AppSession;
class AppSettings;
class Clipboard;
class Delay;
class UrlOpener;

// The state behind the settings screen: the language menu, the device identifier row with its
// short-lived check mark, the version row, the web-page rows and sign-out. Lives as long as the
// settings page; the sign-out and check-mark tasks it starts check that it still exists.
class SettingsViewModel final : public QObject {
  Q_OBJECT
  // The current language code; writing one goes through AppSettings (and its preference).
  Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
  // [{code, name}] in menu order; each name in its own language, never translated.
  Q_PROPERTY(QVariantList languages READ languages CONSTANT)
  Q_PROPERTY(QString deviceIDDisplay READ deviceIDDisplay NOTIFY changed)
  // False while the identifier is unknown: a click then copies nothing.
  Q_PROPERTY(bool canCopyDeviceID READ canCopyDeviceID NOTIFY changed)
  Q_PROPERTY(bool didCopyDeviceCode READ didCopyDeviceCode NOTIFY changed)
  Q_PROPERTY(QString appVersionText READ appVersionText CONSTANT)
  Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY changed)
  Q_PROPERTY(bool isAuthenticating READ isAuthenticating NOTIFY changed)
  // [{title, systemImage, url}] of the community pages, then of the legal pages.
  Q_PROPERTY(QVariantList communityLinks READ communityLinks CONSTANT)
  Q_PROPERTY(QVariantList legalLinks READ legalLinks NOTIFY languageChanged)

 public:
  struct Dependencies {
    AppSettings& appSettings;
    AppSession& appSession;
    UrlOpener& urlOpener;
    Clipboard& clipboard;
    // The check mark's period; tests end it at will.
    Delay& delay;
    // The maker's web host; the privacy and terms pages live on it.
    QUrl webOrigin;
    // The application's version and build number as the bundle gives them.
    std::optional<QString> version;
    std::optional<QString> build;
  };

  static constexpr std::chrono::milliseconds kCopyFeedback{1100};

  explicit SettingsViewModel(Dependencies dependencies, QObject* parent = nullptr);
  ~SettingsViewModel() override;
  Q_DISABLE_COPY_MOVE(SettingsViewModel)

  QString language() const;
  void setLanguage(const QString& code);
  static QVariantList languages();
  // The language's own name: "English", "繁體中文", "日本語", ...
  static QString languageSelfName(const QString& code);

  QString deviceIDDisplay() const;
  // "Pending" (the session's text for no identifier) shows translated; up to 6 characters show
  // whole; longer identifiers show their first 6 characters and "...".
  static QString deviceIDDisplay(const QString& deviceIDText);
  bool canCopyDeviceID() const;
  bool didCopyDeviceCode() const { return didCopyDeviceCode_; }
  QString appVersionText() const { return appVersionText_; }
  bool isSignedIn() const;
  bool isAuthenticating() const;
  QVariantList communityLinks() const;
  QVariantList legalLinks() const;

  // Puts the whole identifier on the clipboard and shows the check mark for 1.1 s; each click
  // keeps its own period. Does nothing while the identifier is unknown.
  Q_INVOKABLE void copyDeviceID();
  // Signs out, then asks to close Settings, whatever the outcome.
  Q_INVOKABLE void signOut();
  // Asks the root view to close the whole settings screen.
  Q_INVOKABLE void close();
  Q_INVOKABLE void openLink(const QUrl& url);

 signals:
  // Any shown value may have changed (the session's or the language).
  void changed();
  // The interface language changed: the translated link titles with it.
  void languageChanged();
  void closeRequested();

 private:
  static QCoro::Task<void> endCopyFeedback(QPointer<SettingsViewModel> self, Delay* delay);
  static QCoro::Task<void> runSignOut(QPointer<SettingsViewModel> self, AppSession* session);

  Dependencies deps_;
  QString appVersionText_;
  bool didCopyDeviceCode_ = false;
};

}  // namespace corvane
