// The redaction of the diagnostics log before it goes out with a support ticket: any text, also
// one with lone surrogates, ends without a crash, and what comes out is never more than a small
// multiple of what went in (each placeholder is longer than the shortest text it hides).

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FuzzRoundTrip.h"
#include "tunnel/DiagnosticsRedaction.h"

namespace {

using namespace corvane;

// The widest growth there is: "::" (an IPv6 address) becomes the 13 characters of
// "[ip-redacted]", a 6-character line " dest=" the 35 of the omission text.
constexpr qsizetype kGrowthBound = 8;

void checkBounded(const QString& input, const QString& output, const char* what) {
  if (output.size() <= kGrowthBound * input.size()) return;
  std::fprintf(stderr, "%s grew from %lld to %lld characters\n", what,
               static_cast<long long>(input.size()), static_cast<long long>(output.size()));
  std::abort();
}

void redact(const QString& text) {
  checkBounded(text, sanitizeDiagnostics(text), "sanitizeDiagnostics");
  checkBounded(text, sanitizeDiagnosticLine(text), "sanitizeDiagnosticLine");
}

}  // namespace

// The bytes as UTF-8 (as the log is read) and as raw UTF-16 units (any QString a caller may pass).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = fuzz::bytes(data, size);
  redact(QString::fromUtf8(bytes));
  redact(QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2));
  return 0;
}
