#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <chrono>

namespace corvane {

// Resumes on the calling thread once at least `duration` of steady time has passed. Coarse Qt
// timers may fire a few percent early; this one never ends before its time.
QCoro::Task<void> waitAtLeast(std::chrono::milliseconds duration);
// The same on behalf of `owner`: ends early, at once, when `owner` is destroyed.
QCoro::Task<void> waitAtLeast(std::chrono::milliseconds duration, QPointer<QObject> owner);

}  // namespace corvane
