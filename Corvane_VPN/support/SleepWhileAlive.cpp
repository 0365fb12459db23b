#include "support/SleepWhileAlive.h"

#include <QTimer>

#include "support/EmissionOrDestruction.h"

namespace corvane {

QCoro::Task<bool> sleepWhileAlive(QPointer<QObject> owner, std::chrono::milliseconds duration,
                                  Qt::TimerType timerType) {
  if (!owner) co_return false;
  QPointer<QTimer> timer = new QTimer(owner.data());
  timer->setSingleShot(true);
  timer->setTimerType(timerType);
  timer->start(duration);
  const bool passed = co_await EmissionOrDestruction(timer.data(), &QTimer::timeout);
  // Not deleted here: this may run inside the timer's own timeout signal.
  if (timer) timer->deleteLater();
  co_return passed;
}

}  // namespace corvane
