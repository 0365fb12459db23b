/*
 * Derives the pull header's height, colour, text and bar from a few state fields and stores no
 * results. The order of the tests sets the priority, and it differs: for height and text a running
 * refresh outranks a result, while the colour takes the result's tint first.
 */
#include "ui/account/MePullRefreshHeader.h"

#include <algorithm>

#include "l10n/Localization.h"
#include "app/Palette.h"

namespace corvane {

QColor MePullRefreshHeader::orange() { return QColor::fromRgbF(1.0F, 0.584F, 0.0F); }

qreal MePullRefreshHeader::sheetHeight() const {
  if (isRefreshing) return kRefreshingSheetHeight;
  if (feedback) return kFeedbackSheetHeight;
  return std::clamp(pullOffset + kGrowth, 0.0, kMaximumSheetHeight);
}

QColor MePullRefreshHeader::accentColor(const QColor& neutral) const {
  if (feedback) return feedback->tint;
  if (isCoolingDown && isPastTrigger()) return orange();
  if (isPastTrigger() || isRefreshing) return paletteGreen();
  return neutral;
}

QString MePullRefreshHeader::statusText() const {
  if (isRefreshing) return localized(QStringLiteral("Refreshing..."));
  if (feedback) return feedback->text;
  if (isCoolingDown && isPastTrigger()) return localized(QStringLiteral("Updated just now"));
  if (isPastTrigger()) return localized(QStringLiteral("Release to refresh"));
  return localized(QStringLiteral("Pull to refresh"));
}

qreal MePullRefreshHeader::progressBarWidth() const {
  // Guards against division by zero. A pull of 86 with a trigger of 172 gives 0.5, and the minimum
  // fraction keeps some bar showing even without a pull.
  const qreal fraction = triggerDistance > 0 ? pullOffset / triggerDistance : 0;
  if (fraction <= 0) return kFullBarWidth * kMinimumBarFraction;
  if (fraction > 1) return kFullBarWidth;
  return kFullBarWidth * std::max(kMinimumBarFraction, fraction);
}

qreal MePullRefreshHeader::curveDepth(qreal height) {
  // Follows the height in proportion until the maximum, so taller sheets curve no deeper.
  return std::min(kMaximumCurveDepth, kCurveDepthFactor * height);
}

}  // namespace corvane
