/*
 * Runs the controller end to end against a provider in a process of its own, with a profile store
 * on disk and a loopback backend that answers the config request. The harness ties them together
 * through shared directories: one for the runtime link to the provider, one for the common log. A
 * test starts the provider before it connects, waits for the controller's status, and then
 * compares what the controller shows with the starts and log lines the provider recorded. The
 * controller's waits are scaled down, while the test's own time limits are real time.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTemporaryDir>
#include <memory>

#include "l10n/AppLanguage.h"
#include "platform/HardwareIdentity.h"
#include "platform/JsonTunnelProfileStore.h"
#include "routes/RouteStore.h"
#include "routes/TunnelLatencyClient.h"
#include "session/AppSession.h"
#include "session/CorvaneAPI.h"
#include "support/Clock.h"
#include "support/FakeBackend.h"
#include "support/FakeLatencyMeasurer.h"
#include "support/FakeSecretStore.h"
#include "support/FileSizeLimit.h"
#include "support/FixedHardware.h"
#include "support/LoopbackTokyoNode.h"
#include "support/Preferences.h"
#include "support/RunSync.h"
#include "support/TunnelProviderProcess.h"
#include "tunnel/DiagnosticsLog.h"
#include "tunnel/VPNController.h"

using namespace std::chrono_literals;

namespace corvane {
namespace {

using Status = VPNConnectionStatus;

// Shortens the controller's waits to a fiftieth: at this factor the watchdog's 12 s take about 12
// * 0.02 = 0.24 s, although its log line still says 12s.
constexpr double kTimeScale = 0.02;

// The controller with the JSON profile store on disk and the stand-in provider process.
struct ProviderHarness {
  ProviderHarness() {
    // The backend has to listen before baseUrl() is read for the API below, since the address
    // includes the port it listens on.
    backend.listen();
    backend.setReply(QStringLiteral("/v1/vpn/config"),
                     test::ScriptedReply::json(
                         200, test::loopbackTokyoConfigAnswer(QStringLiteral("node-secret"))));
    session = std::make_unique<AppSession>(
        std::make_unique<CorvaneAPI>(backend.baseUrl(), &network), secrets, hardware, prefs, clock);
    route = test::loopbackTokyoRoute();
    routes.applyRefreshedRoutes({route});
    VPNControllerOptions options;
    options.timeScale = kTimeScale;
    controller = std::make_unique<VPNController>(log, profiles, nullptr, options);
  }
  // The controller goes first, while the store, session and log it uses still exist. The condition
  // is never true, so waitUntil turns the event loop for the full 300 ms and lets queued work run
  // out before the other members are destroyed.
  ~ProviderHarness() {
    controller.reset();
    test::waitUntil([] { return false; }, 300ms);
  }

  // Returns when the controller's connect call ends, which is not yet a running tunnel; a test
  // that needs one still waits for Status::connected.
  void connect() {
    test::runSync(controller->connect(route, RouteSelectionMode::manual, routes, *session));
  }

  QStringList loggedMessages() const {
    QStringList messages;
    for (const QString& line : log.readDiagnosticsLog().split(u'\n', Qt::SkipEmptyParts)) {
      messages << line.section(u' ', 1);
    }
    return messages;
  }

  // Reads the store again at each call and takes the first profile. The result is null until a
  // connect has saved one.
  TunnelSession* tunnel() {
    const auto stored = test::runSync(profiles.loadAll());
    return stored.isEmpty() ? nullptr : profiles.session(stored.first().identifier);
  }

  // The order carries dependencies: prefs and profiles keep their files in dir, while profiles and
  // log take their directories from provider, so these two sources are built earlier and destroyed
  // later.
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
  // Using the provider's own runtime directory is what lets the sessions of this store reach that
  // process.
  JsonTunnelProfileStore profiles{dir.filePath(QStringLiteral("vpn-profiles.json")),
                                  provider.runtimeDirectory()};
  DiagnosticsLog log{AppGroupContainer(provider.appGroupDirectory()), clock};
  // Held by pointer so that the destructor can end it ahead of the members it refers to.
  std::unique_ptr<VPNController> controller;
  VPNRoute route;
};

class ProviderFlowTest : public ::testing::Test {
 protected:
  void SetUp() override { resetCurrentAppLanguageForTesting(); }
};

TEST_F(ProviderFlowTest, ConnectsMeasuresThroughTheTunnelAndDisconnects) {
  ProviderHarness h;
  // The provider has to be up before connect(). Without one the watchdog ends the attempt, as the
  // "no provider" row further down expects.
  ASSERT_TRUE(h.provider.start({"--connect-delay-ms", "50"})) << h.provider.errors().toStdString();
  h.connect();
  ASSERT_TRUE(test::waitUntil([&] { return h.controller->status() == Status::connected; }, 10s))
      << h.controller->errorMessageText().toStdString();

  const auto starts = h.provider.recordedStarts();
  ASSERT_EQ(starts.size(), 1);
  const QJsonObject options = starts[0].value("options").toObject();
  // QJsonObject returns its keys sorted, so the expected list is alphabetical. Comparing the full
  // list also catches an option that was added.
  EXPECT_EQ(options.keys(), (QStringList{"configContent", "deviceID", "nodeID", "protectedServerIP",
                                         "selectedRouteName", "selectedRouteTag", "sessionID"}));
  EXPECT_EQ(options.value("protectedServerIP").toString(), "127.0.0.1");
  // The provider accepted the document and wrote its own lines into the shared log.
  EXPECT_TRUE(h.provider.providerLogLines().join('\n').contains("configuration accepted"));

  // A latency request while connected is answered; a reply later than the client waits gives none.
  QTcpServer target;
  // Without a port argument the system picks a free one, which serverPort() then passes to the
  // measurement.
  ASSERT_TRUE(target.listen(QHostAddress::LocalHost));
  // The dereference relies on the connect above having stored a profile; before that tunnel()
  // returns null.
  TunnelLatencyClient client(*h.tunnel());
  const QList<NodeLatencyTarget> targets{
      {0, QStringLiteral("127.0.0.1"), target.serverPort(), false}};
  const auto answered = test::runSync(client.measure(targets));
  ASSERT_TRUE(answered.has_value());
  EXPECT_EQ(answered->results.size(), 1);
  // Three seconds are longer than the client waits, so the next measurement ends without a value
  // instead of with a late one.
  ASSERT_TRUE(h.provider.control(QJsonObject{{"replyDelayMs", 3000}}));
  EXPECT_EQ(test::runSync(client.measure(targets)), std::nullopt);

  test::runSync(h.controller->disconnect());
  ASSERT_TRUE(test::waitUntil([&] { return h.controller->status() == Status::disconnected; }));
  EXPECT_FALSE(h.controller->isBusy());
  EXPECT_EQ(h.provider.providerLogLines().filter("tunnel stopped").size(), 1);
}

// A relaunch while the provider still runs the tunnel: the new controller shows it connected,
// measures through it and can stop it.
TEST_F(ProviderFlowTest, ARelaunchFollowsTheRunningTunnel) {
  ProviderHarness h;
  ASSERT_TRUE(h.provider.start({"--connect-delay-ms", "50"})) << h.provider.errors().toStdString();
  h.connect();
  ASSERT_TRUE(test::waitUntil([&] { return h.controller->status() == Status::connected; }, 10s))
      << h.controller->errorMessageText().toStdString();

  // A second store over the same file and runtime directory plays the relaunched app. It takes
  // nothing from the first store's memory, so the profile has to come from disk and the status
  // from the running provider.
  JsonTunnelProfileStore relaunchedProfiles(h.dir.filePath(QStringLiteral("vpn-profiles.json")),
                                            h.provider.runtimeDirectory());
  // Declared before the relaunched controller, which gets a pointer to it in its options, so it is
  // also destroyed after that controller.
  TunnelLatencyClient::Locator latencyClients(relaunchedProfiles);
  VPNControllerOptions options;
  options.timeScale = kTimeScale;
  options.latencyClients = &latencyClients;
  VPNController relaunched(h.log, relaunchedProfiles, nullptr, options);
  // This call finds the saved profile and makes the controller follow its session; the connected
  // status then arrives without a new connect.
  const auto saved = test::runSync(relaunched.loadSavedProfileState());
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->routeID, h.route.id);
  ASSERT_TRUE(test::waitUntil([&] { return relaunched.status() == Status::connected; }));
  EXPECT_TRUE(test::runSync(latencyClients.current()).has_value());

  test::runSync(relaunched.disconnect());
  ASSERT_TRUE(test::waitUntil([&] { return relaunched.status() == Status::disconnected; }));
  EXPECT_FALSE(relaunched.isBusy());
  EXPECT_EQ(h.provider.providerLogLines().filter("tunnel stopped").size(), 1);
}

TEST_F(ProviderFlowTest, WatchdogFailuresAgainstTheProvider) {
  struct Row {
    const char* name;
    std::optional<QStringList> providerArguments;  // none: no provider runs
    QString line;
    QString text;
    // Compared only when a provider runs, since the stop lines are the provider's.
    int stops;
  };
  const Row rows[] = {
      {"no provider", std::nullopt, "app: connection watchdog detected disconnected",
       VPNController::extensionUnavailableMessage(), 0},
      {"provider stuck connecting", QStringList{"--stay-connecting"},
       "app: connection watchdog timed out after 12s", VPNController::connectionTimedOutMessage(),
       1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ProviderHarness h;
    if (row.providerArguments) ASSERT_TRUE(h.provider.start(*row.providerArguments));
    // Collects each text as it changes. The reports that follow the stop can replace the
    // watchdog's text, so a look at the end could miss it.
    QStringList texts;
    QObject::connect(h.controller.get(), &VPNController::errorMessageChanged, h.controller.get(),
                     [&] { texts << h.controller->errorMessageText(); });
    h.connect();
    ASSERT_TRUE(test::waitUntil([&] { return h.loggedMessages().contains(row.line); }, 20s));
    ASSERT_TRUE(test::waitUntil([&] { return texts.contains(row.text); }));
    // The provider's own reports of the stop follow; they end disconnected.
    ASSERT_TRUE(test::waitUntil([&] { return h.controller->status() == Status::disconnected; }));
    EXPECT_FALSE(h.controller->isBusy());
    // Counts this one line instead of comparing the whole log, because the provider writes into
    // the same file. A second watchdog report for one attempt would fail here.
    EXPECT_EQ(h.loggedMessages().count(row.line), 1);
    if (row.providerArguments) {
      // The stop line is written by another process and may come later than the controller's own
      // change to disconnected, hence the wait.
      ASSERT_TRUE(test::waitUntil([&] {
        return h.provider.providerLogLines().filter("tunnel stopped").size() == row.stops;
      }));
    }
  }
}

// A full disk when a connect saves the VPN profile: the attempt ends as failed (disconnected, its
// failure shown), the provider is asked for nothing, and the stored profile stays as it was, so
// the next start still has it.
TEST_F(ProviderFlowTest, AConnectWhoseProfileSaveRunsOutOfRoomFails) {
  ProviderHarness h;
  ASSERT_TRUE(h.provider.start({"--connect-delay-ms", "50"})) << h.provider.errors().toStdString();
  // The first connect has room to save, so there is a stored profile whose bytes can be compared
  // after the failed one.
  h.connect();
  ASSERT_TRUE(test::waitUntil([&] { return h.controller->status() == Status::connected; }, 10s))
      << h.controller->errorMessageText().toStdString();
  test::runSync(h.controller->disconnect());
  ASSERT_TRUE(test::waitUntil([&] { return h.controller->status() == Status::disconnected; }));
  const QString profilesFile = h.dir.filePath(QStringLiteral("vpn-profiles.json"));
  // A file that cannot be opened reads as empty. The size check below stops the test then, so two
  // empty results cannot pass as an unchanged profile.
  const auto contentOf = [](const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  const QByteArray before = contentOf(profilesFile);
  // The stored profile has to be larger than the limit of 100 bytes set below, or the second save
  // would fit and not fail.
  ASSERT_GT(before.size(), 100);

  {
    // The limit lasts for this block, so the checks after it run without the restriction.
    test::FileSizeLimit fullDisk(100);
    h.connect();
  }
  // No wait is needed: the failed save ends the attempt inside connect(), which runSync has
  // already run to its end.
  EXPECT_EQ(h.controller->status(), Status::disconnected);
  EXPECT_FALSE(h.controller->isBusy());
  EXPECT_TRUE(h.controller->hasErrorMessage());
  // Still the single start of the first connect; the second attempt stopped before it reached the
  // provider.
  EXPECT_EQ(h.provider.recordedStarts().size(), 1);
  EXPECT_EQ(contentOf(profilesFile), before);
  EXPECT_EQ(test::runSync(h.profiles.loadAll()).size(), 1);
}

}  // namespace
}  // namespace corvane
