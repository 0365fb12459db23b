#pragma once

#include <QObject>

namespace corvane {

// Ends a backend request in flight from outside: the request's connection is closed at once and
// the call fails with CancellationError. Lives on the GUI thread.
class RequestAbort final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(RequestAbort)

 public:
  using QObject::QObject;

  bool isAborted() const { return aborted_; }
  void abort() {
    if (aborted_) return;
    aborted_ = true;
    emit aborted();
  }

 signals:
  void aborted();

 private:
  bool aborted_ = false;
};

}  // namespace corvane
