// Cost of one `localized` call that finds its key, in the Japanese table.

#include <benchmark/benchmark.h>

#include <QString>
#include <cstdio>
#include <vector>

#include "l10n/AppLanguage.h"
#include "l10n/AppTranslations.h"
#include "l10n/Localization.h"

namespace {

using namespace corvane;

std::vector<QString> allKeys() {
  std::vector<QString> keys;
  for (const AppTranslationRow& row : appTranslationRows()) {
    keys.push_back(QString::fromUtf8(row.key));
  }
  return keys;
}

// Walks every key in turn so no single bucket is favoured.
void BM_LocalizedHit(benchmark::State& state) {
  setCurrentAppLanguage(AppLanguage::japanese);
  const std::vector<QString> keys = allKeys();
  localized(keys.front());  // the table is built on first use; keep that out of the figure
  std::size_t next = 0;
  for (auto _ : state) {
    QString text = localized(keys[next]);
    benchmark::DoNotOptimize(text);
    next = next + 1 == keys.size() ? 0 : next + 1;
  }
}
BENCHMARK(BM_LocalizedHit);

// Remembers the mean time per call of the hit benchmark.
class CapturingReporter final : public benchmark::ConsoleReporter {
 public:
  // No colour codes: scripts/bench reads the figure line from the start of a line.
  CapturingReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        nanosecondsPerCall = run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double nanosecondsPerCall = -1;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  CapturingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (reporter.nanosecondsPerCall < 0) {
    return 1;
  }
  std::fflush(stdout);
  std::printf("bench l10n_lookup_ns: %.1f ns\n", reporter.nanosecondsPerCall);
  return 0;
}
