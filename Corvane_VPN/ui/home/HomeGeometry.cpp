/*
 * Computes the home screen's layout from an offered size, with caps and floors on the pieces.
 */
#include "ui/home/HomeGeometry.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {
qreal usable(qreal value, qreal fallback) {
  return std::isfinite(value) && value > 0 ? value : fallback;
}
}  // namespace

HomeGeometry HomeGeometry::forSize(QSizeF offered) {
  HomeGeometry g;
  g.width = usable(offered.width(), 390);
  g.height = usable(offered.height(), 844);
  // For 390 by 844: diameter 182 (257.4 capped), button centre 232, title 119, region row centre
  // 353 and row width 366.
  g.diameter = std::min(0.66 * g.width, 182.0);
  g.buttonCenterY = std::min(0.56 * g.height, 232.0);
  g.statusTitleCenterY = std::max(g.buttonCenterY - g.diameter / 2 - 22, 106.0);
  g.regionRowCenterY = std::min(g.buttonCenterY + g.diameter / 2 + 30, g.height - 29);
  g.regionRowWidth = std::max(g.width - 24, 224.0);
  return g;
}

}  // namespace corvane
