// Figures: "bench redact_1mb_ms" (redacting a 1 MB diagnostics log), "bench redact_long_line_ms"
// (one line of 1,000,000 bytes of address-like runs, goal at most 50 ms),
// "bench log_append_us" (one append to a 900 KB log, the common case: no trim), and
// "bench diagnostics_read_100mb_ms" / "bench diagnostics_read_100mb_peak_mb": a failed connect's
// last lines and a ticket's log read of a 100 MB provider log (the provider's appends are not
// capped), one after the other; their time, goal at most 50 ms, and the most memory they hold
// above what the process held before, goal at most 30 MB.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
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

constexpr qint64 kLargeLogBytes = 100'000'000;

// The 100 MB log, written once in pieces of about a megabyte, so that writing it leaves the
// process's memory as it was.
const DiagnosticsLog& largeLog() {
  static QTemporaryDir directory;
  static ManualClock clock;
  static const DiagnosticsLog log = [] {
    DiagnosticsLog made(AppGroupContainer(directory.path()), clock);
    QFile file(*made.diagnosticsLogPath());
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    const QByteArray piece = sampleLog(1'000'000).toUtf8();
    for (qint64 written = 0; written < kLargeLogBytes; written += piece.size()) file.write(piece);
    return made;
  }();
  return log;
}

// What a failed connect and a support ticket read of the log.
void readAsConnectAndTicketDo(const DiagnosticsLog& log) {
  benchmark::DoNotOptimize(log.recentDiagnosticLines(8));
  benchmark::DoNotOptimize(log.readDiagnosticsLog());
}

void BM_Read100MB(benchmark::State& state) {
  const DiagnosticsLog& log = largeLog();
  for (auto _ : state) readAsConnectAndTicketDo(log);
}
BENCHMARK(BM_Read100MB)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

// A figure of /proc/self/status in kB ("VmRSS", "VmHWM"), or -1.
qint64 statusKilobytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::stoll(line.substr(key.size() + 1));
  }
  return -1;
}

// The highest resident size during the reads above the resident size before them, in MB; the
// kernel's high-water mark is reset to the current size first.
double readPeakAboveBaselineMB() {
  const DiagnosticsLog& log = largeLog();
  std::ofstream("/proc/self/clear_refs") << "5";
  const qint64 baseline = statusKilobytes("VmRSS");
  readAsConnectAndTicketDo(log);
  const qint64 peak = statusKilobytes("VmHWM");
  return static_cast<double>(peak - baseline) * 1024.0 / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  // Measured before the timed runs, which would raise the high-water mark of their own.
  const double peakMB = readPeakAboveBaselineMB();
  const int status = corvane::bench::runAndReport(
      argc, argv,
      {{"BM_Redact1MB", "redact_1mb_ms", "ms"},
       {"BM_RedactLongLine", "redact_long_line_ms", "ms"},
       {"BM_LogAppend900KB", "log_append_us", "us"},
       {"BM_Read100MB", "diagnostics_read_100mb_ms", "ms"}});
  std::printf("bench diagnostics_read_100mb_peak_mb: %.2f MB\n", peakMB);
  return status;
}
