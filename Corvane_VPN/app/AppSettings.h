#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>

#include "l10n/AppLanguage.h"
#include "app/AppTheme.h"

namespace corvane {

class Preferences;

// The user's interface choices: the language (kept across launches) and the theme. Lives on the
// GUI thread for the life of the process.
class AppSettings final : public QObject {
  Q_OBJECT
  // The language code ("en", "zh-Hant", ...). Writing an unknown code changes nothing.
  Q_PROPERTY(QString language READ languageCode WRITE setLanguageCode NOTIFY changed)
  // Every language code in the order the language picker offers them.
  Q_PROPERTY(QStringList languages READ languageCodes CONSTANT)
  Q_PROPERTY(corvane::AppTheme theme READ theme NOTIFY themeChanged)
  Q_PROPERTY(QColor paletteGreen READ paletteGreen CONSTANT)
  Q_PROPERTY(QColor paletteInk READ paletteInk CONSTANT)
  Q_PROPERTY(QColor paletteRed READ paletteRed CONSTANT)
  Q_PROPERTY(QColor paletteDeepRed READ paletteDeepRed CONSTANT)
  Q_PROPERTY(QColor paletteSlate READ paletteSlate CONSTANT)

 public:
  // Reads the stored language and makes it the process-wide one. Writes no preference and
  // announces nothing.
  explicit AppSettings(Preferences& preferences, QObject* parent = nullptr);
  ~AppSettings() override;
  Q_DISABLE_COPY_MOVE(AppSettings)

  AppLanguage language() const { return language_; }

  // A value equal to the current one does nothing. Otherwise the process-wide language changes
  // first (so `localized` answers in it at once), then the code is stored under
  // "Corvane.appLanguage", then the value is kept and `changed` is emitted once.
  void setLanguage(AppLanguage language);

  QString languageCode() const;
  void setLanguageCode(const QString& code);
  static QStringList languageCodes();

  const AppTheme& theme() const { return theme_; }
  QColor paletteGreen() const;
  QColor paletteInk() const;
  QColor paletteRed() const;
  QColor paletteDeepRed() const;
  QColor paletteSlate() const;

 signals:
  // Once for each real change of the language; nothing else emits it.
  void changed();
  // The desktop's palette changed, and with it the theme's secondary text colour.
  void themeChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Preferences& preferences_;
  AppTheme theme_;
  AppLanguage language_;
};

}  // namespace corvane
