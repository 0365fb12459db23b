#pragma once

#include <QString>

#include "tunnel/DiagnosticsLog.h"

namespace corvane::provider {

// The provider's lines in the diagnostics log it shares with the app: each line is appended by
// opening the file, writing, and closing it again, so the app's own appends interleave safely.
// The provider holds the log to the app's cap in the app's way (DiagnosticsLog::kCapBytes,
// trimmed from the oldest whole lines), so neither side grows it without bound.
class ProviderLog final {
 public:
  explicit ProviderLog(const QString& appGroupDirectory);

  // Appends "<UTC timestamp> provider: <message>". Failures are ignored: the log is best effort.
  void append(const QString& message) const;

 private:
  DiagnosticsLog log_;
};

}  // namespace corvane::provider
