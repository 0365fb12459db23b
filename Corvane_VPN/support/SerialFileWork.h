#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace corvane {

// Blocking file work (writes that end in fsync) kept off the GUI thread. Jobs run one at a time on
// one worker thread, in the order they were queued, so the writes of one file keep their order
// and a job sees the results of every job queued before it. A job's result or exception reaches
// the caller through the returned future (awaitable with QCoro on the caller's thread). Jobs must
// capture values only, never the object that queued them: they may finish after it is gone. Every
// queued job has completed once this object is gone.
class SerialFileWork final {
 public:
  SerialFileWork();
  ~SerialFileWork();
  Q_DISABLE_COPY_MOVE(SerialFileWork)

  template <typename Job>
  QFuture<std::invoke_result_t<Job>> run(Job job) {
    using Result = std::invoke_result_t<Job>;
    // A promise of our own rather than QtConcurrent::run: waiting on a QtConcurrent future may run
    // a queued job on the waiting thread, ahead of the job the worker is still running.
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    pool_.start([promise, job = std::move(job)]() mutable {
      try {
        if constexpr (std::is_void_v<Result>) {
          job();
        } else {
          promise->addResult(job());
        }
      } catch (...) {
        promise->setException(std::current_exception());
      }
      promise->finish();
    });
    return future;
  }

  // Blocks until every job queued so far has completed. For synchronous readers that must see
  // the queued writes; nothing is queued meanwhile, since only the owner's thread queues.
  void waitUntilIdle();

 private:
  QThreadPool pool_;
};

}  // namespace corvane
