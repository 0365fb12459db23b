#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <chrono>
#include <list>
#include <memory>

#include "support/RunSync.h"
#include "ui/Delay.h"

namespace corvane::test {

// A delay that ends only when the test moves its time on, so a 15 s cooldown is tested in
// milliseconds. Every requested duration is recorded.
class ManualDelay final : public Delay {
 public:
  ManualDelay() = default;
  // Ends the waits still pending and lets their coroutines run out, so that none is left
  // suspended when the test ends.
  ~ManualDelay() override {
    finishAll();
    QCoreApplication::processEvents();
  }
  Q_DISABLE_COPY_MOVE(ManualDelay)

  QCoro::Task<void> wait(std::chrono::milliseconds duration) override {
    requested.push_back(duration);
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    pending_.push_back(Waiter{now_ + duration, promise});
    // Counted through a shared counter: the wait may resume after this delay is gone.
    const std::shared_ptr<std::size_t> resumed = resumed_;
    co_await future;
    ++*resumed;
  }

  // Moves time on by `by`, ends every wait whose time has come and runs the event loop until
  // each awaiting coroutine has resumed and run up to its next suspension.
  void advance(std::chrono::milliseconds by) {
    now_ += by;
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->end <= now_) {
        it->promise->finish();
        ++ended_;
        it = pending_.erase(it);
      } else {
        ++it;
      }
    }
    waitUntil([this] { return *resumed_ == ended_; });
  }
  // Ends every wait now, whatever its length; the awaiting coroutines resume on a later turn of
  // the event loop.
  void finishAll() {
    for (Waiter& waiter : pending_) waiter.promise->finish();
    ended_ += pending_.size();
    pending_.clear();
  }
  std::size_t pendingCount() const { return pending_.size(); }

  std::list<std::chrono::milliseconds> requested;

 private:
  struct Waiter {
    std::chrono::milliseconds end;
    std::shared_ptr<QPromise<void>> promise;
  };
  std::chrono::milliseconds now_{0};
  std::list<Waiter> pending_;
  std::size_t ended_ = 0;
  std::shared_ptr<std::size_t> resumed_ = std::make_shared<std::size_t>(0);
};

}  // namespace corvane::test
