#pragma once

#include <QColor>

namespace corvane {

// An opaque colour in the sRGB space from components between 0 and 1.
QColor makeSRGBColor(double red, double green, double blue);

// The five fixed colours every screen shares. Each is made once, on first use, and never changes,
// so any thread may read them.
const QColor& paletteGreen();
const QColor& paletteInk();
const QColor& paletteRed();
const QColor& paletteDeepRed();
const QColor& paletteSlate();

}  // namespace corvane
