// Figure: "bench me_pull_frame_us": CPU time of one frame of the Me screen while a pull is under
// way: the pointer moves, the pull and its header follow, and the window renders, with 100 bound
// devices in the column and the software renderer.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QJsonArray>
#include <QTest>

#include "BenchFigures.h"
#include "ui/account/MeScreenFixture.h"

namespace {

using namespace corvane;

constexpr int kDevices = 100;
constexpr int kRepetitions = 5;

// The Me screen signed in with 100 bound devices, as the screen tests build it.
class MeScreen final : public test::MeScreenFixture {
 public:
  void TestBody() override {}
};

void BM_MePullFrame(benchmark::State& state) {
  MeScreen me;
  QJsonArray devices;
  for (int i = 0; i < kDevices; ++i) {
    devices.append(test::boundDeviceJson(QStringLiteral("device-%1").arg(i), i == 0,
                                         {{"platform", i % 2 ? "ios" : "macos"},
                                          {"os_version", "macOS Version 14.2 (Build 23C64)"},
                                          {"app_version", "1.4"},
                                          {"online", i % 3 == 0}}));
  }
  me.backend.setReply(test::kDevicesPath,
                      test::ScriptedReply::json(200, test::devicesJson(devices)));
  me.signIn();
  if (!me.loadMe() || !me.screen.waitUntil([&] {
        return me.screen.isShown(QStringLiteral("deviceRow_device-99"));
      })) {
    state.SkipWithError("the Me screen did not show its devices");
    return;
  }
  QQuickView& view = me.screen.view();
  const QPoint start(140, 120);
  QTest::mousePress(&view, Qt::LeftButton, {}, start);
  QTest::mouseMove(&view, start + QPoint(0, 80));
  int step = 0;
  for (auto _ : state) {
    // Back and forth across the trigger, so the header's text, colour and arrow change too.
    const int dy = 150 + (step++ % 40) * 6;
    QTest::mouseMove(&view, start + QPoint(0, dy));
    QImage frame = view.grabWindow();
    benchmark::DoNotOptimize(frame.constBits());
  }
  // Released short of the trigger: nothing is refreshed.
  QTest::mouseMove(&view, start + QPoint(0, 20));
  QTest::mouseRelease(&view, Qt::LeftButton, {}, start + QPoint(0, 20));
}
BENCHMARK(BM_MePullFrame)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
  return corvane::bench::runAndReport<QApplication>(
      argc, argv, {{"BM_MePullFrame", "me_pull_frame_us", "us"}}, corvane::bench::Timing::cpu);
}
