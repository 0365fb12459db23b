#pragma once

#include <QCoroTask>
#include <chrono>

namespace corvane {

// The short waits of the screens: a pressed look, a "Copied" tick, a pause before a resumed
// purchase, a cooldown. Screens get one through their factory so that tests end them at once.
class Delay {
 public:
  virtual ~Delay() = default;
  // Resumes on the calling (GUI) thread once `duration` has passed; never throws. Whoever awaits
  // it checks afterwards that its object still lives.
  virtual QCoro::Task<void> wait(std::chrono::milliseconds duration) = 0;
};

// Real time: resumes no earlier than `duration` of steady time later.
class SteadyDelay final : public Delay {
 public:
  QCoro::Task<void> wait(std::chrono::milliseconds duration) override;
};

}  // namespace corvane
