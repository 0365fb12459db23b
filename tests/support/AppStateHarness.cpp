/*
 * Wires a MacAppState to fakes and to a local HTTP backend whose answers follow the harness's
 * public fields. The constructor opens the preferences file, sets up the latency fake and starts
 * the backend; dependencies() then hands these shared objects to each state that makeState()
 * builds. Requests come back through answer(), which reads the fields at that moment, so a test
 * can change them between requests.
 */
#include "support/AppStateHarness.h"

#include "support/FixedHardware.h"
#include "tunnel/DiagnosticsLog.h"

using namespace std::chrono_literals;

namespace corvane::test {

namespace {

// The id doubles as the name and the country code as the country name, so a test can recognise a
// node by its id wherever its name is shown.
QJsonObject node(const char* id, const char* tier, const char* countryCode, const char* city) {
  return QJsonObject{
      {"id", id},    {"name", id},   {"protocol", "vless"},         {"host", "127.0.0.1"},
      {"port", 443}, {"tier", tier}, {"country_code", countryCode}, {"country_name", countryCode},
      {"city", city}};
}

QJsonObject plan(const char* code, const char* tier, qint64 priceCents) {
  return QJsonObject{
      {"code", code},      {"name", code},      {"tier", tier},         {"price_cents", priceCents},
      {"currency", "USD"}, {"device_limit", 3}, {"concurrent_limit", 1}};
}

}  // namespace

AppStateHarness::AppStateHarness() {
  preferences = std::make_shared<Preferences>(dir.filePath(QStringLiteral("Corvane.conf")));
  measurer->holdDirectProbes = false;
  measurer->directAnswer = [](const VPNRoute&) { return std::optional<qint64>(40); };
  // The handler captures this and is asked only for paths with no queued or standing reply, so a
  // test can still override a single path on the backend.
  backend.setHandler([this](const RecordedRequest& request) { return answer(request); });
  // Must run before dependencies(), which takes the API origin, including the port, from the
  // listening server.
  backend.listen();
}

AppStateHarness::~AppStateHarness() = default;

// Calls share the preferences, clock, network, secrets, measurer and flows, so a second state made
// from the same harness sees what the first one stored. The hardware identity and the diagnostics
// log are new objects each time, the log on the same folder.
MacAppState::Dependencies AppStateHarness::dependencies() {
  MacAppState::Dependencies deps;
  deps.preferences = preferences;
  deps.clock = clock;
  deps.network = network;
  deps.apiOrigin = backend.baseUrl();
  deps.apiOptions.requestTimeout = 5s;
  deps.apiOptions.nodesTimeout = 5s;
  deps.secretStore = secrets;
  deps.hardwareIdentity = std::make_shared<FixedHardware>();
  deps.latencyMeasurer = measurer;
  deps.diagnostics = std::make_shared<DiagnosticsLog>(
      AppGroupContainer(dir.filePath(QStringLiteral("group"))), *clock);
  deps.tunnelFlows = flows;
  return deps;
}

std::unique_ptr<MacAppState> AppStateHarness::makeState() {
  return std::make_unique<MacAppState>(dependencies());
}

void AppStateHarness::giveConsent(bool given) {
  preferences->setBool(QString::fromLatin1(MacAppState::kConsentKey), given);
}

QJsonObject AppStateHarness::plansBody() {
  return QJsonObject{{"ok", true},
                     {"version", "v1"},
                     {"free", QJsonObject{{"quota_mb", 500}}},
                     {"plans", QJsonArray{plan("free", "free", 0), plan("pro_month", "pro", 999)}},
                     {"features", QJsonObject{{"auth_enabled", true}, {"iap_enabled", false}}}};
}

QJsonObject AppStateHarness::nodesBody() {
  return QJsonObject{{"ok", true},
                     {"nodes", QJsonArray{node("jp1", "free", "JP", "Tokyo"),
                                          node("de1", "free", "DE", "Frankfurt"),
                                          node("us1", "pro", "US", "Dallas")}}};
}

// The used amount is derived from the remaining one so that both add up to the limit: the default
// 500 MB remaining gives 1024 - 500 = 524 MB used. Keep freeRemainingMB within 0 to 1024.
QJsonObject AppStateHarness::bootstrapBody() const {
  return QJsonObject{{"ok", true},
                     {"device", QJsonObject{{"device_id", "dev"},
                                            {"status", deviceStatus},
                                            {"free_limit_mb", 1024},
                                            {"free_used_mb", 1024 - freeRemainingMB},
                                            {"free_remaining_mb", freeRemainingMB},
                                            {"suspicious", false}}}};
}

ScriptedReply AppStateHarness::answer(const RecordedRequest& request) const {
  ScriptedReply reply;
  if (request.path == QLatin1String("/v1/plans")) {
    reply = ScriptedReply::json(200, plansBody());
  } else if (request.path == QLatin1String("/v1/nodes")) {
    reply = ScriptedReply::json(200, nodesBody());
  } else if (request.path == QLatin1String("/v1/device/bootstrap")) {
    reply = bootstrapFailure ? ScriptedReply::json(
                                   bootstrapFailure->first,
                                   QJsonObject{{"ok", false}, {"error", bootstrapFailure->second}})
                             : ScriptedReply::json(200, bootstrapBody());
  } else {
    reply = ScriptedReply::json(404, QJsonObject{{"ok", false}, {"error", "not_found"}});
  }
  // Applied last, so it holds failures and 404s as well. The body is already fixed by then:
  // changing deviceStatus later does not alter an answer that is being held.
  if (holdAnswers) reply.action = ScriptedReply::Action::hold;
  return reply;
}

}  // namespace corvane::test
