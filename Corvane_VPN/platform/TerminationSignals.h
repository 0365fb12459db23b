#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <csignal>
#include <initializer_list>
#include <memory>
#include <vector>

namespace corvane {

// Turns the signals that ask a process to end (a desktop logout's SIGTERM, Ctrl+C's SIGINT, a
// closed terminal's SIGHUP) into a Qt signal on the GUI thread, so that the application ends
// through its ordinary quit instead of dying on the spot. The handler only writes the signal's
// number into a socket pair (async-signal-safe); the event loop reads it there.
//
// One instance per process; while it lives it owns the dispositions of its signals, and its
// destructor restores the ones it found.
class TerminationSignals final : public QObject {
  Q_OBJECT
 public:
  explicit TerminationSignals(std::initializer_list<int> signalNumbers = {SIGTERM, SIGINT, SIGHUP},
                              QObject* parent = nullptr);
  ~TerminationSignals() override;
  Q_DISABLE_COPY_MOVE(TerminationSignals)

  // Whether the handlers are in place (the socket pair and every handler could be set up).
  bool isInstalled() const { return installed_; }

 signals:
  // One of the signals arrived; emitted once per arrival, on the thread that owns this object.
  void received(int signalNumber);

 private:
  void readPending();

  struct Previous;
  std::vector<Previous> previous_;
  int readEnd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  bool installed_ = false;
};

}  // namespace corvane
