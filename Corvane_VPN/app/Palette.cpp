/*
 * Builds opaque colours from fractional components and holds five shared ones as function-local
 * statics, so they don't depend on the initialisation order of other files and their references
 * stay valid until static destruction.
 */
#include "app/Palette.h"

namespace corvane {

QColor makeSRGBColor(double red, double green, double blue) {
  return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green),
                          static_cast<float>(blue), 1.0f);
}

const QColor& paletteGreen() {
  // In 8-bit terms this is about 10, 191, 120.
  static const QColor color = makeSRGBColor(0.04, 0.75, 0.47);
  return color;
}

const QColor& paletteInk() {
  static const QColor color = makeSRGBColor(0.06, 0.07, 0.09);
  return color;
}

const QColor& paletteRed() {
  static const QColor color = makeSRGBColor(0.94, 0.16, 0.18);
  return color;
}

const QColor& paletteDeepRed() {
  static const QColor color = makeSRGBColor(0.52, 0.02, 0.04);
  return color;
}

const QColor& paletteSlate() {
  static const QColor color = makeSRGBColor(0.48, 0.50, 0.54);
  return color;
}

}  // namespace corvane
