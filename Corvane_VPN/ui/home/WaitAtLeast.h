#pragma once

#include <QCoroTask>
#include <chrono>

namespace corvane {

// Resumes on the calling thread once at least `duration` of steady time has passed. Coarse Qt
// timers may fire a few percent early; this one never ends before its time.
QCoro::Task<void> waitAtLeast(std::chrono::milliseconds duration);

}  // namespace corvane
