/*
 * Turns pointer travel into a pull distance and, on release past the trigger, into one run of the
 * refresh action with a timed result. Reports pass from dragMoved() through a distance threshold
 * to pullChanged(), and the release goes to pullEnded(), which starts refresh() detached. The
 * coroutines hold a QPointer to the controller and test it after each await before touching its
 * state. The header's look is computed from the snapshot that header() builds.
 */
#include "ui/account/MePullRefreshController.h"

#include <algorithm>
#include <cmath>

#include "l10n/Localization.h"
#include "app/Palette.h"
#include "support/Detach.h"
#include "ui/Delay.h"

namespace corvane {

MePullRefreshController::MePullRefreshController(RefreshAction refresh, Delay& delay,
                                                 QColor neutralAccent, QObject* parent)
    : QObject(parent),
      refresh_(std::move(refresh)),
      delay_(delay),
      neutralAccent_(std::move(neutralAccent)) {}

MePullRefreshController::~MePullRefreshController() = default;

qreal MePullRefreshController::pullHeaderHeight() const {
  if (isRefreshing_ || feedback_) return kRefreshHoldDistance;
  // A pull of 100 pushes the column down by 66; from a pull of 200 on, the cap of 132 holds.
  return std::min(kRefreshHoldDistance, pullOffset_ * kHeaderHeightFactor);
}

void MePullRefreshController::setScrollOffsetY(qreal offset) {
  // NaN never equals itself, so storing it would defeat the unchanged test below and make
  // isAtTop() false.
  const qreal clamped = std::isnan(offset) ? 0 : std::max<qreal>(0, offset);
  if (clamped == scrollOffsetY_) return;
  scrollOffsetY_ = clamped;
  emit changed();
}

MePullRefreshHeader MePullRefreshController::header() const {
  MePullRefreshHeader header;
  header.pullOffset = pullOffset_;
  header.triggerDistance = kRefreshTriggerDistance;
  header.isRefreshing = isRefreshing_;
  header.isCoolingDown = !canPull_;
  header.feedback = feedback_;
  return header;
}

void MePullRefreshController::dragMoved(QPointF translation) {
  if (!isDragging_) {
    // Travel counts in both directions: (3, 4) is 5 pixels and too short, while (6, 0) already
    // begins the gesture.
    if (std::hypot(translation.x(), translation.y()) < kMinimumDragDistance) return;
    isDragging_ = true;
  }
  pullChanged(translation.y());
}

void MePullRefreshController::dragEnded(QPointF translation) {
  if (!isDragging_) return;
  isDragging_ = false;
  pullEnded(translation.y());
}

void MePullRefreshController::dragCanceled() {
  if (!isDragging_) return;
  isDragging_ = false;
  isTracking_ = false;
  didStartAtTop_ = false;
  setPullOffset(0);
}

void MePullRefreshController::pullChanged(qreal dy) {
  // While a refresh runs or a result shows, the offset belongs to those steps and a drag must not
  // move it.
  if (isRefreshing_ || feedback_) return;
  if (!isTracking_) {
    isTracking_ = true;
    // Decided once per drag, by the first report that gets this far. If that one has a `dy` of 0
    // or less, as in a sideways start, the drag cannot pull even if it turns downwards later.
    didStartAtTop_ = isAtTop() && dy > 0;
  }
  if (!isAtTop()) {
    // Scrolled away from the top: this drag may not pull any more.
    didStartAtTop_ = false;
    setPullOffset(0);
    return;
  }
  if (!didStartAtTop_ || dy <= 0) return;
  const qreal beyondReveal = std::max<qreal>(0, dy - kRefreshRevealDistance);
  // A travel of 158 is 100 beyond the reveal distance and pulls 58. The trigger of 172 takes a
  // travel of about 355, the cap of 248 about 486.
  setPullOffset(std::min(beyondReveal * kPullFactor, kMaximumPull));
}

void MePullRefreshController::pullEnded(qreal dy) {
  if (didStartAtTop_) {
    const qreal beyondReveal = std::max<qreal>(0, dy - kRefreshRevealDistance);
    // The release's own travel counts beside the last stored offset, so a final stretch that no
    // dragMoved() reported can still reach the trigger.
    if (std::max(pullOffset_, kPullFactor * beyondReveal) >= kRefreshTriggerDistance) {
      setPullOffset(kRefreshTriggerDistance);
      detach(refresh());
    } else {
      setPullOffset(0);
    }
  } else {
    setPullOffset(0);
  }
  isTracking_ = false;
  didStartAtTop_ = false;
}

QCoro::Task<void> MePullRefreshController::refresh() {
  // The action is copied into the coroutine, so it stays alive during the await even if the
  // controller is destroyed.
  return runRefresh(QPointer(this), refresh_, &delay_);
}

QCoro::Task<void> MePullRefreshController::runRefresh(QPointer<MePullRefreshController> self,
                                                      RefreshAction action, Delay* delay) {
  if (!self->canPull_) {
    // Cooling down: no request; the cooldown keeps its end.
    self->showFeedback({localized(QStringLiteral("Updated just now")),
                        MePullRefreshHeader::orange()});
    detach(clearFeedbackLater(self, delay));
    co_return;
  }
  // Closed before the await, so another call during the request does not start a second one.
  self->canPull_ = false;
  self->isRefreshing_ = true;
  self->setPullOffset(kRefreshTriggerDistance);
  // Needed although setPullOffset() signals: after pullEnded() the offset is already 172, so that
  // call stays silent and the new flags would go unannounced.
  emit self->changed();

  const bool succeeded = co_await action();
  if (!self) co_return;
  self->isRefreshing_ = false;
  if (succeeded) {
    self->showFeedback({localized(QStringLiteral("Updated")), paletteGreen()});
    detach(clearFeedbackLater(self, delay));
    // Both timers start together: the text goes after 1.2 seconds, and pulls are answered without
    // a request until 15 seconds have passed.
    detach(endCooldownLater(self, delay));
  } else {
    // The failure shows on the account card; the header claims no success and goes away, and
    // nothing was updated that a cooldown would protect: the next pull asks again.
    self->canPull_ = true;
    self->setPullOffset(0);
    emit self->changed();
  }
}

QCoro::Task<void> MePullRefreshController::clearFeedbackLater(
    QPointer<MePullRefreshController> self, Delay* delay) {
  co_await delay->wait(kFeedbackDuration);
  if (self) self->clearFeedback();
}

QCoro::Task<void> MePullRefreshController::endCooldownLater(QPointer<MePullRefreshController> self,
                                                           Delay* delay) {
  co_await delay->wait(kCooldown);
  if (!self || self->canPull_) co_return;
  self->canPull_ = true;
  emit self->changed();
}

void MePullRefreshController::setPullOffset(qreal offset) {
  if (offset == pullOffset_) return;
  pullOffset_ = offset;
  emit changed();
}

void MePullRefreshController::showFeedback(PullRefreshFeedback feedback) {
  feedback_ = std::move(feedback);
  // Written directly so that one signal covers text and offset; setPullOffset() would stay silent
  // if the offset were already 132.
  pullOffset_ = kRefreshHoldDistance;
  emit changed();
}

void MePullRefreshController::clearFeedback() {
  feedback_.reset();
  pullOffset_ = 0;
  emit changed();
}

}  // namespace corvane
