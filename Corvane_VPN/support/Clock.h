#pragma once

#include <QDateTime>
#include <chrono>

namespace corvane {

// Time as the product sees it. Wall time for stored dates, steady time for durations.
// Tests inject a ManualClock.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual QDateTime now() const = 0;  // UTC wall time
  virtual std::chrono::steady_clock::time_point steadyNow() const = 0;

  // Seconds since 1970-01-01T00:00:00Z, with fractions.
  double nowSeconds() const { return static_cast<double>(now().toMSecsSinceEpoch()) / 1000.0; }
};

class SystemClock final : public Clock {
 public:
  QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
  std::chrono::steady_clock::time_point steadyNow() const override {
    return std::chrono::steady_clock::now();
  }
  static SystemClock& shared() {
    static SystemClock clock;
    return clock;
  }
};

// A clock that moves only when told to.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(QDateTime start = QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC))
      : wall_(std::move(start)) {}
  QDateTime now() const override { return wall_; }
  std::chrono::steady_clock::time_point steadyNow() const override { return steady_; }

  void advance(std::chrono::milliseconds by) {
    wall_ = wall_.addMSecs(by.count());
    steady_ += by;
  }
  void setNow(QDateTime wall) { wall_ = std::move(wall); }

 private:
  QDateTime wall_;
  std::chrono::steady_clock::time_point steady_{};
};

}  // namespace corvane
