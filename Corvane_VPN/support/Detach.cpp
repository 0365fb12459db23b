/*
 * Keeps the process-wide count of detached tasks and logs their failures for the detach()
 * template.
 */
#include "support/Detach.h"

#include <QLoggingCategory>
#include <atomic>

namespace corvane {

namespace {

// Raised before a task's wrapper starts and lowered after any failure is logged, on whichever
// thread that happens.
std::atomic<int> running{0};

}  // namespace

namespace detail {

Q_LOGGING_CATEGORY(lcDetach, "com.velmora.corvane.task")

void logDetachedFailure(const char* what) {
  qCWarning(lcDetach) << "detached task failed:" << what;
}

void countDetachedStart() { running.fetch_add(1, std::memory_order_relaxed); }
void countDetachedEnd() { running.fetch_sub(1, std::memory_order_relaxed); }

}  // namespace detail

int runningDetachedTasks() { return running.load(std::memory_order_relaxed); }

}  // namespace corvane
