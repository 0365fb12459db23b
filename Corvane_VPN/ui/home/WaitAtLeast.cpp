/*
 * Both waits fix a steady-clock deadline once and sleep towards it in a loop, so a timer that
 * fires early only leads to another, shorter sleep.
 */
#include "ui/home/WaitAtLeast.h"

#include <QCoroTimer>
#include <QTimer>

#include "support/SleepWhileAlive.h"

namespace corvane {

QCoro::Task<void> waitAtLeast(std::chrono::milliseconds duration) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + duration;
  for (Clock::time_point now = Clock::now(); now < end; now = Clock::now()) {
    // Rounded up: 0.4 ms left becomes a 1 ms timer, where truncation would give 0 ms and spin
    // until the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - now);
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(left);
    co_await qCoro(timer).waitForTimeout();
  }
}

QCoro::Task<void> waitAtLeast(std::chrono::milliseconds duration, QPointer<QObject> owner) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + duration;
  for (Clock::time_point now = Clock::now(); now < end; now = Clock::now()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - now);
    const bool passed = co_await sleepWhileAlive(owner, left, Qt::PreciseTimer);
    // The owner is gone, so the rest of the wait is dropped; the coroutine still completes
    // normally.
    if (!passed) co_return;
  }
}

}  // namespace corvane
