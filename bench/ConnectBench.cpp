// Figure: "bench connect_local_ms": from the connect call until the start options are handed to
// the tunnel provider, with the backend on loopback answering at once, the profile store on disk
// and the stand-in provider running.

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <memory>

#include "BenchFigures.h"
#include "platform/HardwareIdentity.h"
#include "platform/JsonTunnelProfileStore.h"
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
#include "support/TunnelProviderProcess.h"
#include "tunnel/DiagnosticsLog.h"
#include "tunnel/VPNController.h"

namespace corvane {
namespace {

constexpr int kRepetitions = 5;

// Later members are built from earlier ones (`routes` from `prefs`, `clock` and `measurer`;
// `controller` from `log` and `profiles`), so the declaration order is also the build order and,
// reversed, the teardown order.
struct Setup {
  Setup() {
    backend.listen();
    backend.setReply(QStringLiteral("/v1/vpn/config"),
                     test::ScriptedReply::json(
                         200, test::loopbackTokyoConfigAnswer(QStringLiteral("bench-secret"))));
    provider.start();
    // Held by pointer because it is built here rather than as a member initializer: the backend is
    // already listening when its base URL is read.
    session = std::make_unique<AppSession>(
        std::make_unique<CorvaneAPI>(backend.baseUrl(), &network), secrets, hardware, prefs, clock);
    route = test::loopbackTokyoRoute();
    routes.applyRefreshedRoutes({route});
  }

  QTemporaryDir dir;
  Preferences prefs{dir.filePath(QStringLiteral("Corvane.conf"))};
  ManualClock clock;
  QNetworkAccessManager network;
  test::FakeBackend backend;
  test::FakeSecretStore secrets;
  test::FixedHardware hardware;
  test::TunnelProviderProcess provider;
  std::unique_ptr<AppSession> session;
  test::FakeLatencyMeasurer measurer;
  RouteStore routes{prefs, clock, measurer};
  // This store and the log below take their directories from `provider`, which therefore has to be
  // declared before them.
  JsonTunnelProfileStore profiles{dir.filePath(QStringLiteral("vpn-profiles.json")),
                                  provider.runtimeDirectory()};
  DiagnosticsLog log{AppGroupContainer(provider.appGroupDirectory()), clock};
  VPNController controller{log, profiles, nullptr};
  VPNRoute route;
};

void BM_ConnectLocal(benchmark::State& state) {
  // Built outside the timed loop, once per repetition; the iterations share one controller, so
  // what one connect leaves behind is there for the next.
  Setup setup;
  for (auto _ : state) {
    // connect() returns right after the start was handed to the provider.
    test::runSync(setup.controller.connect(setup.route, RouteSelectionMode::manual, setup.routes,
                                           *setup.session));
  }
  // A run marked with an error is passed over by FigureReporter; if all five repetitions fail, no
  // figure line is printed.
  if (setup.controller.status() == VPNConnectionStatus::disconnected) {
    state.SkipWithError("the attempt failed");
  }
}
// The fixed count gives 5 x 20 = 100 connects and keeps the library from choosing its own; the
// figure is the lowest of five 20-connect means.
BENCHMARK(BM_ConnectLocal)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(kRepetitions);

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  // Keeps the default wall-clock timing, which includes waiting for the backend and the provider;
  // this thread's CPU time would leave that out.
  return corvane::bench::runAndReport(argc, argv, {{"BM_ConnectLocal", "connect_local_ms", "ms"}});
}
