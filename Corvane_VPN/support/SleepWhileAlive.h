#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <chrono>

namespace corvane {

// Sleeps for `duration` on a timer that `owner` owns, and ends early, at once, when `owner` is
// destroyed (at once as well when it is already gone). A coroutine that sleeps on behalf of an
// object thus runs out with the object instead of staying suspended until the process ends.
// Resumes on the owner's thread; gives whether the whole time passed.
QCoro::Task<bool> sleepWhileAlive(QPointer<QObject> owner, std::chrono::milliseconds duration,
                                  Qt::TimerType timerType = Qt::CoarseTimer);

}  // namespace corvane
