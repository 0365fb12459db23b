/*
 * Builds the colour set the screens draw with, mostly by lowering the alpha of a base colour. The
 * factory fills the members once, while the secondary text colour is worked out from the desktop
 * palette on each call.
 */
#include "app/AppTheme.h"

#include <QGuiApplication>
#include <QPalette>

#include "app/Palette.h"

namespace corvane {

namespace {

constexpr float kSurfaceOpacity = 0.24f;
constexpr float kSelectionOpacity = 0.1f;
constexpr float kDividerOpacity = 0.1f;
constexpr float kSecondaryTextOpacity = 0.5f;

QColor withOpacity(QColor color, float opacity) {
  color.setAlphaF(opacity);
  return color;
}

}  // namespace

AppTheme AppTheme::standard() {
  AppTheme theme;
  theme.background = QColor(Qt::transparent);
  theme.surface = withOpacity(makeSRGBColor(1, 1, 1), kSurfaceOpacity);
  theme.selectionSurface = withOpacity(paletteGreen(), kSelectionOpacity);
  theme.primaryText = paletteInk();
  theme.divider = withOpacity(makeSRGBColor(0, 0, 0), kDividerOpacity);
  theme.logoAssetName = QStringLiteral("LogoBlackGreen");
  return theme;
}

QColor AppTheme::secondaryText() const {
  // With no GUI application there is no palette to ask, so the result is black at half opacity.
  const QColor text = qGuiApp != nullptr ? QGuiApplication::palette().color(QPalette::WindowText)
                                         : QColor(Qt::black);
  return withOpacity(text, kSecondaryTextOpacity);
}

}  // namespace corvane
