#pragma once

#include <QString>

namespace corvane::provider {

// The provider's lines in the diagnostics log it shares with the app: each line is appended by
// opening the file, writing, and closing it again, so the app's own appends interleave safely.
class ProviderLog final {
 public:
  explicit ProviderLog(QString appGroupDirectory);

  // Appends "<UTC timestamp> provider: <message>". Failures are ignored: the log is best effort.
  void append(const QString& message) const;

 private:
  QString file_;
};

}  // namespace corvane::provider
