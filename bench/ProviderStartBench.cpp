// Figure: "bench provider_start_gui_block_ms": the longest stall of the GUI thread's event loop
// during a connect that has to start the tunnel provider: from the connect call until the tunnel
// is up, with the backend on loopback answering at once, the profile store on disk and the
// stand-in provider started on demand by the real launcher. A 1 ms timer on the GUI thread records
// the largest gap between two of its ticks. The app has spoken to the backend before (its device
// bootstrap), as it has by the time a user can connect.
// Figure: "bench provider_running_gui_block_ms": the same for a connect that finds the provider
// running: what the rest of the connect (the backend, which runs on this thread here; the profile
// and preference files are written on worker threads) stalls the loop for, the floor of the figure
// above.

#include <signal.h>

#include <QFile>
#include <QFuture>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>

#include "BenchFigures.h"
#include "platform/HardwareIdentity.h"
#include "platform/JsonTunnelProfileStore.h"
#include "platform/TunnelProviderLauncher.h"
#include "routes/RouteStore.h"
#include "session/AppSession.h"
#include "session/CorvaneAPI.h"
#include "support/Clock.h"
#include "support/FakeBackend.h"
#include "support/FakeLatencyMeasurer.h"
#include "support/FakeSecretStore.h"
#include "support/FixedHardware.h"
#include "support/LoopbackTokyoNode.h"
#include "support/Preferences.h"
#include "support/RunSync.h"
#include "support/SessionTestBed.h"
#include "support/TunnelProviderProcess.h"
#include "tunnel/DiagnosticsLog.h"
#include "tunnel/VPNController.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

constexpr int kRepetitions = 3;
constexpr int kConnectsPerRepetition = 5;
constexpr auto kTickInterval = 1ms;
constexpr auto kConnectTimeout = 20s;

// One app after its start; whether its provider runs yet is up to the benchmark.
struct Setup {
  Setup() {
    backend.listen();
    backend.setReply(test::kBootstrapPath,
                     test::ScriptedReply::json(200, test::guestBootstrapJson()));
    backend.setReply(QStringLiteral("/v1/vpn/config"),
                     test::ScriptedReply::json(
                         200, test::loopbackTokyoConfigAnswer(QStringLiteral("bench-secret"))));
    session = std::make_unique<AppSession>(
        std::make_unique<CorvaneAPI>(backend.baseUrl(), &network), secrets, hardware, prefs, clock);
    route = test::loopbackTokyoRoute();
    routes.applyRefreshedRoutes({route});
    test::runSync(session->bootstrapDevice());
  }
  ~Setup() {
    QFile pidFile(runtimeDirectory() + QStringLiteral("/provider.pid"));
    if (pidFile.open(QIODevice::ReadOnly)) ::kill(pidFile.readAll().trimmed().toInt(), SIGKILL);
  }

  QString runtimeDirectory() const { return dir.filePath(QStringLiteral("runtime/corvane")); }

  QTemporaryDir dir;
  Preferences prefs{dir.filePath(QStringLiteral("Corvane.conf"))};
  ManualClock clock;
  QNetworkAccessManager network;
  test::FakeBackend backend;
  test::FakeSecretStore secrets;
  test::FixedHardware hardware;
  std::unique_ptr<AppSession> session;
  test::FakeLatencyMeasurer measurer;
  RouteStore routes{prefs, clock, measurer};
  std::shared_ptr<TunnelProviderLauncher> launcher =
      std::make_shared<ProcessTunnelProviderLauncher>(
          test::TunnelProviderProcess::installedExecutablePath(), runtimeDirectory(),
          dir.filePath(QStringLiteral("group")));
  JsonTunnelProfileStore profiles{dir.filePath(QStringLiteral("vpn-profiles.json")),
                                  runtimeDirectory(), launcher};
  DiagnosticsLog log{AppGroupContainer(dir.filePath(QStringLiteral("group"))), clock};
  VPNController controller{log, profiles, nullptr};
  VPNRoute route;
};

// The largest gap between two ticks of a precise timer on this thread while it lives.
class StallMeter final {
 public:
  StallMeter() {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    last_ = std::chrono::steady_clock::now();
    timer_.start(kTickInterval);
  }
  std::chrono::duration<double> longestGap() {
    tick();
    return longest_;
  }

 private:
  void tick() {
    const auto now = std::chrono::steady_clock::now();
    longest_ = std::max<std::chrono::duration<double>>(longest_, now - last_);
    last_ = now;
  }

  QTimer timer_;
  std::chrono::steady_clock::time_point last_;
  std::chrono::duration<double> longest_{0};
};

// Connects `setup` and gives the longest stall; none when the tunnel did not come up.
std::optional<double> connectStallSeconds(Setup& setup) {
  StallMeter meter;
  test::runSync(setup.controller.connect(setup.route, RouteSelectionMode::manual, setup.routes,
                                         *setup.session),
                kConnectTimeout);
  const bool up = test::waitUntil(
      [&] { return setup.controller.status() == VPNConnectionStatus::connected; }, kConnectTimeout);
  if (!up) return std::nullopt;
  return meter.longestGap().count();
}

void BM_ProviderStartGuiBlock(benchmark::State& state) {
  for (auto _ : state) {
    Setup setup;
    const std::optional<double> stall = connectStallSeconds(setup);
    if (!stall) {
      state.SkipWithError("the tunnel did not come up");
      break;
    }
    state.SetIterationTime(*stall);
  }
}
BENCHMARK(BM_ProviderStartGuiBlock)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(kConnectsPerRepetition)
    ->Repetitions(kRepetitions);

void BM_ProviderRunningGuiBlock(benchmark::State& state) {
  for (auto _ : state) {
    Setup setup;
    const QString socket = setup.runtimeDirectory() + QStringLiteral("/provider.sock");
    QFuture<bool> launched = setup.launcher->launch();
    if (!test::waitUntil([&] { return launched.isFinished() && QFile::exists(socket); },
                         kConnectTimeout)) {
      state.SkipWithError("the provider did not come up");
      break;
    }
    const std::optional<double> stall = connectStallSeconds(setup);
    if (!stall) {
      state.SkipWithError("the tunnel did not come up");
      break;
    }
    state.SetIterationTime(*stall);
  }
}
BENCHMARK(BM_ProviderRunningGuiBlock)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(kConnectsPerRepetition)
    ->Repetitions(kRepetitions);

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  return corvane::bench::runAndReport(
      argc, argv,
      {{"BM_ProviderStartGuiBlock", "provider_start_gui_block_ms", "ms"},
       {"BM_ProviderRunningGuiBlock", "provider_running_gui_block_ms", "ms"}});
}
