// Figures: "bench redact_1mb_ms" (redacting a 1 MB diagnostics log), "bench redact_long_line_ms"
// (one line of 1,000,000 bytes of address-like runs, goal at most 50 ms) and
// "bench log_append_us" (one append to a 900 KB log, the common case: no trim).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <string>

#include "BenchFigures.h"
#include "support/Clock.h"
#include "tunnel/DiagnosticsLog.h"
#include "tunnel/DiagnosticsRedaction.h"

namespace {

using namespace corvane;

// Each figure is the least of these repetitions' mean times, so that other load on a shared
// machine counts as little as possible.
constexpr int kRepetitions = 5;

// A log as support tickets carry it: the application's steps, the provider's traffic lines
// (dropped whole), addresses, identifiers and the occasional credential.
QString sampleLog(qsizetype bytes) {
  const QString lines[] = {
      QStringLiteral("2026-01-01T00:00:00Z app: connect tapped routeSelected=true"),
      QStringLiteral("2026-01-01T00:00:01Z app: remote vpn config received tier=pro"),
      QStringLiteral("2026-01-01T00:00:01Z provider: inbound/tun[tun-in]: connection "
                     "source=10.88.77.2:51234 dest=142.250.72.14:443"),
      QStringLiteral(
          "2026-01-01T00:00:02Z provider: outbound/vless[remote-node]: dial 203.0.113.7:443 ok"),
      QStringLiteral("2026-01-01T00:00:02Z app: selected node=9f0c2a, tier=free device "
                     "3f2504e0-4f89-41d3-9a0c-0305e82c3301"),
      QStringLiteral("2026-01-01T00:00:03Z provider: dns: exchanged A mail.example.org in 23ms"),
      QStringLiteral("2026-01-01T00:00:03Z app: config generated, length=1843"),
      QStringLiteral("2026-01-01T00:00:04Z provider: router: match[2] ip_is_private=true => direct "
                     "for fd7a:7178:766e::2"),
      QStringLiteral("2026-01-01T00:00:05Z app: request https://api.example.com/v1/vpn/config "
                     "failed token=abc123"),
  };
  QString text;
  text.reserve(bytes + 200);
  for (qsizetype i = 0; text.size() < bytes; ++i) {
    text += lines[i % std::size(lines)];
    text += u'\n';
  }
  return text;
}

void BM_Redact1MB(benchmark::State& state) {
  const QString log = sampleLog(1'000'000);
  for (auto _ : state) benchmark::DoNotOptimize(sanitizeDiagnostics(log));
}
BENCHMARK(BM_Redact1MB)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

// One line without end of the runs that look most like IPv6 addresses to the redaction.
void BM_RedactLongLine(benchmark::State& state) {
  QString line;
  line.reserve(1'000'000);
  while (line.size() < 1'000'000) line += QStringLiteral("a::b ");
  line.truncate(1'000'000);
  for (auto _ : state) benchmark::DoNotOptimize(sanitizeDiagnostics(line));
}
BENCHMARK(BM_RedactLongLine)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

void BM_LogAppend900KB(benchmark::State& state) {
  QTemporaryDir directory;
  ManualClock clock;
  DiagnosticsLog log(AppGroupContainer(directory.path()), clock);
  const QByteArray content = sampleLog(900'000).toUtf8();
  const QString message = QStringLiteral("app: diagnostics refresh at 4s");
  qint64 appended = 0;
  for (auto _ : state) {
    // Keep the file between 900 and 960 KB, below the cap, so that no append trims; rewriting it
    // stays outside the timed region.
    if (appended % 1000 == 0) {
      state.PauseTiming();
      QFile file(*log.diagnosticsLogPath());
      file.open(QIODevice::WriteOnly | QIODevice::Truncate);
      file.write(content);
      file.close();
      state.ResumeTiming();
    }
    log.appendDiagnostic(message);
    ++appended;
  }
}
BENCHMARK(BM_LogAppend900KB)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);

}  // namespace

int main(int argc, char** argv) {
  return corvane::bench::runAndReport(
      argc, argv,
      {{"BM_Redact1MB", "redact_1mb_ms", "ms"},
       {"BM_RedactLongLine", "redact_long_line_ms", "ms"},
       {"BM_LogAppend900KB", "log_append_us", "us"}});
}
