#include "platform/ProviderLaunch.h"

namespace corvane {

namespace {

// How often the provider's socket is looked for: short enough that a start is handed over soon
// after the provider serves, and each look is a single non-blocking connect.
constexpr auto kPollInterval = std::chrono::milliseconds(10);

}  // namespace

ProviderLaunch::ProviderLaunch(QFuture<bool> started, Probe probe,
                               std::chrono::milliseconds deadline, QObject* parent)
    : QObject(parent), probe_(std::move(probe)) {
  poll_.setInterval(kPollInterval);
  connect(&poll_, &QTimer::timeout, this, &ProviderLaunch::poll);
  deadline_.setSingleShot(true);
  connect(&deadline_, &QTimer::timeout, this, [this] {
    // A provider that comes up right at the deadline still counts.
    if (started_ && probe_()) served_ = true;
    finish();
  });
  deadline_.start(deadline);
  connect(&process_, &QFutureWatcher<bool>::finished, this, &ProviderLaunch::processStarted);
  process_.setFuture(std::move(started));
}

void ProviderLaunch::processStarted() {
  if (finished_) return;
  started_ = process_.future().resultCount() > 0 && process_.result();
  if (!started_) {
    failedToStart_ = true;
    finish();
    return;
  }
  poll_.start();
}

void ProviderLaunch::poll() {
  if (!probe_()) return;
  served_ = true;
  finish();
}

void ProviderLaunch::abandon() {
  if (finished_) return;
  disconnect(&process_, nullptr, this, nullptr);
  poll_.stop();
  deadline_.stop();
  QTimer::singleShot(0, this, &ProviderLaunch::finish);
}

void ProviderLaunch::finish() {
  if (finished_) return;
  finished_ = true;
  poll_.stop();
  deadline_.stop();
  emit finished();
}

}  // namespace corvane
