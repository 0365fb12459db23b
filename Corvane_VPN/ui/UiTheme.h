#pragma once

#include <QColor>
#include <QObject>

#include "l10n/AppLanguage.h"

namespace corvane {

class AppSettings;

// Sizes, text styles and fixed colours of every screen, written once. The screens read them
// through the `Theme` singleton and never repeat a literal.
class UiTheme final : public QObject {
  Q_OBJECT
  Q_PROPERTY(int popoverWidth READ popoverWidth CONSTANT)
  Q_PROPERTY(int popoverHeight READ popoverHeight CONSTANT)
  // Text styles named by the screens, in pixels.
  Q_PROPERTY(qreal caption READ caption CONSTANT)
  Q_PROPERTY(qreal footnote READ footnote CONSTANT)
  Q_PROPERTY(qreal subheadline READ subheadline CONSTANT)
  Q_PROPERTY(qreal body READ body CONSTANT)
  Q_PROPERTY(qreal headline READ headline CONSTANT)
  Q_PROPERTY(qreal title3 READ title3 CONSTANT)
  Q_PROPERTY(qreal title2 READ title2 CONSTANT)
  Q_PROPERTY(qreal largeTitle READ largeTitle CONSTANT)
  // The faces of the interface language's texts; they change with the language.
  Q_PROPERTY(QString fontFamily READ fontFamily NOTIFY fontFamilyChanged)
  Q_PROPERTY(QString monospaceFontFamily READ monospaceFontFamily NOTIFY fontFamilyChanged)
  Q_PROPERTY(QString iconFontFamily READ iconFontFamily CONSTANT)
  // The fixed palette.
  Q_PROPERTY(QColor green READ green CONSTANT)
  Q_PROPERTY(QColor ink READ ink CONSTANT)
  Q_PROPERTY(QColor red READ red CONSTANT)
  Q_PROPERTY(QColor deepRed READ deepRed CONSTANT)
  Q_PROPERTY(QColor slate READ slate CONSTANT)
  // The theme's colours.
  Q_PROPERTY(QColor background READ background CONSTANT)
  Q_PROPERTY(QColor surface READ surface CONSTANT)
  Q_PROPERTY(QColor selectionSurface READ selectionSurface CONSTANT)
  Q_PROPERTY(QColor primaryText READ primaryText CONSTANT)
  Q_PROPERTY(QColor secondaryText READ secondaryText CONSTANT)
  Q_PROPERTY(QColor tertiaryText READ tertiaryText CONSTANT)
  Q_PROPERTY(QColor divider READ divider CONSTANT)
  Q_PROPERTY(QColor windowBackground READ windowBackground CONSTANT)
  Q_PROPERTY(QColor scrollBar READ scrollBar CONSTANT)
  Q_PROPERTY(QColor scrollBarPressed READ scrollBarPressed CONSTANT)
  // The opacity of every control drawn disabled.
  Q_PROPERTY(qreal disabledOpacity READ disabledOpacity CONSTANT)
  Q_PROPERTY(QString logoAssetName READ logoAssetName CONSTANT)

 public:
  // A theme whose faces are English's.
  explicit UiTheme(QObject* parent = nullptr);
  // A theme whose faces follow the interface language of `settings`, which outlives it.
  explicit UiTheme(const AppSettings& settings, QObject* parent = nullptr);
  ~UiTheme() override;
  Q_DISABLE_COPY_MOVE(UiTheme)

  int popoverWidth() const { return 280; }
  int popoverHeight() const { return 460; }
  qreal caption() const { return 10; }
  qreal footnote() const { return 11; }
  qreal subheadline() const { return 11.5; }
  qreal body() const { return 12.5; }
  qreal headline() const { return 13; }
  qreal title3() const { return 16; }
  qreal title2() const { return 18; }
  qreal largeTitle() const { return 22; }
  QString fontFamily() const { return fontFamily(language_); }
  QString monospaceFontFamily() const { return monospaceFontFamily(language_); }
  // The face of a text written in `language`. Han characters and CJK punctuation take different
  // forms in Traditional Chinese, Japanese and Korean, so each of these languages is drawn in its
  // own regional CJK face, Latin letters included. The Latin-script languages keep the Latin face;
  // a character it lacks comes from the desktop's fallback, which follows the desktop's language.
  static QString fontFamily(AppLanguage language);
  static QString monospaceFontFamily(AppLanguage language);
  // fontFamily(language) by language code ("ja"); the Latin face for an unknown code. For a text
  // in a language other than the interface's, like a language's own name in the language menu.
  Q_INVOKABLE QString fontFamilyFor(const QString& languageCode) const;
  QString iconFontFamily() const { return QStringLiteral("Material Icons"); }

  QColor green() const;
  QColor ink() const;
  QColor red() const;
  QColor deepRed() const;
  QColor slate() const;
  QColor background() const;
  QColor surface() const;
  QColor selectionSurface() const;
  QColor primaryText() const;
  QColor secondaryText() const;
  QColor tertiaryText() const;
  QColor divider() const;
  QColor windowBackground() const { return QColor(246, 247, 249); }
  // A scroll bar's handle, at rest and pressed: the colours Qt Quick's Basic style gives it.
  QColor scrollBar() const { return QColor(0xbd, 0xbd, 0xbd); }
  QColor scrollBarPressed() const { return QColor(0x35, 0x36, 0x37); }
  qreal disabledOpacity() const { return 0.52; }
  QString logoAssetName() const;

  // The address of one of our images by its asset name ("LogoBlackGreen").
  Q_INVOKABLE QString asset(const QString& name) const;
  // The icon-font ligature that stands for a system symbol name ("house.fill"); empty when one of
  // our drawings stands for it instead.
  Q_INVOKABLE QString icon(const QString& systemName) const;
  // The asset name of our drawing that stands for a system symbol name ("gearshape"), in the icon
  // font's 24-unit box; empty when the icon font draws it.
  Q_INVOKABLE QString iconArtwork(const QString& systemName) const;

 signals:
  void fontFamilyChanged();

 private:
  void setLanguage(AppLanguage language);

  AppLanguage language_ = AppLanguage::english;
};

}  // namespace corvane
