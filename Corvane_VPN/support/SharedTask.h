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

  bool isRunning() const { return flight_ != nullptr; }

  // Joins the running flight or starts one with `start`.
  QCoro::Task<T> run(Starter start) {
    QFuture<T> future = join(std::move(start));
    co_return co_await future;
  }

  // The running flight's future, or a new flight's. Useful when the caller wants to hold it.
  QFuture<T> join(Starter start) {
    if (flight_) return flight_->promise->future();
    auto flight = std::make_shared<Flight>();
    flight->promise->start();
    flight_ = flight;
    detach(fly(std::move(start), flight, alive_, this));
    return flight->promise->future();
  }

  // Forgets the running flight: later callers start a new one. Awaiters of the old flight still
  // get its result.
  void reset() { flight_.reset(); }

  // Ends the running flight for its awaiters at once with `error`, and forgets it. The work itself
  // runs on unless its owner stops it; its result is dropped.
  void cancel(std::exception_ptr error) {
    if (!flight_) return;
    std::shared_ptr<Flight> flight = std::move(flight_);
    flight_.reset();
    flight->settle([&] { flight->promise->setException(std::move(error)); });
  }

  ~SharedTask() { *alive_ = false; }

 private:
  struct Flight {
    std::shared_ptr<QPromise<T>> promise = std::make_shared<QPromise<T>>();
    bool settled = false;

    // Delivers once; a later delivery (the work ending after a cancel) is dropped.
    template <typename Deliver>
    void settle(Deliver deliver) {
      if (settled) return;
      settled = true;
      deliver();
      promise->finish();
    }
  };

  static QCoro::Task<void> fly(Starter start, std::shared_ptr<Flight> flight,
                               std::shared_ptr<bool> alive, SharedTask* self) {
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
      try {
        co_await start();
      } catch (...) {
        failure = std::current_exception();
      }
      if (*alive && self->flight_ == flight) self->flight_.reset();
      flight->settle([&] {
        if (failure) flight->promise->setException(failure);
      });
    } else {
      std::optional<T> value;
      try {
        value.emplace(co_await start());
      } catch (...) {
        failure = std::current_exception();
      }
      if (*alive && self->flight_ == flight) self->flight_.reset();
      flight->settle([&] {
        if (failure) {
          flight->promise->setException(failure);
        } else {
          flight->promise->addResult(std::move(*value));
        }
      });
    }
  }

  std::shared_ptr<Flight> flight_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvane
