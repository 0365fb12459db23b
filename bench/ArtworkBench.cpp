// Figure: "bench artwork_frame_us": CPU time to render one frame of the connected connect-button
// artwork (glow, bubble, chain) at the home screen's 182 px diameter with the software renderer:
// the item's scene graph brought up to the frame's time and the window drawn into an image.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <chrono>

#include "BenchFigures.h"
#include "support/Clock.h"
#include "ui/home/ConnectButtonArtwork.h"

namespace {

constexpr int kRepetitions = 5;
constexpr int kDiameter = 182;

void BM_ConnectedArtworkFrame(benchmark::State& state) {
  QQuickWindow window;
  window.resize(kDiameter, kDiameter);
  corvane::ManualClock clock(QDateTime::fromSecsSinceEpoch(978307200 + 1000, Qt::UTC));
  auto* artwork = new corvane::ConnectButtonArtwork(window.contentItem());
  artwork->setSize(QSizeF(kDiameter, kDiameter));
  artwork->setConnected(true);
  artwork->setClock(&clock);
  // Drawn on request only: the benchmark asks for each frame itself.
  artwork->setRunning(false);
  window.show();
  for (auto _ : state) {
    clock.advance(std::chrono::milliseconds(16));
    artwork->update();
    const QImage frame = window.grabWindow();
    benchmark::DoNotOptimize(frame.constBits());
  }
}
BENCHMARK(BM_ConnectedArtworkFrame)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  return corvane::bench::runAndReport<QGuiApplication>(
      argc, argv, {{"BM_ConnectedArtworkFrame", "artwork_frame_us", "us"}},
      corvane::bench::Timing::cpu);
}
