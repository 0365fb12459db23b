#pragma once

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>

namespace corvane::bench {

// One figure that scripts/bench reads: "bench NAME: VALUE UNIT", taken from the fastest run of
// the benchmark function `function` in that benchmark's own time unit.
struct Figure {
  const char* function;
  const char* name;
  const char* unit;
};

// Keeps the fastest time per iteration of each benchmark function while printing as usual.
class FigureReporter final : public benchmark::ConsoleReporter {
 public:
  // No colour codes: scripts/bench reads the figure lines from the start of a line.
  FigureReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string& function = run.run_name.function_name;
      const double time = run.GetAdjustedRealTime();
      const auto found = fastest.find(function);
      if (found == fastest.end() || time < found->second) fastest[function] = time;
    }
  }
  std::map<std::string, double> fastest;
};

// Runs the registered benchmarks inside a QCoreApplication and prints the figures.
inline int runAndReport(int argc, char** argv, std::initializer_list<Figure> figures) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  FigureReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::fflush(stdout);
  for (const Figure& figure : figures) {
    const auto found = reporter.fastest.find(figure.function);
    if (found == reporter.fastest.end()) continue;
    std::printf("bench %s: %.2f %s\n", figure.name, found->second, figure.unit);
  }
  return 0;
}

}  // namespace corvane::bench
