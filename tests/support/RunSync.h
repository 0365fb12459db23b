#pragma once

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>

namespace corvane::test {

// Runs a coroutine to its end on the event loop and returns its value or rethrows its exception.
// For tests only: the product never spins a nested event loop.
template <typename T>
T runSync(QCoro::Task<T>&& task, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
  bool done = false;
  std::exception_ptr error;
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
  auto wrapper = [](QCoro::Task<T> inner, bool* finished, std::exception_ptr* failure,
                    decltype(value)* out) -> QCoro::Task<void> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await inner;
        out->emplace(true);
      } else {
        out->emplace(co_await inner);
      }
    } catch (...) {
      *failure = std::current_exception();
    }
    *finished = true;
  }(std::move(task), &done, &error, &value);
  QDeadlineTimer deadline(timeout);
  while (!done) {
    if (deadline.hasExpired()) throw std::runtime_error("runSync: task did not finish in time");
    QEventLoop loop;
    loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  if (error) std::rethrow_exception(error);
  if constexpr (!std::is_void_v<T>) return std::move(*value);
}

// Spins the event loop until `predicate` holds or `timeout` passes; returns the predicate.
template <typename Predicate>
bool waitUntil(Predicate predicate, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  QDeadlineTimer deadline(timeout);
  while (!predicate()) {
    if (deadline.hasExpired()) return predicate();
    QEventLoop loop;
    loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  }
  return true;
}

}  // namespace corvane::test
