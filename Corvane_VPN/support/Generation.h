#pragma once

#include <QtGlobal>
#include <memory>

namespace corvane {

// A counter that invalidates work in flight: record `current()` before an await and compare
// after it. Raising it cancels every recorded value.
class Generation final {
 public:
  quint64 current() const { return value_; }
  void advance() { ++value_; }
  bool isCurrent(quint64 recorded) const { return recorded == value_; }

 private:
  quint64 value_ = 0;
};

// A cancellation flag shared between the owner of some work and the work itself. The work
// checks `isCancelled()` after every await.
class CancellationToken final {
 public:
  CancellationToken() : flag_(std::make_shared<bool>(false)) {}
  void cancel() { *flag_ = true; }
  bool isCancelled() const { return *flag_; }

 private:
  std::shared_ptr<bool> flag_;
};

}  // namespace corvane
