/*
 * Implements the real-time delay by awaiting waitAtLeast for the given duration.
 */
#include "ui/Delay.h"

#include "ui/home/WaitAtLeast.h"

namespace corvane {

QCoro::Task<void> SteadyDelay::wait(std::chrono::milliseconds duration) {
  co_await waitAtLeast(duration);
}

}  // namespace corvane
