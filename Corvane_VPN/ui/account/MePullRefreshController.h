#pragma once

#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "ui/account/MePullRefreshHeader.h"
#include "ui/account/PullRefreshFeedback.h"

namespace corvane {

class Delay;

// The Me screen's pull to refresh: a drag that starts at the top of the column and downwards
// pulls it down; released far enough it runs the refresh action. A refresh that succeeds shows a
// short result and starts a cooldown during which a pull only answers "Updated just now"; one
// that fails shows nothing and leaves the next pull free to try again. Distances are in pixels
// of the popover; the view animates towards the values published here.
//
// Lives as long as the Me screen. Timers and the refresh run detached and stop at their next
// step once the controller is gone.
class MePullRefreshController final : public QObject {
  Q_OBJECT
  Q_PROPERTY(qreal pullOffset READ pullOffset NOTIFY changed)
  // How far the column is pushed down.
  Q_PROPERTY(qreal pullHeaderHeight READ pullHeaderHeight NOTIFY changed)
  Q_PROPERTY(qreal scrollOffsetY READ scrollOffsetY WRITE setScrollOffsetY NOTIFY changed)
  Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY changed)
  Q_PROPERTY(bool canPullRefresh READ canPullRefresh NOTIFY changed)
  Q_PROPERTY(bool hasFeedback READ hasFeedback NOTIFY changed)
  // The column scrolls only while no refresh runs and no result is shown.
  Q_PROPERTY(bool isScrollEnabled READ isScrollEnabled NOTIFY changed)
  // The header, as MePullRefreshHeader computes it from the state above.
  Q_PROPERTY(bool headerVisible READ headerVisible NOTIFY changed)
  Q_PROPERTY(qreal headerSheetHeight READ headerSheetHeight NOTIFY changed)
  Q_PROPERTY(QString headerStatusText READ headerStatusText NOTIFY changed)
  Q_PROPERTY(QColor headerAccent READ headerAccent NOTIFY changed)
  Q_PROPERTY(qreal headerBarWidth READ headerBarWidth NOTIFY changed)
  Q_PROPERTY(qreal headerArrowRotation READ headerArrowRotation NOTIFY changed)

 public:
  static constexpr qreal kRefreshTriggerDistance = 172;
  static constexpr qreal kRefreshHoldDistance = 132;
  static constexpr qreal kRefreshRevealDistance = 58;
  static constexpr qreal kTopOffsetTolerance = 1;
  static constexpr qreal kPullFactor = 0.58;
  static constexpr qreal kMaximumPull = 248;
  static constexpr qreal kHeaderHeightFactor = 0.66;
  // The drag counts as a gesture once it has moved this far.
  static constexpr qreal kMinimumDragDistance = 6;
  static constexpr std::chrono::milliseconds kFeedbackDuration{1200};
  static constexpr std::chrono::milliseconds kCooldown{15000};

  // Runs the refresh; true when it succeeded.
  using RefreshAction = std::function<QCoro::Task<bool>()>;

  // `delay` times the result text and the cooldown and outlives the controller.
  MePullRefreshController(RefreshAction refresh, Delay& delay, QColor neutralAccent,
                          QObject* parent = nullptr);
  ~MePullRefreshController() override;
  Q_DISABLE_COPY_MOVE(MePullRefreshController)

  qreal pullOffset() const { return pullOffset_; }
  qreal pullHeaderHeight() const;
  qreal scrollOffsetY() const { return scrollOffsetY_; }
  // Clamped at 0; NaN counts as 0.
  void setScrollOffsetY(qreal offset);
  bool isRefreshing() const { return isRefreshing_; }
  bool canPullRefresh() const { return canPull_; }
  bool hasFeedback() const { return feedback_.has_value(); }
  const std::optional<PullRefreshFeedback>& feedback() const { return feedback_; }
  bool isScrollEnabled() const { return !isRefreshing_ && !feedback_; }

  MePullRefreshHeader header() const;
  bool headerVisible() const { return header().isVisible(); }
  qreal headerSheetHeight() const { return header().sheetHeight(); }
  QString headerStatusText() const { return header().statusText(); }
  QColor headerAccent() const { return header().accentColor(neutralAccent_); }
  qreal headerBarWidth() const { return header().progressBarWidth(); }
  qreal headerArrowRotation() const { return header().arrowRotationDegrees(); }

  // The pointer as the view reports it: its travel since the press. The gesture begins once the
  // travel reaches 6 pixels; the handlers below see only the vertical part.
  Q_INVOKABLE void dragMoved(QPointF translation);
  Q_INVOKABLE void dragEnded(QPointF translation);
  // The pointer was taken away (for example by a popup): the pull springs back, nothing runs.
  Q_INVOKABLE void dragCanceled();

  // The handlers of the gesture: `dy` is the vertical travel, positive downwards.
  void pullChanged(qreal dy);
  void pullEnded(qreal dy);
  // Refreshes, or during the cooldown only answers "Updated just now". Never fails.
  QCoro::Task<void> refresh();

  Q_INVOKABLE static qreal curveDepth(qreal height) {
    return MePullRefreshHeader::curveDepth(height);
  }
  Q_INVOKABLE static qreal curveControlY(qreal height) {
    return MePullRefreshHeader::curveControlY(height);
  }

 signals:
  void changed();

 private:
  static QCoro::Task<void> runRefresh(QPointer<MePullRefreshController> self,
                                      RefreshAction action, Delay* delay);
  static QCoro::Task<void> clearFeedbackLater(QPointer<MePullRefreshController> self,
                                              Delay* delay);
  static QCoro::Task<void> endCooldownLater(QPointer<MePullRefreshController> self, Delay* delay);
  void setPullOffset(qreal offset);
  void showFeedback(PullRefreshFeedback feedback);
  void clearFeedback();
  bool isAtTop() const { return scrollOffsetY_ <= kTopOffsetTolerance; }

  RefreshAction refresh_;
  Delay& delay_;
  QColor neutralAccent_;
  bool canPull_ = true;
  bool isRefreshing_ = false;
  qreal pullOffset_ = 0;
  qreal scrollOffsetY_ = 0;
  bool isTracking_ = false;
  bool didStartAtTop_ = false;
  bool isDragging_ = false;
  std::optional<PullRefreshFeedback> feedback_;
};

}  // namespace corvane
