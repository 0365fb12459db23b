/*
 * Holds the interface language and theme for the screens, and turns language writes and desktop
 * palette changes into signals. A language code coming in is parsed first and then takes the same
 * path as a typed language, which updates the process-wide language, the stored preference and the
 * member before it announces the change. Palette changes arrive through an event filter on the
 * application object.
 */
#include "app/AppSettings.h"

#include <QCoreApplication>
#include <QEvent>

#include "app/Palette.h"
#include "support/Preferences.h"

namespace corvane {

AppSettings::AppSettings(Preferences& preferences, QObject* parent)
    : QObject(parent),
      preferences_(preferences),
      theme_(AppTheme::standard()),
      language_(loadSavedAppLanguage(preferences)) {
  initializeCurrentAppLanguage(preferences_);
  setCurrentAppLanguage(language_);
  // Without an application object at construction no filter is installed, and this object then
  // never emits themeChanged.
  if (QCoreApplication* app = QCoreApplication::instance()) {
    app->installEventFilter(this);
  }
}

AppSettings::~AppSettings() = default;

void AppSettings::setLanguage(AppLanguage language) {
  if (language == language_) {
    return;
  }
  initializeCurrentAppLanguage(preferences_);
  setCurrentAppLanguage(language);
  preferences_.setString(QString::fromLatin1(kAppLanguagePreferenceKey), appLanguageCode(language));
  language_ = language;
  emit changed();
}

QString AppSettings::languageCode() const { return appLanguageCode(language_); }

void AppSettings::setLanguageCode(const QString& code) {
  if (const auto language = appLanguageFromCode(code)) {
    setLanguage(*language);
  }
}

QStringList AppSettings::languageCodes() {
  QStringList codes;
  for (const AppLanguage language : kAllAppLanguages) {
    codes.append(appLanguageCode(language));
  }
  return codes;
}

QColor AppSettings::paletteGreen() const { return corvane::paletteGreen(); }
QColor AppSettings::paletteInk() const { return corvane::paletteInk(); }
QColor AppSettings::paletteRed() const { return corvane::paletteRed(); }
QColor AppSettings::paletteDeepRed() const { return corvane::paletteDeepRed(); }
QColor AppSettings::paletteSlate() const { return corvane::paletteSlate(); }

bool AppSettings::eventFilter(QObject* watched, QEvent* event) {
  // The event is only observed: it goes on to the base class, which does not consume it, so the
  // application still handles it.
  if (watched == QCoreApplication::instance() &&
      event->type() == QEvent::ApplicationPaletteChange) {
    emit themeChanged();
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace corvane
