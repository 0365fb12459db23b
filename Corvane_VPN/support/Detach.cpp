#include "support/Detach.h"

#include <QLoggingCategory>

namespace corvane::detail {

Q_LOGGING_CATEGORY(lcDetach, "com.velmora.corvane.task")

void logDetachedFailure(const char* what) {
  qCWarning(lcDetach) << "detached task failed:" << what;
}

}  // namespace corvane::detail
