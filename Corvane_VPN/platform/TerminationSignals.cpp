/*
 * Carries process signals from an asynchronous handler into the Qt event loop. The constructor
 * makes a socket pair, publishes its write end in a global for the handler and only then installs
 * the handlers. Each arrival travels as one byte, which readPending() turns into a Qt signal.
 */
#include "platform/TerminationSignals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QLoggingCategory>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace corvane {

namespace {

Q_LOGGING_CATEGORY(lcSignals, "com.velmora.corvane.signals")

// The write end the handler uses; -1 while no instance lives.
std::atomic<int> writeEnd{-1};

void forwardSignal(int signalNumber) {
  // write() may change errno, and the handler can interrupt code that is about to read it.
  const int savedErrno = errno;
  const int fd = writeEnd.load(std::memory_order_relaxed);
  if (fd >= 0) {
    // A signal number fits one byte: SIGTERM travels as 15.
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Non-blocking: when the pair is full, enough arrivals are already waiting to be read.
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  }
  errno = savedErrno;
}

}  // namespace

struct TerminationSignals::Previous {
  int signalNumber;
  struct sigaction action;
};

TerminationSignals::TerminationSignals(std::initializer_list<int> signalNumbers, QObject* parent)
    : QObject(parent) {
  int pair[2];
  // A second instance leaves with readEnd_ still -1, so its destructor does not close the first
  // one's pair.
  if (writeEnd.load() >= 0) {
    qCWarning(lcSignals) << "termination signals are already routed elsewhere";
    return;
  }
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) {
    qCWarning(lcSignals) << "cannot route termination signals:" << qt_error_string(errno);
    return;
  }
  readEnd_ = pair[0];
  writeEnd.store(pair[1]);
  notifier_ = std::make_unique<QSocketNotifier>(readEnd_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &TerminationSignals::readPending);

  installed_ = true;
  for (const int signalNumber : signalNumbers) {
    struct sigaction action {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    Previous previous{signalNumber, {}};
    // One failure makes isInstalled() false, but the other signals are still tried; only replaced
    // dispositions are recorded for restoring.
    if (::sigaction(signalNumber, &action, &previous.action) != 0) {
      qCWarning(lcSignals) << "cannot handle signal" << signalNumber << qt_error_string(errno);
      installed_ = false;
      continue;
    }
    previous_.push_back(previous);
  }
}

// Restores the dispositions before closing the pair, so that later signals no longer reach the
// handler, and drops the notifier before its descriptor.
TerminationSignals::~TerminationSignals() {
  for (const Previous& previous : previous_) {
    ::sigaction(previous.signalNumber, &previous.action, nullptr);
  }
  notifier_.reset();
  if (readEnd_ >= 0) {
    ::close(writeEnd.exchange(-1));
    ::close(readEnd_);
  }
}

void TerminationSignals::readPending() {
  // With 20 bytes waiting, the reads return 16, 4 and then -1, which ends the loop.
  unsigned char bytes[16];
  for (;;) {
    const ssize_t count = ::read(readEnd_, bytes, sizeof bytes);
    if (count <= 0) return;
    for (ssize_t i = 0; i < count; ++i) {
      const char* name = ::sigabbrev_np(bytes[i]);
      qCInfo(lcSignals).nospace() << "SIG" << (name ? name : "?") << " asks the application to end";
      emit received(bytes[i]);
    }
  }
}

}  // namespace corvane
