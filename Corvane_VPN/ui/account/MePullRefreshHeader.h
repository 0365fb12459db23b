#pragma once

#include <QColor>
#include <QString>
#include <optional>

#include "ui/account/PullRefreshFeedback.h"

namespace corvane {

// The header the Me screen lays over the top of its column during a pull: everything it shows
// follows from these inputs. Pure; the view only draws what these functions give.
struct MePullRefreshHeader {
  static constexpr qreal kVisibleAbove = 8;
  static constexpr qreal kGrowth = 46;
  static constexpr qreal kMaximumSheetHeight = 238;
  static constexpr qreal kRefreshingSheetHeight = 148;
  static constexpr qreal kFeedbackSheetHeight = 140;
  static constexpr qreal kFullBarWidth = 84;
  static constexpr qreal kMinimumBarFraction = 0.18;
  static constexpr qreal kMaximumCurveDepth = 96;
  static constexpr qreal kCurveDepthFactor = 0.72;
  static constexpr qreal kCurveControlFactor = 0.24;

  // The orange of the cooldown text.
  static QColor orange();

  qreal pullOffset = 0;
  qreal triggerDistance = 172;
  bool isRefreshing = false;
  bool isCoolingDown = false;
  std::optional<PullRefreshFeedback> feedback;
  qreal topInset = 0;

  bool isPastTrigger() const { return pullOffset >= triggerDistance; }
  bool isVisible() const { return pullOffset > kVisibleAbove || isRefreshing || feedback; }
  // The sheet's height H without the inset.
  qreal sheetHeight() const;
  // H plus the top inset: the height the header is laid out at.
  qreal laidOutHeight() const { return sheetHeight() + topInset; }
  // Where the header sits: at the top while visible, slid up out of sight otherwise.
  qreal verticalOffset() const { return isVisible() ? 0 : -laidOutHeight(); }
  // The feedback's colour, orange past the trigger while cooling down, green past the trigger or
  // while refreshing, `neutral` otherwise.
  QColor accentColor(const QColor& neutral) const;
  QString statusText() const;
  qreal progressBarWidth() const;
  // The arrow points up past the trigger.
  qreal arrowRotationDegrees() const { return isPastTrigger() ? 180 : 0; }

  // The sheet of a given height has straight sides down to height − depth and a lower edge
  // that curves down from there, through a control point at height + 0.24 × depth; its lowest
  // point lies 0.38 × depth above the bottom. The depth is min(96, 0.72 × height).
  static qreal curveDepth(qreal height);
  static qreal curveControlY(qreal height) { return height + kCurveControlFactor * curveDepth(height); }
};

}  // namespace corvane
