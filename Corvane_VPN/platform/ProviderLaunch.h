#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

namespace corvane {

// Watches a tunnel provider that has just been started until it serves its socket, or until its
// deadline passes, without holding up the event loop: the socket is looked for on a short timer.
class ProviderLaunch final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ProviderLaunch)

 public:
  // Tries to reach the provider; true once it is reached.
  using Probe = std::function<bool()>;

  ProviderLaunch(Probe probe, std::chrono::milliseconds deadline, QObject* parent = nullptr);

  // Stops looking for the socket: nobody waits for this provider any more. finished() follows from
  // the event loop, with served() false.
  void abandon();

  // Whether the provider was reached; final once finished() was emitted.
  bool served() const { return served_; }
  bool isFinished() const { return finished_; }

 signals:
  // Emitted once: when the provider was reached or the deadline passed. Never from inside the
  // constructor.
  void finished();

 private:
  void poll();
  void finish();

  Probe probe_;
  QTimer poll_;
  QTimer deadline_;
  bool served_ = false;
  bool finished_ = false;
};

}  // namespace corvane
