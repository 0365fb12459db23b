/*
 * Writes the provider's messages to the shared diagnostics log, marked with a prefix that tells
 * them from the app's.
 */
#include "ProviderLog.h"

#include "platform/AppGroupContainer.h"
#include "support/Clock.h"

namespace corvane::provider {

// An empty directory becomes "no container", not an empty path.
ProviderLog::ProviderLog(const QString& appGroupDirectory)
    : log_(AppGroupContainer(appGroupDirectory.isEmpty() ? std::nullopt
                                                         : std::optional(appGroupDirectory)),
           SystemClock::shared()) {}

void ProviderLog::append(const QString& message) const {
  log_.appendDiagnostic(QStringLiteral("provider: ") + message);
}

}  // namespace corvane::provider
