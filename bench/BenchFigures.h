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

// Which time a figure reports: wall-clock time, or the CPU time of the benchmark's thread (for
// drawing benchmarks, whose wall-clock time follows the machine's load).
enum class Timing { real, cpu };

// Keeps the fastest time per iteration of each benchmark function while printing as usual.
class FigureReporter final : public benchmark::ConsoleReporter {
 public:
  // No colour codes: scripts/bench reads the figure lines from the start of a line.
  explicit FigureReporter(Timing timing = Timing::real)
      : ConsoleReporter(OO_Tabular), timing_(timing) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string& function = run.run_name.function_name;
      const double time =
          timing_ == Timing::cpu ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
      const auto found = fastest.find(function);
      if (found == fastest.end() || time < found->second) fastest[function] = time;
    }
  }
  std::map<std::string, double> fastest;

 private:
  Timing timing_;
};

// Runs the registered benchmarks inside an application of type App (QGuiApplication or
// QApplication for benchmarks that draw) and prints the figures.
template <typename App = QCoreApplication>
int runAndReport(int argc, char** argv, std::initializer_list<Figure> figures,
                 Timing timing = Timing::real) {
  App app(argc, argv);
  benchmark::Initialize(&argc, argv);
  FigureReporter reporter(timing);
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
