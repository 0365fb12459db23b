#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "support/Detach.h"

namespace corvane {

// One flight of work shared by every caller that arrives while it runs. Each caller awaits the
// same result, or gets the same exception. A call after the flight has ended starts a new one.
// A QCoro::Task can be awaited only once, so the flight publishes through a QFuture instead.
template <typename T>
class SharedTask final {
 public:
  using Starter = std::function<QCoro::Task<T>()>;

  SharedTask() = default;
  Q_DISABLE_COPY_MOVE(SharedTask)

  bool isRunning() const { return future_.has_value(); }

  // Joins the running flight or starts one with `start`.
  QCoro::Task<T> run(Starter start) {
    QFuture<T> future = join(std::move(start));
    co_return co_await future;
  }

  // The running flight's future, or a new flight's. Useful when the caller wants to hold it.
  QFuture<T> join(Starter start) {
    if (future_) return *future_;
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    future_ = promise->future();
    QFuture<T> future = *future_;
    const quint64 flight = ++flightCounter_;
    detach(fly(std::move(start), promise, alive_, flight, this));
    return future;
  }

  // Forgets the running flight: later callers start a new one. Awaiters of the old flight still
  // get its result.
  void reset() {
    future_.reset();
    ++flightCounter_;
  }

  ~SharedTask() { *alive_ = false; }

 private:
  static QCoro::Task<void> fly(Starter start, std::shared_ptr<QPromise<T>> promise,
                               std::shared_ptr<bool> alive, quint64 flight, SharedTask* self) {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await start();
      } else {
        promise->addResult(co_await start());
      }
    } catch (...) {
      promise->setException(std::current_exception());
    }
    if (*alive && self->flightCounter_ == flight) self->future_.reset();
    promise->finish();
  }

  std::optional<QFuture<T>> future_;
  quint64 flightCounter_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvane
