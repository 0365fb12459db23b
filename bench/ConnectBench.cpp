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
#include "support/Preferences.h"
#include "support/RunSync.h"
#include "support/TunnelProviderProcess.h"
#include "tunnel/DiagnosticsLog.h"
#include "tunnel/VPNController.h"

namespace corvane {
namespace {

constexpr int kRepetitions = 5;

class FixedHardware final : public HardwareIdentity {
 public:
  std::optional<QString> hardwareSerial() const override { return QStringLiteral("SERIAL-1"); }
};

QJsonObject configAnswer() {
  return QJsonObject{{"ok", true},
                     {"plan", "free"},
                     {"node", QJsonObject{{"id", "free-jp-tyo-1"},
                                          {"name", "FREE-JP-TYO-1"},
                                          {"protocol", "trojan"},
                                          {"host", "127.0.0.1"},
                                          {"port", 443},
                                          {"tier", "free"},
                                          {"config", QJsonObject{{"password", "bench-secret"}}}}}};
}

struct Setup {
  Setup() {
    backend.listen();
    backend.setReply(QStringLiteral("/v1/vpn/config"),
                     test::ScriptedReply::json(200, configAnswer()));
    provider.start();
    session = std::make_unique<AppSession>(
        std::make_unique<CorvaneAPI>(backend.baseUrl(), &network), secrets, hardware, prefs, clock);
    route.id = 101;
    route.displayName = QStringLiteral("Tokyo");
    route.selectorTag = QStringLiteral("free-jp-tyo-1");
    route.host = QStringLiteral("127.0.0.1");
    route.port = 443;
    route.nodeID = QStringLiteral("free-jp-tyo-1");
    route.tier = QStringLiteral("free");
    route.locationKey = QStringLiteral("jp-tokyo");
    routes.applyRefreshedRoutes({route});
  }

  QTemporaryDir dir;
  Preferences prefs{dir.filePath(QStringLiteral("Corvane.conf"))};
  ManualClock clock;
  QNetworkAccessManager network;
  test::FakeBackend backend;
  test::FakeSecretStore secrets;
  FixedHardware hardware;
  test::TunnelProviderProcess provider;
  std::unique_ptr<AppSession> session;
  test::FakeLatencyMeasurer measurer;
  RouteStore routes{prefs, clock, measurer};
  JsonTunnelProfileStore profiles{dir.filePath(QStringLiteral("vpn-profiles.json")),
                                  provider.runtimeDirectory()};
  DiagnosticsLog log{AppGroupContainer(provider.appGroupDirectory()), clock};
  VPNController controller{log, profiles, nullptr};
  VPNRoute route;
};

void BM_ConnectLocal(benchmark::State& state) {
  Setup setup;
  for (auto _ : state) {
    // connect() returns right after the start was handed to the provider.
    test::runSync(setup.controller.connect(setup.route, RouteSelectionMode::manual, setup.routes,
                                           *setup.session));
  }
  if (setup.controller.status() == VPNConnectionStatus::disconnected) {
    state.SkipWithError("the attempt failed");
  }
}
BENCHMARK(BM_ConnectLocal)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(kRepetitions);

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  return corvane::bench::runAndReport(argc, argv, {{"BM_ConnectLocal", "connect_local_ms", "ms"}});
}
