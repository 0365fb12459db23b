#pragma once

#include <QString>
#include <optional>

#include "platform/AppGroupContainer.h"

namespace corvane {

class Clock;

// The diagnostics log shared with the tunnel provider: "CorvaneVPNDiagnostics.log" in the
// app-group container, UTF-8, one line per event. The provider appends to the same file from its
// own process at any time; no lock is taken.
//
// Every operation is synchronous file I/O on the calling thread and reports nothing: a missing
// container makes each one a no-op with an empty result, and a failed read or write is silent.
// The readers see at most the newest kCapBytes of the file, from the first line that starts in
// them: the provider holds its appends to the same cap, but the file may be longer for a moment
// (two writers, no lock) or from an older provider; a log within the cap reads whole.
class DiagnosticsLog final {
 public:
  // Size the log is held to after each of this application's appends (a decimal million).
  static constexpr qint64 kCapBytes = 1'000'000;

  DiagnosticsLog(AppGroupContainer container, const Clock& clock);

  // The log file's path, or none without a container.
  std::optional<QString> diagnosticsLogPath() const;

  // Appends "<YYYY-MM-DDThh:mm:ssZ> <message>\n". Costs one open and one stat unless the log
  // must be trimmed: then the oldest lines are dropped, at a line boundary, so that the file
  // holds at most kCapBytes (or the new line alone when that line is longer) and is replaced
  // atomically. The file is kept owner-only (0600).
  void appendDiagnostic(const QString& message) const;

  // The last `count` non-empty lines joined by "\n" (no trailing "\n"), or none when there is
  // no container, no file, no such line or `count` is 0. Invalid UTF-8 is decoded leniently.
  std::optional<QString> recentDiagnosticLines(int count) const;

  // The log (its newest kCapBytes when it is larger), decoded leniently; "" without a container
  // or a file.
  QString readDiagnosticsLog() const;

  // Removes the log file; every failure is ignored.
  void deleteDiagnosticsLogFile() const;

  // `text` from outside (a backend's answer) made fit for the middle of a log line: a backslash
  // becomes "\\", a line feed "\n", a carriage return "\r", a tab "\t", and every other
  // control or line-separating character "\u{XXXX}". Such a text can then neither end the line
  // nor forge the next one.
  static QString escapedOutsideText(const QString& text);

 private:
  std::optional<QByteArray> readFile() const;

  AppGroupContainer container_;
  const Clock& clock_;
};

}  // namespace corvane
