// Figure: "bench artwork_frame_us": CPU time to draw one frame of the connected connect-button
// artwork (glow, bubble, chain) at the home screen's 182 px diameter with the software painter.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <map>
#include <string>

#include "ui/home/ConnectButtonArtwork.h"

namespace {

constexpr int kRepetitions = 5;

void BM_ConnectedArtworkFrame(benchmark::State& state) {
  QImage image(182, 182, QImage::Format_ARGB32_Premultiplied);
  double t = 1000.0;
  for (auto _ : state) {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    corvane::ConnectButtonArtwork::paintFrame(painter, QRectF(0, 0, 182, 182), true, false, t);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
    t += 1.0 / 60;
  }
}
BENCHMARK(BM_ConnectedArtworkFrame)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);

// Remembers each benchmark's least mean CPU time per iteration, in its display unit. Prints
// without colour, so that nothing but the figure lines start with "bench ".
class FigureReporter : public benchmark::ConsoleReporter {
 public:
  FigureReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      const std::string& name = run.run_name.function_name;
      const double time = run.GetAdjustedCPUTime();
      if (!figures.count(name) || time < figures[name]) figures[name] = time;
    }
  }

  std::map<std::string, double> figures;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  FigureReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::fflush(stdout);
  if (reporter.figures.count("BM_ConnectedArtworkFrame")) {
    std::printf("bench artwork_frame_us: %.1f us\n", reporter.figures["BM_ConnectedArtworkFrame"]);
  }
  return 0;
}
