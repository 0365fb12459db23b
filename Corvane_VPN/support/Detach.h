#pragma once

#include <QCoroTask>

namespace corvane {

namespace detail {
void logDetachedFailure(const char* what);
void countDetachedStart();
void countDetachedEnd();
}  // namespace detail

// Runs `task` to its end without an owner. Every exception is caught and logged, never rethrown.
template <typename T>
void detach(QCoro::Task<T>&& task) {
  detail::countDetachedStart();
  [](QCoro::Task<T> owned) -> QCoro::Task<void> {
    try {
      co_await owned;
    } catch (const std::exception& error) {
      detail::logDetachedFailure(error.what());
    } catch (...) {
      detail::logDetachedFailure("unknown exception");
    }
    detail::countDetachedEnd();
  }(std::move(task));
}

// How many detached tasks have not run to their end yet. Whoever tears down what such work uses
// (a test, before its network and session go) waits for 0.
int runningDetachedTasks();

}  // namespace corvane
