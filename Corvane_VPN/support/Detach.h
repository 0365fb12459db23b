#pragma once

#include <QCoroTask>

namespace corvane {

namespace detail {
void logDetachedFailure(const char* what);
}

// Runs `task` to its end without an owner. Every exception is caught and logged, never rethrown.
template <typename T>
void detach(QCoro::Task<T>&& task) {
  [](QCoro::Task<T> owned) -> QCoro::Task<void> {
    try {
      co_await owned;
    } catch (const std::exception& error) {
      detail::logDetachedFailure(error.what());
    } catch (...) {
      detail::logDetachedFailure("unknown exception");
    }
  }(std::move(task));
}

}  // namespace corvane
