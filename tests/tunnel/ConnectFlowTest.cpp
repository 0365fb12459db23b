/*
 * Drives VPNController through connect, disconnect and reconnect and checks what it sends to the
 * backend, stores in the tunnel profile, hands to the tunnel session, logs and shows. A test
 * builds a Harness, queues the backend's answer for the config path, starts a connect and then
 * plays the tunnel provider through the fake session. Replies, profile seeds and held or failing
 * starts have to be set up before the connect that meets them. Status reports arrive through the
 * event loop, so tests wait for a controller status instead of reading it straight after driving
 * the session. The log serves as the record of which steps ran and in what order. A separate test
 * at the end checks how exceptions are sorted into the two alerts.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>

#include "l10n/AppLanguage.h"
#include "platform/HardwareIdentity.h"
#include "platform/TunnelIdentifiers.h"
#include "routes/RouteStore.h"
#include "routes/TunnelLatencyClient.h"
#include "routes/VPNRoute.h"
#include "session/AppSession.h"
#include "session/AppSessionError.h"
#include "session/CorvaneAPI.h"
#include "support/Clock.h"
#include "support/FakeBackend.h"
#include "support/FakeLatencyMeasurer.h"
#include "support/FakeSecretStore.h"
#include "support/FakeTunnelProfileStore.h"
#include "support/FixedHardware.h"
#include "support/Preferences.h"
#include "support/RunSync.h"
#include "tunnel/DiagnosticsLog.h"
#include "tunnel/VPNController.h"
#include "tunnel/VPNError.h"

using namespace std::chrono_literals;

namespace corvane {
namespace {

using test::FakeBackend;
using test::ScriptedReply;
using Status = VPNConnectionStatus;
using Session = TunnelSessionStatus;
using Mode = RouteSelectionMode;
using Value = ProviderConfigurationValue;
using Operation = test::FakeTunnelProfileStore::Operation;

// The pauses of the watchdog and the refresh run at this fraction of their real length.
constexpr double kTimeScale = 0.02;

// These paths have to match the request paths exactly, since replies are queued and recorded
// requests are looked up by them. kProvider is the identifier by which the harness picks the
// profile whose session it plays.
const QString kConfigPath = QStringLiteral("/v1/vpn/config");
const QString kBootstrapPath = QStringLiteral("/v1/device/bootstrap");
const QString kProvider = QLatin1String(kSystemExtensionBundleIdentifier);

using test::FixedHardware;

// The node ID is used for both nodeID and selectorTag, so "free-jp-tyo-1" shows up later as the
// stored routeTag and as the ID matched against the backend's answer. The name likewise fills both
// displayName and city.
VPNRoute makeRoute(qint64 id, const char* name, const char* nodeID, const char* host, quint16 port,
                   const char* locationKey) {
  VPNRoute route;
  route.id = id;
  route.displayName = QString::fromLatin1(name);
  route.city = route.displayName;
  route.countryCode = QStringLiteral("JP");
  route.protocolName = QStringLiteral("trojan");
  route.selectorTag = QString::fromLatin1(nodeID);
  route.host = QString::fromLatin1(host);
  route.port = port;
  route.nodeID = QString::fromLatin1(nodeID);
  route.tier = QStringLiteral("free");
  route.locationKey = QString::fromLatin1(locationKey);
  return route;
}

// The two routes differ in ID, host, port and location key, so a test can tell from one stored
// value which route was used. Frankfurt has port 8443 while configAnswer sends 443 for every node,
// which separates a port taken from the route list from one taken from the answer.
const VPNRoute kTokyo = makeRoute(101, "Tokyo", "free-jp-tyo-1", "203.0.113.7", 443, "jp-tokyo");
const VPNRoute kFrankfurt =
    makeRoute(102, "Frankfurt", "free-de-fra-1", "203.0.113.8", 8443, "de-frankfurt");

// Builds a successful config reply. The node's name is its ID in upper case, so "FREE-JP-TYO-1" in
// the start options can only have come from the answer, not from the route called "Tokyo". Passing
// std::nullopt as the tier leaves the key out altogether, which the log then reports as tier=nil.
QJsonObject configAnswer(const QString& nodeID, const QString& host,
                         std::optional<QString> tier = QStringLiteral("free")) {
  QJsonObject node{
      {"id", nodeID},
      {"name", nodeID.toUpper()},
      {"protocol", "trojan"},
      {"host", host},
      {"port", 443},
      {"config",
       QJsonObject{{"password", "node-secret"},
                   {"tls", QJsonObject{{"enabled", true}, {"server_name", "n.example"}}}}}};
  if (tier) node.insert("tier", *tier);
  return QJsonObject{{"ok", true}, {"plan", "free"}, {"node", node}};
}

// A bootstrap answer without "account" and "auth", so the session stays a guest and its config
// request carries no authorization header. The quota figures agree with each other: 1024 - 24 =
// 1000.
QJsonObject guestBootstrap() {
  return QJsonObject{{"ok", true},
                     {"device", QJsonObject{{"device_id", "dev"},
                                            {"status", "active"},
                                            {"free_limit_mb", 1024},
                                            {"free_used_mb", 24},
                                            {"free_remaining_mb", 1000},
                                            {"suspicious", false}}}};
}

// Extends the guest answer, so the device part is the same before and after signing in. The access
// token "at1" is what a later config request must carry as "Bearer at1".
QJsonObject signedInAnswer() {
  QJsonObject answer = guestBootstrap();
  answer.insert("account",
                QJsonObject{{"user_id", "u1"}, {"username", "alice"}, {"status", "active"}});
  answer.insert(
      "auth", QJsonObject{{"access_token", "at1"}, {"refresh_token", "rt1"}, {"expires_in", 3600}});
  return answer;
}

// The "server" of the "remote-node" outbound of a configuration document.
QString remoteNodeServer(const QString& document) {
  // Text that is not valid JSON parses to an empty object, and a document without that outbound
  // falls through the loop. Both give an empty string, so a comparison with an address fails
  // cleanly in the calling test.
  const auto outbounds = QJsonDocument::fromJson(document.toUtf8()).object().value("outbounds");
  for (const auto& outbound : outbounds.toArray()) {
    if (outbound.toObject().value("tag") == QLatin1String("remote-node")) {
      return outbound.toObject().value("server").toString();
    }
  }
  return {};
}

// The whole connect road: the real session and route store against a loopback backend, the
// controller with a profile store and tunnel sessions that a test plays.
struct Harness {
  // The backend listens before its base URL is read for the API, and the session and log exist
  // before the controller that works with them. The bootstrap answer is a standing reply because a
  // test may cause a bootstrap that it did not queue, as the session-invalid scenario does.
  explicit Harness(std::optional<AppGroupContainer> container = std::nullopt) {
    backend.listen();
    backend.setReply(kBootstrapPath, ScriptedReply::json(200, guestBootstrap()));
    CorvaneAPI::Options apiOptions;
    apiOptions.requestTimeout = 5s;
    session = std::make_unique<AppSession>(
        std::make_unique<CorvaneAPI>(backend.baseUrl(), &network, apiOptions), secrets, hardware,
        prefs, clock);
    session->setBootstrapPollInterval(10ms);
    // Fills the route list in this order, which is also the order of preferred_node_ids in an
    // automatic request. A node ID that is neither of these two counts as being outside the list.
    routes.applyRefreshedRoutes({kTokyo, kFrankfurt});
    // Without an argument the log goes to a folder of the temporary directory. A caller can pass a
    // container that has no path to run the controller without a log.
    log = std::make_unique<DiagnosticsLog>(
        container.value_or(AppGroupContainer(dir.filePath("group"))), clock);
    VPNControllerOptions options;
    options.timeScale = kTimeScale;
    options.latencyClients = &latencyClients;
    // lookupAnswer is read when a lookup happens, not when the controller is built, so a test can
    // set it after constructing the harness. If it is unset, a lookup fails the attempt, and the
    // tests with an IPv4 host thereby also show that no name was looked up.
    options.hostLookup = [this](const QByteArray& host) {
      return lookupAnswer ? lookupAnswer(host)
                          : HostResolver::LookupResult{std::nullopt, "not expected"};
    };
    controller = std::make_unique<VPNController>(*log, store, nullptr, options);
  }

  ~Harness() {
    // The controller goes first, while the log, the store and the session it refers to still
    // exist. The wait is long enough for the longest gap between two refreshes: 20s - 13s = 7s,
    // scaled by 0.02 to 140ms, against 300ms here.
    controller.reset();
    // Pauses of the watchdog and the diagnostics refresh still under way end at their next
    // wake-up, now that the controller is gone.
    test::waitUntil([] { return false; }, 300ms);
  }

  // Signs in over the real API path and then forgets the requests this took. Tests that compare
  // the full list of request paths can therefore begin with the connect.
  void signIn() {
    backend.queueReply(QStringLiteral("/v1/auth/signin"),
                       ScriptedReply::json(200, signedInAnswer()));
    test::runSync(session->authenticate(QStringLiteral("alice"), QStringLiteral("pw"), true));
    backend.clearRequests();
  }

  // Returns when the connect task is finished, which after a successful start means the session
  // has taken the start call, not that the tunnel is up. The status is then still connecting until
  // the fake session reports something else.
  void connect(const VPNRoute& route, Mode mode) {
    test::runSync(controller->connect(route, mode, routes, *session));
  }

  // Cuts each log line at its first space to drop the time stamp: "2026-01-01T00:00:00Z app:
  // manager saved" becomes "app: manager saved". The rest of the line keeps its own spaces, so
  // tests can compare whole messages.
  QStringList loggedMessages() const {
    QStringList messages;
    for (const QString& line : log->readDiagnosticsLog().split(u'\n', Qt::SkipEmptyParts)) {
      messages << line.section(u' ', 1);
    }
    return messages;
  }

  // The session of the one stored profile of the provider.
  test::FakeTunnelSession* tunnel() {
    // The profile is searched for on each call because a connect may replace it, and the new one
    // has a session of its own. The result is null as long as no profile of this provider is
    // stored, so tests that dereference it do so after a connect that saved one.
    for (const TunnelProfile& profile : store.profiles()) {
      if (profile.protocolConfiguration &&
          profile.protocolConfiguration->providerBundleIdentifier == kProvider) {
        return store.fakeSession(profile.identifier);
      }
    }
    return nullptr;
  }

  // Gives an empty list when there is no profile, so a failed attempt can be checked the same way
  // whether it ended before or after the profile was saved.
  QList<TunnelStartOptions> starts() {
    auto* session = tunnel();
    return session ? session->starts() : QList<TunnelStartOptions>{};
  }

  // Expects exactly one profile, which also catches a replaced profile left beside the new one.
  // EXPECT is used since ASSERT cannot leave a function that returns a value, and the empty check
  // then keeps first() from being called on an empty list.
  ProviderConfiguration storedConfiguration() const {
    EXPECT_EQ(store.profiles().size(), 1);
    if (store.profiles().isEmpty()) return {};
    return store.profiles().first().protocolConfiguration->providerConfiguration.value_or(
        ProviderConfiguration{});
  }

  // The order of these members matters. Initializers below use members above them: prefs needs
  // dir, routes needs prefs, clock and measurer, and latencyClients needs store. Destruction runs
  // in reverse, so those users go before what they refer to.
  QTemporaryDir dir;
  Preferences prefs{dir.filePath(QStringLiteral("Corvane.conf"))};
  ManualClock clock;
  QNetworkAccessManager network;
  FakeBackend backend;
  test::FakeSecretStore secrets;
  FixedHardware hardware;
  std::unique_ptr<AppSession> session;
  test::FakeLatencyMeasurer measurer;
  RouteStore routes{prefs, clock, measurer};
  std::unique_ptr<DiagnosticsLog> log;
  test::FakeTunnelProfileStore store;
  TunnelLatencyClient::Locator latencyClients{store};
  std::function<HostResolver::LookupResult(const QByteArray&)> lookupAnswer;
  std::unique_ptr<VPNController> controller;
};

class ConnectFlowTest : public ::testing::Test {
 protected:
  // The tests compare texts shown to the user, so a language cached by an earlier test in the same
  // process must not carry over.
  void SetUp() override { resetCurrentAppLanguageForTesting(); }
};

TEST_F(ConnectFlowTest, ScenariosFromTheRequestToTheStartedTunnel) {
  // In each row arrange runs on a fresh harness before the connect, and check runs after the
  // expectations shared by the rows. The status column is connecting for a successful start
  // because nobody has yet played the provider's answer.
  struct Row {
    const char* name;
    VPNRoute route;
    Mode mode;
    std::function<void(Harness&)> arrange;
    Status status;  // right after connect returned
    bool setupCaution;
    bool onlineLimit;
    std::function<void(Harness&)> check;
  };
  const Row rows[] = {
      {"manual connect with an IPv4 host", kTokyo, Mode::manual,
       [](Harness& h) {
         h.backend.queueReply(
             kConfigPath, ScriptedReply::json(200, configAnswer("free-jp-tyo-1", "203.0.113.7")));
       },
       Status::connecting, false, false,
       [](Harness& h) {
         const auto requests = h.backend.requestsTo(kConfigPath);
         ASSERT_EQ(requests.size(), 1);
         // A manual choice is sent as a location and a tier taken from the route, not as a node
         // ID. The profile stores the same choice as "manual", so the word sent to the backend and
         // the stored word differ on purpose in these expectations.
         EXPECT_EQ(requests[0].jsonObject(), (QJsonObject{{"device_id", h.session->deviceID()},
                                                          {"selection_mode", "location"},
                                                          {"preferred_tier", "free"},
                                                          {"preferred_location_key", "jp-tokyo"}}));
         EXPECT_EQ(requests[0].header("content-type"), "application/json");
         EXPECT_FALSE(requests[0].hasHeader("authorization"));

         ASSERT_EQ(h.store.profiles().size(), 1);
         const TunnelProfile& profile = h.store.profiles().first();
         EXPECT_EQ(profile.localizedDescription, "Corvane VPN");
         EXPECT_TRUE(profile.enabled);
         EXPECT_EQ(profile.protocolConfiguration->providerBundleIdentifier, kProvider);
         EXPECT_EQ(profile.protocolConfiguration->serverAddress, "Corvane");
         // The whole map is compared, so adding, dropping or retyping a stored key fails here.
         // Numbers are stored as qint64 and not as text; the profile version in particular is
         // checked with its type when a profile is reused.
         EXPECT_EQ(
             h.storedConfiguration(),
             (ProviderConfiguration{{"configSource", Value(QStringLiteral("remote-vpn-config"))},
                                    {"routeID", Value(qint64(101))},
                                    {"routeName", Value(QStringLiteral("Tokyo"))},
                                    {"routeTag", Value(QStringLiteral("free-jp-tyo-1"))},
                                    {"routeHost", Value(QStringLiteral("203.0.113.7"))},
                                    {"routePort", Value(qint64(443))},
                                    {"selectionMode", Value(QStringLiteral("manual"))},
                                    {"profileVersion", Value(qint64(2))}}));

         ASSERT_EQ(h.starts().size(), 1);
         const TunnelStartOptions options = h.starts().first();
         // The complete set of start options is fixed here, so an option added to the controller
         // has to be added to this list too.
         EXPECT_EQ(options.keys(),
                   (QStringList{"configContent", "deviceID", "nodeID", "protectedServerIP",
                                "selectedRouteName", "selectedRouteTag", "sessionID"}));
         // The start names the outbound by its tag inside the generated document, "remote-node".
         // The route's own tag, "free-jp-tyo-1", goes into the stored profile instead, and the two
         // are not interchangeable.
         EXPECT_EQ(options.value("selectedRouteTag"), "remote-node");
         EXPECT_EQ(options.value("selectedRouteName"), "FREE-JP-TYO-1");
         EXPECT_EQ(options.value("deviceID"), h.session->deviceID());
         EXPECT_FALSE(h.session->deviceID().isEmpty());
         EXPECT_EQ(options.value("nodeID"), "free-jp-tyo-1");
         // The address handed over separately and the server inside the document have to be the
         // same one. The host-name scenario below checks the same pair after a lookup.
         EXPECT_EQ(options.value("protectedServerIP"), "203.0.113.7");
         EXPECT_EQ(remoteNodeServer(options.value("configContent")), "203.0.113.7");
         static const QRegularExpression kLowerUuid(
             "^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
         EXPECT_TRUE(kLowerUuid.match(options.value("sessionID")).hasMatch());
         // The busy flag clears as soon as the start call returns.
         EXPECT_FALSE(h.controller->isBusy());

         h.tunnel()->driveStatus(Session::connected);
         ASSERT_TRUE(test::waitUntil([&] { return h.controller->status() == Status::connected; }));
         EXPECT_EQ(h.controller->errorMessage(), std::nullopt);
       }},
      {"automatic connect where the backend picks another node", kTokyo, Mode::automatic,
       [](Harness& h) {
         // The user's route is Tokyo, but the answer names the Frankfurt node. In automatic mode
         // the controller then has to find that node in the route list and move the stored and
         // selected route to it.
         h.backend.queueReply(
             kConfigPath, ScriptedReply::json(200, configAnswer("free-de-fra-1", "203.0.113.8")));
       },
       Status::connecting, false, false,
       [](Harness& h) {
         EXPECT_EQ(
             h.backend.requestsTo(kConfigPath).value(0).jsonObject(),
             (QJsonObject{{"device_id", h.session->deviceID()},
                          {"selection_mode", "auto"},
                          {"preferred_node_ids", QJsonArray{"free-jp-tyo-1", "free-de-fra-1"}}}));
         const auto configuration = h.storedConfiguration();
         EXPECT_EQ(configuration.value("routeID"), Value(qint64(102)));
         // The answer says port 443, and 8443 is the port of the listed Frankfurt route. The
         // stored port therefore comes from the matched route, as routeID 102 does.
         EXPECT_EQ(configuration.value("routePort"), Value(qint64(8443)));
         EXPECT_EQ(configuration.value("selectionMode"), Value(QStringLiteral("auto")));
         EXPECT_EQ(h.routes.selectedRouteID(), 102);
         EXPECT_TRUE(h.loggedMessages().contains("app: auto route display synced=true"));
         EXPECT_EQ(h.starts().value(0).value("nodeID"), "free-de-fra-1");
       }},
      {"a tier cannot forge a log line", kTokyo, Mode::manual,
       [](Harness& h) {
         h.backend.queueReply(
             kConfigPath,
             ScriptedReply::json(200, configAnswer("free-jp-tyo-1", "203.0.113.7",
                                                   "free\r\n2026-01-01T00:00:00Z app: forged")));
       },
       Status::connecting, false, false,
       [](Harness& h) {
         const QStringList lines = h.loggedMessages();
         EXPECT_TRUE(lines.contains(
             "app: remote vpn config received tier=free\\r\\n2026-01-01T00:00:00Z app: forged"));
         // Had the line break been written as it came, the log would hold a second line
         // "2026-01-01T00:00:00Z app: forged". loggedMessages would cut its time stamp and return
         // exactly "app: forged", the entry searched for here.
         EXPECT_FALSE(lines.contains("app: forged"));
       }},
      {"a node outside the route list keeps the chosen route", kTokyo, Mode::automatic,
       [](Harness& h) {
         h.backend.queueReply(
             kConfigPath,
             ScriptedReply::json(200, configAnswer("free-xx-new-1", "203.0.113.9", std::nullopt)));
       },
       Status::connecting, false, false,
       [](Harness& h) {
         // With no listed route to switch to, the stored route stays 101, while the tunnel still
         // starts with the node the backend gave. The displayed route and the node ID in the start
         // options can therefore differ.
         EXPECT_EQ(h.storedConfiguration().value("routeID"), Value(qint64(101)));
         const QStringList lines = h.loggedMessages();
         EXPECT_FALSE(lines.contains("app: auto route display synced=true"));
         EXPECT_TRUE(lines.contains("app: remote vpn config received tier=nil"));
         EXPECT_EQ(h.starts().value(0).value("nodeID"), "free-xx-new-1");
       }},
      {"a host name resolved to IPv4", kTokyo, Mode::manual,
       [](Harness& h) {
         h.backend.queueReply(
             kConfigPath, ScriptedReply::json(200, configAnswer("free-jp-tyo-1", "node.example")));
         // Only the host from the answer gets an address. A lookup of another name, such as the
         // route's own host, would return none and fail the attempt, so the row also checks which
         // name is looked up.
         h.lookupAnswer = [](const QByteArray& host) {
           return HostResolver::LookupResult{
               host == "node.example" ? std::optional<QString>("198.51.100.20") : std::nullopt,
               "unexpected host"};
         };
       },
       Status::connecting, false, false,
       [](Harness& h) {
         const TunnelStartOptions options = h.starts().value(0);
         EXPECT_EQ(options.value("protectedServerIP"), "198.51.100.20");
         EXPECT_EQ(remoteNodeServer(options.value("configContent")), "198.51.100.20");
         const QStringList lines = h.loggedMessages();
         EXPECT_TRUE(lines.contains("app: selected host resolution completed"));
         EXPECT_TRUE(
             lines.contains("app: selected outbound server replaced with resolved address"));
       }},
      {"a host name that does not resolve", kTokyo, Mode::manual,
       [](Harness& h) {
         h.backend.queueReply(
             kConfigPath,
             ScriptedReply::json(200, configAnswer("free-jp-tyo-1", "nowhere.example")));
         h.lookupAnswer = [](const QByteArray&) {
           return HostResolver::LookupResult{std::nullopt, "Name or service not known"};
         };
       },
       Status::disconnected, false, false,
       [](Harness& h) {
         // The profile is saved before the host is resolved, as the ordered log at the end shows,
         // so a profile may exist here. What must not exist is a start, because there is no
         // address to protect.
         EXPECT_TRUE(h.starts().isEmpty());
         EXPECT_EQ(h.loggedMessages().last(), "app: connect failed error=corvane::VPNError:0");
         EXPECT_TRUE(h.controller->errorMessage().value_or("").endsWith(
             "app: connect failed error=corvane::VPNError:0"));
       }},
      {"a stale profile with version 1 is replaced", kTokyo, Mode::manual,
       [](Harness& h) {
         // The seeded profile gets the identifier "profile-1", which is how the check recognizes
         // its removal. Version 1 is below the version 2 that the controller writes.
         TunnelProfile stale;
         stale.protocolConfiguration = TunnelProviderProtocol{
             kProvider, "Corvane", ProviderConfiguration{{"profileVersion", Value(qint64(1))}}};
         h.store.seed(stale);
         h.backend.queueReply(
             kConfigPath, ScriptedReply::json(200, configAnswer("free-jp-tyo-1", "203.0.113.7")));
       },
       Status::connecting, false, false,
       [](Harness& h) {
         EXPECT_TRUE(h.store.calls().contains("remove profile-1"));
         EXPECT_NE(h.store.profiles().value(0).identifier, "profile-1");
         EXPECT_EQ(h.storedConfiguration().value("profileVersion"), Value(qint64(2)));
         EXPECT_TRUE(h.loggedMessages().contains("app: removing stale VPN profile"));
       }},
      {"a stale profile with the text version \"2\" is replaced", kTokyo, Mode::manual,
       [](Harness& h) {
         TunnelProfile stale;
         // The version here is the text "2", not the number 2. A comparison that converted the
         // value would accept this profile and keep it, so the row fixes that the type counts as
         // well.
         stale.protocolConfiguration = TunnelProviderProtocol{
             kProvider, "Corvane",
             ProviderConfiguration{{"profileVersion", Value(QStringLiteral("2"))}}};
         h.store.seed(stale);
         h.backend.queueReply(
             kConfigPath, ScriptedReply::json(200, configAnswer("free-jp-tyo-1", "203.0.113.7")));
       },
       Status::connecting, false, false,
       [](Harness& h) {
         EXPECT_TRUE(h.store.calls().contains("remove profile-1"));
         EXPECT_EQ(h.storedConfiguration().value("profileVersion"), Value(qint64(2)));
       }},
      {"a current profile is reused with the new route", kFrankfurt, Mode::manual,
       [](Harness& h) {
         TunnelProfile current;
         // Version 2 as a number is what allows reuse. The old routeID 101 is there to be
         // overwritten: after connecting to Frankfurt it has to read 102 under the unchanged
         // identifier "profile-1".
         current.protocolConfiguration =
             TunnelProviderProtocol{kProvider, "Corvane",
                                    ProviderConfiguration{{"profileVersion", Value(qint64(2))},
                                                          {"routeID", Value(qint64(101))}}};
         h.store.seed(current);
         h.backend.queueReply(
             kConfigPath, ScriptedReply::json(200, configAnswer("free-de-fra-1", "203.0.113.8")));
       },
       Status::connecting, false, false,
       [](Harness& h) {
         EXPECT_FALSE(h.store.calls().contains("remove profile-1"));
         EXPECT_EQ(h.store.profiles().value(0).identifier, "profile-1");
         EXPECT_EQ(h.storedConfiguration().value("routeID"), Value(qint64(102)));
         EXPECT_FALSE(h.loggedMessages().contains("app: removing stale VPN profile"));
       }},
      {"a refused save raises the setup caution", kTokyo, Mode::manual,
       [](Harness& h) {
         // The failure is armed for the next save and is met after the backend has answered. The
         // error's domain makes it a setup error, which raises the caution, and its code appears
         // as the 6 at the end of the logged line.
         h.store.failNext(Operation::save,
                          TunnelConfigurationError(TunnelConfigurationError::Code::permissionDenied,
                                                   "The user refused the VPN configuration."));
         h.backend.queueReply(
             kConfigPath, ScriptedReply::json(200, configAnswer("free-jp-tyo-1", "203.0.113.7")));
       },
       Status::disconnected, true, false,
       [](Harness& h) {
         EXPECT_TRUE(h.starts().isEmpty());
         EXPECT_EQ(h.loggedMessages().last(),
                   "app: connect failed error=corvane::TunnelConfigurationError:6");
       }},
      {"the concurrent limit raises only the online-limit alert", kTokyo, Mode::manual,
       [](Harness& h) {
         // The backend refuses before a profile is needed, so the store must not have been touched
         // at all. The code in the answer selects the online-limit alert and leaves the setup
         // caution down.
         h.backend.queueReply(
             kConfigPath,
             ScriptedReply::json(403, {{"ok", false}, {"error", "concurrent_limit_reached"}}));
       },
       Status::disconnected, false, true,
       [](Harness& h) { EXPECT_TRUE(h.store.calls().isEmpty()); }},
      {"a session-invalid answer signs out and bootstraps again", kTokyo, Mode::manual,
       [](Harness& h) {
         // Signing in comes first so that there is a session to lose. The sign-out reply is set
         // because the client tells the backend about it, and the exact list of paths below fails
         // if that request is missing or comes after the bootstrap.
         h.signIn();
         h.backend.queueReply(
             kConfigPath, ScriptedReply::json(401, {{"ok", false}, {"error", "invalid_token"}}));
         h.backend.setReply(QStringLiteral("/v1/auth/signout"),
                            ScriptedReply::json(200, QJsonObject{{"ok", true}}));
       },
       Status::disconnected, false, false,
       [](Harness& h) {
         EXPECT_EQ(h.backend.requestsTo(kConfigPath).value(0).header("authorization"),
                   "Bearer at1");
         // The bootstrap that follows first sends the sign-out marked pending, then bootstraps.
         QStringList paths;
         for (const auto& request : h.backend.requests()) paths << request.path;
         EXPECT_EQ(paths, (QStringList{kConfigPath, "/v1/auth/signout", kBootstrapPath}));
         EXPECT_FALSE(h.session->isSignedIn());
         EXPECT_FALSE(h.session->authSession().has_value());
         EXPECT_TRUE(h.store.calls().isEmpty());
       }},
      {"a sign-out during the request ends the attempt without an alert", kTokyo, Mode::manual,
       [](Harness& h) {
         h.signIn();
         // The answer is held back so that the sign-out happens while the request is under way.
         // The release waits for the next turn of the event loop, after the handler has cleared
         // the account, so the good answer arrives for a session that has already ended.
         h.backend.queueReply(
             kConfigPath, ScriptedReply::held(200, configAnswer("free-jp-tyo-1", "203.0.113.7")));
         QObject::connect(&h.backend, &FakeBackend::requestReceived, &h.backend,
                          [&h](const test::RecordedRequest& request) {
                            if (request.path != kConfigPath) return;
                            h.session->clearLocalAccountState(true);
                            QTimer::singleShot(0, &h.backend, [&h] { h.backend.releaseHeld(); });
                          });
       },
       Status::disconnected, false, false,
       [](Harness& h) {
         // A valid configuration did arrive, and it must still not lead to a profile. The attempt
         // ends as a cancellation, which leaves an error text but neither of the two alerts.
         EXPECT_TRUE(h.store.calls().isEmpty());
         EXPECT_TRUE(h.backend.requestsTo(kBootstrapPath).isEmpty());
         EXPECT_EQ(h.loggedMessages().last(),
                   "app: connect failed error=corvane::CancellationError:0");
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new harness per row keeps profiles, log lines and queued replies of one scenario out of
    // the next. The trace names the row, since the expectations below share their line numbers.
    Harness h;
    row.arrange(h);
    h.connect(row.route, row.mode);
    EXPECT_EQ(h.controller->status(), row.status);
    EXPECT_FALSE(h.controller->isBusy());
    EXPECT_EQ(h.controller->showSetupCaution(), row.setupCaution);
    EXPECT_EQ(h.controller->showOnlineLimitAlert(), row.onlineLimit);
    // With a log present, the text of a failure is made of recent log lines. Here only its
    // existence is checked; the rows look at the wording where it matters.
    if (row.status == Status::disconnected) {
      EXPECT_TRUE(h.controller->errorMessage().has_value());
    }
    row.check(h);
  }
}

// The nominal seconds (before the test's time scale) that passed since `timer` started.
double nominalSeconds(const QElapsedTimer& timer) {
  // Turns real milliseconds back into unscaled seconds: 240ms / 1000 / 0.02 = 12s, the watchdog's
  // limit.
  return static_cast<double>(timer.elapsed()) / 1000.0 / kTimeScale;
}

TEST_F(ConnectFlowTest, WhatFollowsTheStart) {
  const QString timedOut = QStringLiteral("app: connection watchdog timed out after 12s");
  // The seconds in these lines are unscaled. At 0.02 the refreshes fall at about 20, 80, 140, 260
  // and 400ms of real time after the start, so the last one comes well after the 12s limit, which
  // is 240ms.
  const QString refreshes[] = {"app: diagnostics refresh at 1s", "app: diagnostics refresh at 4s",
                               "app: diagnostics refresh at 7s", "app: diagnostics refresh at 13s",
                               "app: diagnostics refresh at 20s"};
  struct Row {
    const char* name;
    // Plays the provider (the session of the profile the attempt saves); the test then waits for
    // the attempt to fail.
    std::function<void(test::FakeTunnelSession&)> play;
    // The line must appear exactly once in the log. It also names the cause, which tells the
    // failures apart although they end in the same status.
    QString failureLine;
    QString failureText;  // errorMessage at the moment of the failure; empty: the recent lines
    // Set slightly below the expected time, as elapsed() counts whole milliseconds: 11.9s is 238ms
    // where the full limit takes 240ms. The upper bound of 600s is 12s of real time.
    double atLeastSeconds;
    double atMostSeconds;  // only catches a hang
    // The controller stops the tunnel itself only in the timeout row, where the provider is still
    // connecting. In the other rows the tunnel is already down, so a stop would be one too many.
    int stops;
  };
  const Row rows[] = {
      {"provider stuck connecting", [](test::FakeTunnelSession&) {}, timedOut,
       VPNController::connectionTimedOutMessage(), 11.9, 600, 1},
      {"no provider", [](test::FakeTunnelSession& s) { s.setUnreachable(true); },
       "app: connection watchdog detected disconnected",
       VPNController::extensionUnavailableMessage(), 0.9, 600, 0},
      {"provider drops before connected",
       [](test::FakeTunnelSession& s) {
         // Dropped as soon as the start reaches it, before the watchdog's first poll.
         QObject::connect(&s, &TunnelSession::statusChanged, &s, [&s] {
           // Driving the status emits this same signal again from inside the handler. The test for
           // connecting ends that recursion, as the second call sees disconnected and does
           // nothing.
           if (s.status() == Session::connecting) s.driveStatus(Session::disconnected);
         });
       },
       "app: status changed to disconnected before connected", QString(), 0, 600, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Harness h;
    h.backend.queueReply(kConfigPath,
                         ScriptedReply::json(200, configAnswer("free-jp-tyo-1", "203.0.113.7")));
    // Keeps the first drop to disconnected and ignores later ones, so the measured time is that of
    // the failure itself.
    std::optional<double> failedAt;
    QElapsedTimer timer;
    QObject::connect(h.controller.get(), &VPNController::statusChanged, h.controller.get(), [&] {
      if (h.controller->status() == Status::disconnected && !failedAt) {
        failedAt = nominalSeconds(timer);
      }
    });
    // Every error text shown: the refresh may replace the failure's own text soon after.
    QStringList texts;
    QObject::connect(h.controller.get(), &VPNController::errorMessageChanged, h.controller.get(),
                     [&] { texts << h.controller->errorMessageText(); });
    // The first profile the store saves is "profile-1".
    row.play(*h.store.fakeSession(QStringLiteral("profile-1")));
    // The session is prepared before the connect, because the first provider report may come
    // during the start. The timer runs from before the connect too, so request time only adds to
    // the result and cannot break the lower bound.
    timer.start();
    h.connect(kTokyo, Mode::manual);
    ASSERT_TRUE(test::waitUntil([&] { return failedAt.has_value(); }));
    EXPECT_GE(*failedAt, row.atLeastSeconds);
    EXPECT_LE(*failedAt, row.atMostSeconds);
    EXPECT_EQ(h.loggedMessages().count(row.failureLine), 1);
    // Two rows have a fixed text of their own. Where the text is empty, the message is built from
    // the newest log lines, so it has to end with the line of the failure.
    if (!row.failureText.isEmpty()) {
      EXPECT_TRUE(texts.contains(row.failureText)) << texts.join(" | ").toStdString();
    } else {
      EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                              [&](const QString& text) { return text.endsWith(row.failureLine); }));
    }
    EXPECT_FALSE(h.controller->isBusy());
    EXPECT_EQ(h.tunnel()->stopCount(), row.stops);
    // The refresh keeps copying the newest lines while the tunnel is not up: all five.
    ASSERT_TRUE(test::waitUntil([&] { return h.loggedMessages().contains(refreshes[4]); }));
    // Comparing the full list also catches a refresh that ran twice or out of order, which waiting
    // for the last line alone would miss.
    QStringList seen;
    for (const QString& line : h.loggedMessages()) {
      if (line.startsWith("app: diagnostics refresh")) seen << line;
    }
    EXPECT_EQ(seen, QStringList(std::begin(refreshes), std::end(refreshes)));
    // By now 20s have passed, more than the 12s limit. A count of zero in the other rows shows
    // that the watchdog ended with the first failure and did not report a second one.
    EXPECT_EQ(h.loggedMessages().count(timedOut), row.failureLine == timedOut ? 1 : 0);
  }
}

TEST_F(ConnectFlowTest, ConnectedTunnelSkipsTheRefreshAndTheWatchdogStops) {
  Harness h;
  h.backend.queueReply(kConfigPath,
                       ScriptedReply::json(200, configAnswer("free-jp-tyo-1", "203.0.113.7")));
  h.connect(kTokyo, Mode::manual);
  // Reported silently: the watchdog's own poll applies it.
  h.tunnel()->setStatusSilently(Session::connected);
  // No status signal was sent, so without the watchdog's poll the controller would stay at
  // connecting and this wait would fail.
  ASSERT_TRUE(test::waitUntil([&] { return h.controller->status() == Status::connected; }));
  test::waitUntil([] { return false; }, 600ms);
  // The 600ms wait equals 30s unscaled, past the 12s limit and the last refresh at 20s. A watchdog
  // still running would have stopped the tunnel and shown the timeout text by now.
  EXPECT_EQ(h.controller->status(), Status::connected);
  EXPECT_EQ(h.controller->errorMessage(), std::nullopt);
  EXPECT_EQ(h.tunnel()->stopCount(), 0);
  for (const QString& line : h.loggedMessages()) {
    EXPECT_FALSE(line.startsWith("app: diagnostics refresh")) << line.toStdString();
  }
}

// A disconnect ends the attempt: its refresh must not put an error text back afterwards.
TEST_F(ConnectFlowTest, DisconnectEndsTheAttemptsRefreshAndWatchdog) {
  Harness h;
  h.backend.queueReply(kConfigPath,
                       ScriptedReply::json(200, configAnswer("free-jp-tyo-1", "203.0.113.7")));
  h.connect(kTokyo, Mode::manual);
  test::runSync(h.controller->disconnect());
  // The stop has been requested but the session has not confirmed it, so the status stays at
  // disconnecting until the test plays the provider's report.
  EXPECT_EQ(h.controller->status(), Status::disconnecting);
  EXPECT_EQ(h.tunnel()->stopCount(), 1);
  h.tunnel()->driveStatus(Session::disconnected);
  ASSERT_TRUE(test::waitUntil([&] { return h.controller->status() == Status::disconnected; }));
  EXPECT_FALSE(h.controller->isBusy());

  test::waitUntil([] { return false; }, 800ms);
  // The 800ms wait equals 40s unscaled, twice the time of the last refresh. With the tap still the
  // last log line, neither the watchdog nor a refresh has written since.
  EXPECT_EQ(h.controller->errorMessage(), std::nullopt);
  EXPECT_EQ(h.loggedMessages().last(), "app: disconnect tapped");
}

// A start that first has to bring the provider up: the attempt shows "Connecting" and stays busy
// until the start is handed over, and only then follows the start.
TEST_F(ConnectFlowTest, AStartWaitingForTheProviderEndsTheAttemptWhenHandedOver) {
  Harness h;
  h.backend.queueReply(kConfigPath,
                       ScriptedReply::json(200, configAnswer("free-jp-tyo-1", "203.0.113.7")));
  // The session can be fetched before its profile exists, as the first saved profile gets this
  // identifier. That makes it possible to hold the start before the connect reaches it.
  test::FakeTunnelSession* tunnel = h.store.fakeSession(QStringLiteral("profile-1"));
  tunnel->holdNextStart();
  // The task is kept instead of being run to its end, because it cannot finish while the start is
  // held. The waits below let it advance, and runSync takes it over once the start is released.
  auto connecting = h.controller->connect(kTokyo, Mode::manual, h.routes, *h.session);
  ASSERT_TRUE(test::waitUntil([&] { return tunnel->isHoldingStart(); }));
  ASSERT_TRUE(test::waitUntil([&] { return h.controller->status() == Status::connecting; }));
  EXPECT_TRUE(h.controller->isBusy());
  EXPECT_FALSE(h.loggedMessages().contains("app: startTunnel returned without throwing"));

  tunnel->releaseHeldStart();
  test::runSync(std::move(connecting));
  EXPECT_EQ(h.loggedMessages().last(), "app: startTunnel returned without throwing");
  EXPECT_FALSE(h.controller->isBusy());
  tunnel->driveStatus(Session::connected);
  ASSERT_TRUE(test::waitUntil([&] { return h.controller->status() == Status::connected; }));
  EXPECT_EQ(h.controller->errorMessage(), std::nullopt);
}

// A provider that does not come up fails the attempt exactly as a start the session refuses at
// once: the same lines, the same text, the same caution, although the session reported
// `connecting` and then `disconnected` meanwhile.
TEST_F(ConnectFlowTest, AProviderThatDoesNotComeUpFailsLikeARefusedStart) {
  const TunnelSessionError error(TunnelSessionError::Code::connectionFailed,
                                 QStringLiteral("The tunnel provider did not start in time."));
  // Collects what a user or the log can see of a failed attempt, so that the two ways of failing
  // can be compared field by field.
  struct Outcome {
    QStringList lines;
    std::optional<QString> errorMessage;
    Status status;
    bool busy;
    bool setupCaution;
  };
  // Both runs use the same reply, route and error and differ only in when the error comes: from
  // the start call itself, or after a wait during which the session has reported statuses. Each
  // has its own harness, so their logs start empty.
  const auto run = [&](bool waits) {
    Harness h;
    h.backend.queueReply(kConfigPath,
                         ScriptedReply::json(200, configAnswer("free-jp-tyo-1", "203.0.113.7")));
    test::FakeTunnelSession* tunnel = h.store.fakeSession(QStringLiteral("profile-1"));
    if (waits) {
      tunnel->holdNextStart();
    } else {
      tunnel->failNextStart(error);
    }
    auto connecting = h.controller->connect(kTokyo, Mode::manual, h.routes, *h.session);
    if (waits) {
      EXPECT_TRUE(test::waitUntil([&] { return tunnel->isHoldingStart(); }));
      tunnel->failHeldStart(error);
    }
    test::runSync(std::move(connecting));
    // The session's status reports reach the controller as posted calls: all of them are in.
    QCoreApplication::sendPostedEvents();
    return Outcome{h.loggedMessages(), h.controller->errorMessage(), h.controller->status(),
                   h.controller->isBusy(), h.controller->showSetupCaution()};
  };
  const Outcome refused = run(false);
  const Outcome timedOut = run(true);
  // The logs can be compared as a whole because loggedMessages drops the time stamps. An extra
  // line about the session's status changes during the wait would show up as a difference.
  EXPECT_EQ(timedOut.lines, refused.lines);
  EXPECT_EQ(timedOut.lines.last(), "app: connect failed error=corvane::TunnelSessionError:3");
  EXPECT_EQ(timedOut.errorMessage, refused.errorMessage);
  EXPECT_EQ(timedOut.status, Status::disconnected);
  EXPECT_FALSE(timedOut.busy);
  EXPECT_EQ(timedOut.setupCaution, refused.setupCaution);
  EXPECT_TRUE(timedOut.setupCaution);
}

// A disconnect while the provider comes up ends the attempt: the waiting start is dropped, no
// watchdog or error follows, and the stop's presentation stays.
TEST_F(ConnectFlowTest, ADisconnectWhileTheProviderComesUpEndsTheAttempt) {
  Harness h;
  h.backend.queueReply(kConfigPath,
                       ScriptedReply::json(200, configAnswer("free-jp-tyo-1", "203.0.113.7")));
  test::FakeTunnelSession* tunnel = h.store.fakeSession(QStringLiteral("profile-1"));
  tunnel->holdNextStart();
  auto connecting = h.controller->connect(kTokyo, Mode::manual, h.routes, *h.session);
  ASSERT_TRUE(test::waitUntil([&] { return tunnel->isHoldingStart(); }));
  // The disconnect runs while the connect task is still waiting on the start. The connect task is
  // awaited only afterwards and has to end by itself, without the test releasing the held start.
  test::runSync(h.controller->disconnect());
  test::runSync(std::move(connecting));
  EXPECT_FALSE(tunnel->isHoldingStart());
  EXPECT_EQ(h.controller->status(), Status::disconnected);
  EXPECT_FALSE(h.controller->isBusy());
  // Asserts that no watchdog or refresh follows: a fixed wait, longer than their first steps.
  test::waitUntil([] { return false; }, 300ms);
  // The 300ms wait equals 15s unscaled, so the watchdog's 12s limit and the first four refreshes
  // would have passed had they been started.
  EXPECT_EQ(h.controller->status(), Status::disconnected);
  EXPECT_EQ(h.controller->errorMessage(), std::nullopt);
  const QStringList lines = h.loggedMessages();
  EXPECT_FALSE(lines.contains("app: startTunnel returned without throwing"));
  // filter() matches part of a line, so this rules out a connect failure with whatever error
  // follows the text, including a cancellation.
  EXPECT_EQ(lines.filter("app: connect failed").size(), 0);
  EXPECT_EQ(lines.filter("app: connection watchdog").size(), 0);
}

// A stop while the node's host name resolves (a sign-out disconnects this way) ends the attempt:
// no tunnel starts behind the user's back, and the stop's presentation stays.
TEST_F(ConnectFlowTest, AStopDuringHostResolutionEndsTheAttempt) {
  Harness h;
  h.backend.queueReply(kConfigPath,
                       ScriptedReply::json(200, configAnswer("free-jp-tyo-1", "node.example")));
  // The lookup blocks until the test lets it go, while the test's own thread goes on with the
  // disconnect. It therefore runs on another thread, and the flag and the semaphore are what the
  // two threads share.
  std::atomic<bool> resolving{false};
  QSemaphore answer;
  h.lookupAnswer = [&](const QByteArray&) {
    resolving = true;
    answer.acquire();
    return HostResolver::LookupResult{QStringLiteral("198.51.100.20"), QString()};
  };
  auto connecting = h.controller->connect(kTokyo, Mode::manual, h.routes, *h.session);
  ASSERT_TRUE(test::waitUntil([&] { return resolving.load(); }));
  test::runSync(h.controller->disconnect());
  // The lookup succeeds after the stop, so the attempt gets a usable address and has to notice by
  // itself that it was ended. Without this release the lookup would block forever.
  answer.release();
  test::runSync(std::move(connecting));

  EXPECT_TRUE(h.starts().isEmpty());
  // No start had been made, so there is no session report to wait for: the status is already
  // disconnected when the tasks are done.
  EXPECT_EQ(h.controller->status(), Status::disconnected);
  EXPECT_FALSE(h.controller->isBusy());
  EXPECT_EQ(h.controller->errorMessage(), std::nullopt);
  const QStringList lines = h.loggedMessages();
  EXPECT_FALSE(lines.contains("app: calling NETunnelProviderSession.startTunnel"));
  EXPECT_EQ(lines.filter("app: connect failed").size(), 0);
}

// Measuring through the tunnel talks to the profile the controller connected, also when an
// earlier lookup had found the profile that the connect replaced.
TEST_F(ConnectFlowTest, LatencyClientsFollowTheReplacedProfile) {
  Harness h;
  TunnelProfile stale;
  stale.protocolConfiguration = TunnelProviderProtocol{
      kProvider, "Corvane", ProviderConfiguration{{"profileVersion", Value(qint64(1))}}};
  h.store.seed(stale);
  // No tunnel is connected yet, so there is no client to return. The call matters for what it
  // leaves behind: the locator has now looked at the store while it held the old profile.
  EXPECT_FALSE(test::runSync(h.latencyClients.current()).has_value());

  h.backend.queueReply(kConfigPath,
                       ScriptedReply::json(200, configAnswer("free-jp-tyo-1", "203.0.113.7")));
  h.connect(kTokyo, Mode::manual);
  h.tunnel()->driveStatus(Session::connected);
  ASSERT_TRUE(test::waitUntil([&] { return h.controller->status() == Status::connected; }));
  const auto client = test::runSync(h.latencyClients.current());
  ASSERT_TRUE(client.has_value());
  // The reply is queued on the session of the profile now stored. If the client still spoke to the
  // replaced profile, that session would get no message and the count below would be zero.
  h.tunnel()->queueReply(QByteArray(
      R"({"operation":"physical-latency-v1","results":[{"index":0,"milliseconds":12}]})"));
  const auto answer =
      test::runSync(client->measure({{0, QStringLiteral("203.0.113.7"), 443, false}}));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(h.tunnel()->messages().size(), 1);
}

TEST_F(ConnectFlowTest, ReconnectWhileConnectedNeverShowsDisconnected) {
  Harness h;
  h.backend.queueReply(kConfigPath,
                       ScriptedReply::json(200, configAnswer("free-jp-tyo-1", "203.0.113.7")));
  h.connect(kTokyo, Mode::manual);
  h.tunnel()->driveStatus(Session::connected);
  ASSERT_TRUE(test::waitUntil([&] { return h.controller->status() == Status::connected; }));

  // Recording starts after the first connection is up, so the list holds only the statuses shown
  // during the reconnect.
  QList<Status> shown;
  QObject::connect(h.controller.get(), &VPNController::statusChanged, h.controller.get(),
                   [&] { shown << h.controller->status(); });
  // The provider ends the old tunnel on the stop.
  QObject::connect(h.tunnel(), &TunnelSession::statusChanged, h.tunnel(), [&] {
    // Answers the stop shortly afterwards and not from inside the signal, so the session passes
    // through disconnecting as a separate step. The disconnected report that follows is the one
    // the controller has to keep from showing.
    if (h.tunnel()->status() == Session::disconnecting) {
      QTimer::singleShot(1ms, h.tunnel(), [&] { h.tunnel()->driveStatus(Session::disconnected); });
    }
  });
  h.backend.queueReply(kConfigPath,
                       ScriptedReply::json(200, configAnswer("free-de-fra-1", "203.0.113.8")));
  // Has to come before the reconnect, as it switches the presentation and tells whether a tunnel
  // was up. That result corresponds to the last argument of reconnect, which is true here after
  // the assertion.
  const bool wasConnected = h.controller->beginReconnectPresentation();
  ASSERT_TRUE(wasConnected);
  QElapsedTimer timer;
  timer.start();
  test::runSync(h.controller->reconnect(kFrankfurt, Mode::manual, h.routes, *h.session, true));
  // This bound is in real milliseconds. The pause between stop and start is not shortened by the
  // time scale, which would have made 650ms into 13ms.
  EXPECT_GE(timer.elapsed(), 650);
  // The suppression has to end with the reconnect. If it stayed set, a later real loss of the
  // tunnel would not be shown.
  EXPECT_FALSE(h.controller->suppressDisconnectStatusForReconnect());
  h.tunnel()->driveStatus(Session::connected);
  ASSERT_TRUE(test::waitUntil([&] { return h.controller->status() == Status::connected; }));

  EXPECT_FALSE(shown.contains(Status::disconnected));
  EXPECT_EQ(h.tunnel()->stopCount(), 1);
  // The current profile is reused, so both starts are recorded by the same session. The first
  // belongs to Tokyo and the second, at index 1, to Frankfurt.
  ASSERT_EQ(h.starts().size(), 2);
  EXPECT_EQ(h.starts()[1].value("nodeID"), "free-de-fra-1");
  const QStringList lines = h.loggedMessages();
  const qsizetype stopAt = lines.indexOf("app: stopping current tunnel for reconnect");
  ASSERT_GE(stopAt, 0);
  EXPECT_EQ(lines[stopAt - 1], "app: reconnect requested routeSelected=true");
  EXPECT_TRUE(lines.contains("app: suppressing disconnected during reconnect"));
  // The first connect wrote the same start line before the stop, hence the search from the end. It
  // shows that the new start came after the old tunnel was told to stop.
  EXPECT_GT(lines.lastIndexOf("app: calling NETunnelProviderSession.startTunnel"), stopAt);
}

TEST_F(ConnectFlowTest, WithoutALogTheFailureShowsTheErrorOrTheFixedText) {
  // The container is given explicitly but holds no path, which leaves the controller without a
  // readable log. A bare std::nullopt would select the constructor's default instead and create a
  // log in the temporary folder.
  Harness h{AppGroupContainer(std::nullopt)};
  h.backend.queueReply(kConfigPath,
                       ScriptedReply::json(403, {{"ok", false}, {"error", "device_blocked"}}));
  h.connect(kTokyo, Mode::manual);
  // With no log lines to show, the text comes from the error itself: the code "device_blocked" is
  // shown with a space in place of the underscore.
  EXPECT_EQ(h.controller->errorMessage(), "device blocked");

  h.backend.queueReply(kConfigPath,
                       ScriptedReply::json(200, configAnswer("free-jp-tyo-1", "203.0.113.7")));
  h.connect(kTokyo, Mode::manual);
  h.tunnel()->driveStatus(Session::disconnected);
  // This wait relies on the second connect having cleared the earlier text. If "device blocked"
  // were still set, the wait would end at once and the comparison below would fail.
  ASSERT_TRUE(test::waitUntil([&] { return h.controller->errorMessage().has_value(); }));
  EXPECT_EQ(h.controller->errorMessage(),
            "VPN tunnel stopped before connecting. No diagnostics were written.");
}

// The two checks look at an error independently, so an error may raise one alert, both or neither.
// Backend errors are told apart by their text and the two tunnel error types by where they come
// from.
TEST(ConnectFailureClassTest, DescriptionsAndDomainsPickTheAlert) {
  struct Row {
    const char* name;
    std::function<void()> raise;
    bool concurrentLimit;
    bool setup;
  };
  // The codes ending in "denied" count as setup errors, and
  // "concurrent_limit_reached_access_denied" matches both checks at once. The DNS failure and
  // "server_busy" are the counterexamples that must raise neither alert.
  const Row rows[] = {
      {"profile store refusal",
       [] {
         throw TunnelConfigurationError(TunnelConfigurationError::Code::readWriteFailed, "io");
       },
       false, true},
      {"session refusal",
       [] { throw TunnelSessionError(TunnelSessionError::Code::connectionFailed, "no provider"); },
       false, true},
      {"backend denial", [] { throw AppSessionError::server("permission_denied"); }, false, true},
      {"concurrent limit code", [] { throw AppSessionError::server("concurrent_limit_reached"); },
       true, false},
      {"concurrent limit with a denial",
       [] { throw AppSessionError::server("concurrent_limit_reached_access_denied"); }, true, true},
      {"dns failure", [] { throw VPNError::dnsResolutionFailed("Name or service not known"); },
       false, false},
      {"plain server error", [] { throw AppSessionError::server("server_busy"); }, false, false},
  };
  for (const Row& row : rows) {
    // The error is thrown and caught as std::exception because the checks receive it that way and
    // have to work out the real type and text from the base reference.
    try {
      row.raise();
    } catch (const std::exception& error) {
      EXPECT_EQ(VPNController::isConcurrentLimitError(error), row.concurrentLimit) << row.name;
      EXPECT_EQ(VPNController::isSetupError(error), row.setup) << row.name;
    }
  }
}

TEST_F(ConnectFlowTest, SuccessfulConnectLogsItsStepsInOrder) {
  Harness h;
  h.backend.queueReply(kConfigPath,
                       ScriptedReply::json(200, configAnswer("free-jp-tyo-1", "203.0.113.7")));
  h.connect(kTokyo, Mode::manual);

  // Reads the raw log here, since loggedMessages would cut off the time stamp that the pattern
  // tests. The stamp has whole seconds and ends in Z.
  const QStringList lines = h.log->readDiagnosticsLog().split(u'\n', Qt::SkipEmptyParts);
  static const QRegularExpression kLine(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ app: )");
  for (const QString& line : lines) {
    EXPECT_TRUE(kLine.match(line).hasMatch()) << line.toStdString();
  }
  // The length depends on the generated document, so it is taken from what the session received
  // instead of being written as a number. It also ties the logged figure to the text handed over.
  const qsizetype length = h.starts().value(0).value("configContent").size();
  // The list is compared whole, so a log line added, removed or moved has to be changed here as
  // well. The line about a stale profile is expected although the store started empty; the
  // scenario that reuses a version 2 profile is the one where it is absent.
  EXPECT_EQ(
      h.loggedMessages(),
      (QStringList{"app: connect tapped routeSelected=true",
                   "app: remote vpn config received tier=free", "app: removing stale VPN profile",
                   "app: manager loaded", "app: manager saved", "app: manager reloaded",
                   "app: selected route already uses IP host",
                   QStringLiteral("app: config generated, length=%1").arg(length),
                   "app: protected server configured=true",
                   "app: calling NETunnelProviderSession.startTunnel",
                   "app: startTunnel returned without throwing"}));
}

TEST_F(ConnectFlowTest, EveryStartGetsItsOwnSessionID) {
  Harness h;
  // Nothing is stopped between the two connects. The second finds the profile saved by the first
  // and reuses it, so both starts end up in the list of one session and can be compared.
  for (int i = 0; i < 2; ++i) {
    h.backend.queueReply(kConfigPath,
                         ScriptedReply::json(200, configAnswer("free-jp-tyo-1", "203.0.113.7")));
    h.connect(kTokyo, Mode::manual);
  }
  ASSERT_EQ(h.starts().size(), 2);
  EXPECT_NE(h.starts()[0].value("sessionID"), h.starts()[1].value("sessionID"));
  // Equal to its own lower-case form means that the ID has no capital letters. The first scenario
  // checks the full UUID shape, so here only the case is tested for the later start.
  EXPECT_EQ(h.starts()[1].value("sessionID"), h.starts()[1].value("sessionID").toLower());
}

}  // namespace
}  // namespace corvane
