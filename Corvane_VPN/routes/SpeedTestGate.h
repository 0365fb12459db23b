#pragma once

#include <QDateTime>
#include <optional>

namespace corvane {

// Decides whether a speed test may begin: one at a time, and none during the cooldown that
// follows each finished test.
class SpeedTestGate final {
 public:
  static constexpr double kCooldownSeconds = 20.0;

  // Cooling down until `lastCompletedAt` + 20 s; idle without a date.
  explicit SpeedTestGate(std::optional<QDateTime> lastCompletedAt = std::nullopt);

  bool isRunning() const { return running_; }
  const std::optional<QDateTime>& cooldownUntil() const { return cooldownUntil_; }

  // Whole seconds of cooldown left, rounded up, never negative. A cooldown that reaches further
  // ahead than one cooldown length (the wall clock was set back) is first pulled in to
  // now + 20 s, so a changed clock never blocks tests for longer than one cooldown.
  qint64 remainingCooldownSeconds(const QDateTime& now);

  // True, and running, when no test runs and the cooldown has ended.
  bool tryBegin(const QDateTime& now);

  // Ends the running test; the cooldown runs from `now`.
  void finish(const QDateTime& now);

 private:
  void clampCooldown(const QDateTime& now);

  bool running_ = false;
  std::optional<QDateTime> cooldownUntil_;
};

}  // namespace corvane
