#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

namespace corvane {

// Follows one start of the tunnel provider until it serves its socket, without holding up the
// event loop: the process is started on a worker thread (`started`), then the socket is looked
// for on a short timer until `deadline`, counted from construction, passes.
class ProviderLaunch final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ProviderLaunch)

 public:
  // Tries to reach the provider; true once it is reached.
  using Probe = std::function<bool()>;

  // `started` gives whether the provider process was started.
  ProviderLaunch(QFuture<bool> started, Probe probe, std::chrono::milliseconds deadline,
                 QObject* parent = nullptr);

  // Stops following the provider: nobody waits for it any more. finished() follows from the event
  // loop, with served() false.
  void abandon();

  // Whether the provider process could not be started (as opposed to starting too slowly), and
  // whether it was reached; final once finished() was emitted.
  bool failedToStart() const { return failedToStart_; }
  bool served() const { return served_; }

 signals:
  // Emitted once: when the provider was reached, could not be started, or the deadline passed.
  // Never from inside the constructor.
  void finished();

 private:
  void processStarted();
  void poll();
  void finish();

  Probe probe_;
  QFutureWatcher<bool> process_;
  QTimer poll_;
  QTimer deadline_;
  bool started_ = false;
  bool failedToStart_ = false;
  bool served_ = false;
  bool finished_ = false;
};

}  // namespace corvane
