/*
 * Answers the app's HTTP API from memory, so accounts, devices, tokens and tickets last no longer
 * than the object. A table keyed by method and path leads each request to a handler, which checks
 * the body's fields, asks caller() who the bearer token belongs to, and only then changes state.
 * Accounts point to each other by user id or referral code, devices hold the id of the account
 * they are bound to, and tokens tie one user to one device. The current time is read from the
 * injected clock, which lets a test move expiry and online status. The constructor also seeds a
 * demo account with a subscription, friends and a reward history.
 */
#include "DevBackend.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QUuid>
#include <algorithm>
#include <tuple>

namespace corvane::dev {
namespace {

// Reported in the plan list and in the free plan of a bootstrap answer. The refusal in vpnConfig
// compares the device's own freeLimitMB instead, so the two figures have to be kept in step.
constexpr qint64 kFreeQuotaMB = 1024;
// The device limits are enforced in signIn, when a device is about to be bound. signUp needs no
// check because a new account has no devices yet.
constexpr qint64 kFreeDeviceLimit = 3;
constexpr qint64 kProDeviceLimit = 5;
constexpr qint64 kMaxInvitees = 10;
// A flat reward granted as soon as a code is bound. The seeded history uses inviterRewardDays()
// instead, which depends on the plan bought.
constexpr qint64 kInviterRewardDays = 7;
constexpr qint64 kDefaultHistoryPage = 20;
constexpr qint64 kMaxHistoryPage = 100;
constexpr qsizetype kMinPasswordLength = 8;
// Inclusive: a device last seen exactly 300 seconds ago still counts as online.
constexpr qint64 kOnlineWindowSeconds = 300;
constexpr qint64 kDemoSubscriptionDays = 30;
constexpr qint64 kDemoFirstPurchaseBonusDays = 5;

// What a referred purchase earns the inviter: a tenth of the plan's days, rounded up.
qint64 inviterRewardDays(qint64 planDays) { return (planDays + 9) / 10; }

// Converting to UTC first makes the text end in Z, so the client never has to guess a time zone.
QString isoText(const QDateTime& time) { return time.toUTC().toString(Qt::ISODateWithMs); }

// Tells a missing or non-string field (nullopt) from an empty string, which is returned as a
// value. Handlers that cannot work with an empty device id test for that themselves.
std::optional<QString> stringField(const QJsonObject& body, const QString& key) {
  const auto value = body.value(key);
  if (!value.isString()) return std::nullopt;
  return value.toString();
}

// Counterpart of DevBackend::failure: every successful answer carries "ok": true beside its own
// fields. The body is taken by value because the flag is added to it.
ScriptedReply ok(QJsonObject body) {
  body.insert("ok", true);
  return ScriptedReply::json(200, body);
}

// The byte count must be a multiple of 4: the generator fills whole 32-bit words, and leftover
// bytes would stay uninitialised. The text is longer than the count given, e.g. 32 bytes become 43
// characters and 16 become 22.
QString randomToken(int bytes) {
  QByteArray raw(bytes, Qt::Uninitialized);
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), bytes / 4);
  return QString::fromLatin1(
      raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Eight characters from an alphabet of 32 that leaves out I, O, 0 and 1, which are easily misread.
// Letters are upper case because bindReferral upper-cases what the user typed before comparing.
QString randomReferralCode() {
  static const QString alphabet = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
  QString code;
  for (int i = 0; i < 8; ++i) {
    code += alphabet.at(QRandomGenerator::system()->bounded(alphabet.size()));
  }
  return code;
}

// A place the app can list. Its key is what CatalogueNode::locationKey refers to and what the
// client sends back as preferred_location_key.
struct CatalogueLocation {
  const char* key;
  const char* countryCode;
  const char* countryName;
  const char* name;
  // Both flags are passed to the client as they are. Neither nodes() nor vpnConfig() filters by
  // them; which nodes a caller may use depends on the node's tier.
  bool freeVisible;
  bool proVisible;
};

// Taipei is listed for the free tier without a free node, so the app shows its placeholder.
constexpr CatalogueLocation kLocations[] = {
    {"us-los-angeles", "US", "United States", "Los Angeles", true, true},
    {"us-new-york", "US", "United States", "New York", false, true},
    {"jp-tokyo", "JP", "Japan", "Tokyo", true, true},
    {"sg-singapore", "SG", "Singapore", "Singapore", false, true},
    {"de-frankfurt", "DE", "Germany", "Frankfurt", true, true},
    {"gb-london", "GB", "United Kingdom", "London", false, true},
    {"nl-amsterdam", "NL", "Netherlands", "Amsterdam", false, true},
    {"hk-hong-kong", "HK", "Hong Kong", "Hong Kong", false, true},
    {"tw-taipei", "TW", "Taiwan", "Taipei", true, true},
    {"kr-seoul", "KR", "South Korea", "Seoul", false, true},
    {"ca-toronto", "CA", "Canada", "Toronto", false, true},
    {"au-sydney", "AU", "Australia", "Sydney", false, true},
};

// One node of the catalogue. The protocol picks both its settings (nodeSettings) and its port
// (nodePort), and locationKey must name an entry of kLocations, since the handlers use the
// location found without a null check.
struct CatalogueNode {
  const char* id;
  const char* tier;
  const char* protocol;
  const char* locationKey;
  // A fixed figure, not a measurement. It is shown to the client and also decides which node
  // vpnConfig considers fastest.
  int latencyMs;
  double remainingGB;
};

// Positions matter: vpnConfig derives a node's exit address from its index, and on equal latency
// the earlier entry wins. Appending leaves the existing nodes' addresses unchanged, while
// inserting or reordering shifts them.
constexpr CatalogueNode kNodes[] = {
    {"free-us-lax-1", "free", "vless", "us-los-angeles", 148, 812.5},
    {"free-jp-tyo-1", "free", "hysteria2", "jp-tokyo", 63, 406.0},
    {"free-de-fra-1", "free", "trojan", "de-frankfurt", 201, 1290.25},
    {"pro-us-lax-1", "pro", "vless", "us-los-angeles", 141, 3120.0},
    {"pro-us-nyc-1", "pro", "trojan", "us-new-york", 187, 2750.5},
    {"pro-jp-tyo-1", "pro", "hysteria2", "jp-tokyo", 58, 1980.0},
    {"pro-jp-tyo-2", "pro", "vless", "jp-tokyo", 61, 2210.0},
    {"pro-sg-sin-1", "pro", "vless", "sg-singapore", 72, 1640.75},
    {"pro-de-fra-1", "pro", "shadowsocks", "de-frankfurt", 196, 2890.0},
    {"pro-gb-lon-1", "pro", "vless", "gb-london", 204, 2400.0},
    {"pro-nl-ams-1", "pro", "tuic", "nl-amsterdam", 199, 1720.0},
    {"pro-hk-hkg-1", "pro", "vless", "hk-hong-kong", 42, 980.0},
    {"pro-kr-sel-1", "pro", "trojan", "kr-seoul", 51, 1310.0},
    {"pro-ca-tor-1", "pro", "vless", "ca-toronto", 176, 2050.0},
    {"pro-au-syd-1", "pro", "hysteria2", "au-sydney", 133, 1150.0},
};

// Returns null for an id not in the table, which lets vpnConfig pass over unknown entries of a
// client's list. The pointer is into kNodes, as the index arithmetic there needs.
const CatalogueNode* findNode(const QString& id) {
  for (const auto& node : kNodes) {
    if (id == QLatin1String(node.id)) return &node;
  }
  return nullptr;
}

// A per-device credential for one node: stable across requests, different for every device.
QByteArray nodeSecret(const char* nodeID, const QString& deviceID) {
  // Gives 32 bytes. Node ids contain no '|', so the separator keeps two different pairs of node
  // and device from joining into the same input.
  return QCryptographicHash::hash(QByteArray(nodeID) + '|' + deviceID.toUtf8(),
                                  QCryptographicHash::Sha256);
}

// A UUID is built from 16 bytes, so the 32-byte digest is cut in half; too short an input would
// give the null UUID. The bytes are taken as they are, without setting version or variant bits.
QString nodeUUID(const char* nodeID, const QString& deviceID) {
  return QUuid::fromRfc4122(nodeSecret(nodeID, deviceID).left(16))
      .toString(QUuid::WithoutBraces)
      .toLower();
}

// The protocol settings a node of each kind needs, as a real control plane would hand them out.
QJsonObject nodeSettings(const CatalogueNode& node, const QString& deviceID) {
  // A name under the reserved example domain, used for the TLS server name alone. The address to
  // connect to is options_.nodeHost, sent separately.
  const QString serverName = QString::fromLatin1(node.id) + ".nodes.corvane.example";
  // The whole digest as 43 URL-safe characters. Trojan, hysteria2 and tuic use it; shadowsocks
  // encodes its own key below.
  const QString password = QString::fromLatin1(
      nodeSecret(node.id, deviceID)
          .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
  // A protocol without a branch here ends up with the shadowsocks settings, so a new kind in
  // kNodes needs its own branch. The shadowsocks method wants a 16-byte key in ordinary padded
  // base64, which is why it cannot share the password above.
  const QString protocol = QString::fromLatin1(node.protocol);
  if (protocol == "vless") {
    return QJsonObject{{"uuid", nodeUUID(node.id, deviceID)},
                       {"tls", QJsonObject{{"enabled", true}, {"server_name", serverName}}},
                       {"transport", QJsonObject{{"type", "ws"}, {"path", "/corvane"}}}};
  }
  if (protocol == "trojan") {
    return QJsonObject{{"password", password},
                       {"tls", QJsonObject{{"enabled", true}, {"server_name", serverName}}}};
  }
  // Hysteria2 runs over QUIC, hence the ALPN h3. The node's port comes from nodePort(), which
  // treats this protocol and tuic alike.
  if (protocol == "hysteria2") {
    return QJsonObject{
        {"password", password},
        {"up_mbps", 100},
        {"down_mbps", 500},
        {"tls",
         QJsonObject{{"enabled", true}, {"server_name", serverName}, {"alpn", QJsonArray{"h3"}}}}};
  }
  // Tuic authenticates with a UUID and a password together. Both come from the same digest: the
  // UUID is its first 16 bytes, the password all 32.
  if (protocol == "tuic") {
    return QJsonObject{
        {"uuid", nodeUUID(node.id, deviceID)},
        {"password", password},
        {"congestion_control", "bbr"},
        {"tls",
         QJsonObject{{"enabled", true}, {"server_name", serverName}, {"alpn", QJsonArray{"h3"}}}}};
  }
  // shadowsocks
  return QJsonObject{
      {"method", "2022-blake3-aes-128-gcm"},
      {"password", QString::fromLatin1(nodeSecret(node.id, deviceID).left(16).toBase64())}};
}

// Null for an unknown key. The callers pass the locationKey of a kNodes entry and use the result
// directly, so each such key has to be present in kLocations.
const CatalogueLocation* findLocation(const QString& key) {
  for (const auto& location : kLocations) {
    if (key == QLatin1String(location.key)) return &location;
  }
  return nullptr;
}

// Prices are whole cents, e.g. 299 for 2.99 USD, which avoids fractions. An optional argument left
// unset drops its key from the object instead of sending null or 0: the free plan has no
// duration_days, the pro plans no traffic_limit_mb.
QJsonObject planObject(const char* code, const char* name, const char* tier, qint64 priceCents,
                       std::optional<qint64> durationDays, std::optional<qint64> trafficLimitMB,
                       qint64 deviceLimit, qint64 concurrentLimit) {
  QJsonObject plan{{"code", code},
                   {"name", name},
                   {"tier", tier},
                   {"price_cents", priceCents},
                   {"currency", "USD"},
                   {"device_limit", deviceLimit},
                   {"concurrent_limit", concurrentLimit}};
  if (durationDays) plan.insert("duration_days", *durationDays);
  if (trafficLimitMB) plan.insert("traffic_limit_mb", *trafficLimitMB);
  return plan;
}

}  // namespace

// The single shape of a refusal: the HTTP status plus a machine-readable code under "error". The
// codes are part of the contract with the client, so renaming one changes behaviour there.
ScriptedReply DevBackend::failure(int status, const QString& code) {
  return ScriptedReply::json(status, QJsonObject{{"ok", false}, {"error", code}});
}

DevBackend::DevBackend(const Clock& clock, Options options)
    : clock_(clock), options_(std::move(options)) {
  // Wraps a member function as a Route that calls it on this object. The routes hold the this
  // pointer, so a copied or moved backend would still answer through the old object.
  auto bind = [this](ScriptedReply (DevBackend::*method)(const RecordedRequest&)) {
    return [this, method](const RecordedRequest& request) { return (this->*method)(request); };
  };
  registerRoute("GET", "/v1/plans", bind(&DevBackend::plans));
  registerRoute("GET", "/v1/nodes", bind(&DevBackend::nodes));
  registerRoute("POST", "/v1/device/bootstrap", bind(&DevBackend::bootstrap));
  registerRoute("POST", "/v1/auth/signup", bind(&DevBackend::signUp));
  registerRoute("POST", "/v1/auth/signin", bind(&DevBackend::signIn));
  registerRoute("POST", "/v1/auth/refresh", bind(&DevBackend::refresh));
  registerRoute("POST", "/v1/auth/signout", bind(&DevBackend::signOut));
  registerRoute("POST", "/v1/auth/change-password", bind(&DevBackend::changePassword));
  registerRoute("POST", "/v1/auth/delete-account", bind(&DevBackend::deleteAccount));
  registerRoute("POST", "/v1/devices/list", bind(&DevBackend::listDevices));
  registerRoute("POST", "/v1/devices/unbind", bind(&DevBackend::unbindDevice));
  registerRoute("POST", "/v1/referral/me", bind(&DevBackend::referralMe));
  registerRoute("POST", "/v1/referral/bind", bind(&DevBackend::bindReferral));
  registerRoute("POST", "/v1/referral/history", bind(&DevBackend::referralHistory));
  registerRoute("POST", "/v1/support/tickets", bind(&DevBackend::supportTicket));
  registerRoute("POST", "/v1/vpn/config", bind(&DevBackend::vpnConfig));
  // GET "/macos/latest.json" is registered by its own module.
  seedDemoAccount();
}

// Hysteria2 and tuic speak QUIC over UDP and may have a server of their own. With quicNodePort at
// 0 they share the port of the other nodes.
int DevBackend::nodePort(const char* protocol) const {
  const QString name = QString::fromLatin1(protocol);
  const bool quic = name == QLatin1String("hysteria2") || name == QLatin1String("tuic");
  return quic && options_.quicNodePort != 0 ? options_.quicNodePort : options_.nodePort;
}

// The key looks like "POST /v1/auth/signin"; handle() builds the same text from the request.
// Registering a pair again replaces the earlier handler.
void DevBackend::registerRoute(const QByteArray& method, const QString& path, Route route) {
  routes_.insert(QString::fromLatin1(method) + ' ' + path, std::move(route));
}

// Refuses in a fixed order: unknown route first, then a POST whose body is not a JSON object.
// Handlers of POST routes can therefore read fields straight away, and GET requests are let
// through without a body.
ScriptedReply DevBackend::handle(const RecordedRequest& request) {
  const auto route = routes_.find(QString::fromLatin1(request.method) + ' ' + request.path);
  if (route == routes_.end()) {
    // Takes the part of each key after its first space, the path, to tell a wrong method from a
    // wrong path. For example, POST on /v1/plans gives 405, while an unregistered path gives 404.
    const bool knownPath =
        std::any_of(routes_.keyBegin(), routes_.keyEnd(),
                    [&](const QString& key) { return key.section(' ', 1) == request.path; });
    return knownPath ? failure(405, "method_not_allowed") : failure(404, "not_found");
  }
  if (request.method == "POST" && !(request.json && request.json->isObject())) {
    return failure(400, "invalid_request");
  }
  return (*route)(request);
}

// Catalogue ------------------------------------------------------------------------------------

ScriptedReply DevBackend::plans(const RecordedRequest&) {
  // The limits here are only announced. Device limits are applied in signIn, but vpnConfig does
  // not count open connections, so showing the concurrent limit takes a scripted refusal.
  const QJsonArray plans{
      planObject("free", "Free", "free", 0, std::nullopt, kFreeQuotaMB, kFreeDeviceLimit, 1),
      planObject("pro_week", "Pro Weekly", "pro", 299, 7, std::nullopt, kProDeviceLimit, 2),
      planObject("pro_month", "Pro Monthly", "pro", 999, 30, std::nullopt, kProDeviceLimit, 2),
      planObject("pro_quarter", "Pro Quarterly", "pro", 2499, 90, std::nullopt, kProDeviceLimit, 3),
      planObject("pro_year", "Pro Yearly", "pro", 7999, 365, std::nullopt, kProDeviceLimit, 5),
  };
  return ok(QJsonObject{{"version", "2026.12.1"},
                        {"free", QJsonObject{{"quota_mb", kFreeQuotaMB}}},
                        {"plans", plans},
                        {"features", QJsonObject{{"auth_enabled", true}, {"iap_enabled", false}}}});
}

// The tier parameter is required: without it the value is empty and the request is refused. It
// filters the nodes alone; the list of locations is sent whole, so a location can appear without a
// node.
ScriptedReply DevBackend::nodes(const RecordedRequest& request) {
  const QString tier = QUrlQuery(request.query).queryItemValue("tier");
  if (tier != "all" && tier != "free" && tier != "pro") return failure(400, "invalid_tier");
  // Taken once so that all nodes of one answer carry the same check time.
  const QString checkedAt = now();
  QJsonArray locations;
  for (const auto& location : kLocations) {
    locations.append(QJsonObject{{"location_key", location.key},
                                 {"country_code", location.countryCode},
                                 {"country_name", location.countryName},
                                 {"location_name", location.name},
                                 {"free_visible", location.freeVisible},
                                 {"pro_visible", location.proVisible}});
  }
  QJsonArray nodes;
  for (const auto& node : kNodes) {
    if (tier != "all" && tier != QLatin1String(node.tier)) continue;
    const auto* location = findLocation(node.locationKey);
    const QString city = QString::fromLatin1(location->name);
    // Lists where a node is, not how to log in to it; the per-device settings are handed out by
    // vpnConfig for the one node chosen.
    nodes.append(QJsonObject{{"id", node.id},
                             {"name", QString::fromLatin1(node.id).toUpper()},
                             {"protocol", node.protocol},
                             {"host", options_.nodeHost},
                             {"port", nodePort(node.protocol)},
                             {"tier", node.tier},
                             {"remaining_gb", node.remainingGB},
                             {"health_status", "healthy"},
                             {"latency_ms", node.latencyMs},
                             {"country_code", location->countryCode},
                             {"country_name", location->countryName},
                             {"city", city},
                             {"display_region", city + ", " + location->countryCode},
                             {"display_name", city},
                             {"checked_at", checkedAt},
                             {"location_key", location->key},
                             {"location_name", location->name}});
  }
  return ok(QJsonObject{{"locations", locations}, {"nodes", nodes}});
}

// VPN configuration ------------------------------------------------------------------------------

// Picks the node for a connection: in automatic selection the first usable node of the client's
// candidate list, else the fastest usable node (pro first for a pro account); for a chosen
// location the fastest node of that tier and location, else of that tier.
ScriptedReply DevBackend::vpnConfig(const RecordedRequest& request) {
  const auto body = request.jsonObject();
  const auto deviceID = stringField(body, "device_id");
  if (!deviceID || deviceID->isEmpty()) return failure(400, "invalid_request");
  const auto mode = stringField(body, "selection_mode");
  // A missing mode is an empty optional, which equals neither text, so it is refused here as well.
  // After this check *mode has a value.
  if (mode != QStringLiteral("auto") && mode != QStringLiteral("location")) {
    return failure(400, "invalid_selection_mode");
  }
  // Signing in is optional here, but a token that is sent must be valid: a stale one is refused
  // and not treated as an anonymous request.
  const auto who = caller(request, *deviceID, false);
  if (who.refusal) return *who.refusal;
  // Comes after the caller check, so a request refused for its token neither creates a device nor
  // updates when it was last seen.
  Device& device = touchDevice(*deviceID);
  if (device.status != QStringLiteral("active")) return failure(403, "device_blocked");
  const Account* account = who.account ? *who.account : nullptr;
  // Worked out anew on each request. An account is pro while its end time lies strictly after now;
  // at the very moment of the end it is already free.
  const bool pro =
      account && account->subscriptionEndsAt && *account->subscriptionEndsAt > clock_.now();
  // The quota belongs to the device, not to the account, and does not apply to pro. Usage equal to
  // the limit is refused, e.g. 1024 of 1024 MB.
  if (!pro && device.freeUsedMB >= device.freeLimitMB) return failure(403, "free_quota_exhausted");

  // A pro caller may use nodes of both tiers, a free caller just the free ones. Both the client's
  // candidates and the scan below pass through this test.
  auto usable = [&](const CatalogueNode& node) {
    return pro || QLatin1String(node.tier) == QLatin1String("free");
  };
  // Scans the table once and returns the best-ranked usable node that passes the extra condition,
  // or null when none does.
  auto fastest = [&](const std::function<bool(const CatalogueNode&)>& accept) {
    const CatalogueNode* best = nullptr;
    for (const auto& node : kNodes) {
      if (!usable(node) || !accept(node)) continue;
      const auto rank = [&](const CatalogueNode& n) {
        // Tuples compare element by element and false sorts before true, so for a pro caller each
        // pro node beats each free one and latency decides within a tier. For a free caller the
        // first element is false throughout, leaving latency alone.
        return std::make_tuple(pro && QLatin1String(n.tier) != QLatin1String("pro"), n.latencyMs);
      };
      // The strict comparison keeps the earlier table entry on a tie, so the choice is repeatable.
      if (!best || rank(node) < rank(*best)) best = &node;
    }
    return best;
  };

  const CatalogueNode* chosen = nullptr;
  if (*mode == QStringLiteral("auto")) {
    // The list's order is the client's preference and outranks latency here. Unknown ids and nodes
    // the caller may not use are skipped without an error: a free caller sending pro-hk-hkg-1,
    // then free-de-fra-1 gets the latter, although free-jp-tyo-1 has a lower latency.
    for (const auto& candidate : body.value("preferred_node_ids").toArray()) {
      const auto* node = findNode(candidate.toString());
      if (node && usable(*node)) {
        chosen = node;
        break;
      }
    }
    // Reached with an empty, absent or entirely unusable list. By the table a pro caller then gets
    // pro-hk-hkg-1 (42 ms) and a free one free-jp-tyo-1 (63 ms).
    if (!chosen) chosen = fastest([](const CatalogueNode&) { return true; });
  } else {
    // Without a preferred tier the free one is assumed, for a pro account too.
    const QString tier = stringField(body, "preferred_tier").value_or(QStringLiteral("free"));
    if (tier != QStringLiteral("free") && tier != QStringLiteral("pro")) {
      return failure(400, "invalid_tier");
    }
    // An explicit wish for pro is refused, unlike pro nodes in an automatic list, which are passed
    // over.
    if (tier == QStringLiteral("pro") && !pro) return failure(403, "pro_required");
    const auto locationKey = stringField(body, "preferred_location_key");
    auto inTier = [&](const CatalogueNode& node) { return tier == QLatin1String(node.tier); };
    if (locationKey) {
      chosen = fastest([&](const CatalogueNode& node) {
        return inTier(node) && *locationKey == QLatin1String(node.locationKey);
      });
    }
    // Falls back to the whole tier when no location was given or it has no node of that tier.
    // Asking for tw-taipei in the free tier finds nothing there and ends at free-jp-tyo-1.
    if (!chosen) chosen = fastest(inTier);
  }
  // Guards the uses of chosen below, should the table ever hold no node for a tier.
  if (!chosen) return failure(503, "no_node_available");

  const auto* location = findLocation(chosen->locationKey);
  const QString city = QString::fromLatin1(location->name);
  // The last part of exit_ip is 10 plus the node's index, so each node shows its own: pro-hk-hkg-1
  // at index 11 gets 21. The subtraction needs chosen to point into kNodes, which findNode and the
  // scan both ensure.
  const QJsonObject node{
      {"id", chosen->id},
      {"name", QString::fromLatin1(chosen->id).toUpper()},
      {"protocol", chosen->protocol},
      {"host", options_.nodeHost},
      {"port", nodePort(chosen->protocol)},
      {"tier", chosen->tier},
      {"config", nodeSettings(*chosen, *deviceID)},
      {"health", QJsonObject{{"status", "healthy"},
                             {"latency_ms", chosen->latencyMs},
                             {"exit_ip", "198.51.100." + QString::number(10 + (chosen - kNodes))},
                             {"country_code", location->countryCode},
                             {"city", city},
                             {"display_region", city + ", " + location->countryCode},
                             {"location_key", location->key},
                             {"location_name", location->name},
                             {"checked_at", now()}}}};
  // Names the caller's plan, not the node's tier: a pro account connected to a free node still
  // reads "pro".
  QJsonObject answer{{"plan", pro ? "pro" : "free"}, {"node", node}};
  if (!pro) {
    answer.insert("limits",
                  QJsonObject{{"free_remaining_mb",
                               std::max<qint64>(0, device.freeLimitMB - device.freeUsedMB)}});
  }
  return ok(answer);
}

// Devices and accounts --------------------------------------------------------------------------

ScriptedReply DevBackend::bootstrap(const RecordedRequest& request) {
  // The device id is required and a signed-in account optional. The device record is created or
  // refreshed after both checks have passed.
  const auto body = request.jsonObject();
  const auto deviceID = stringField(body, "device_id");
  if (!deviceID || deviceID->isEmpty()) return failure(400, "invalid_request");
  const auto who = caller(request, *deviceID, false);
  if (who.refusal) return *who.refusal;
  Device& device = touchDevice(*deviceID);
  // A field the client leaves out keeps the value stored earlier. An empty string counts as sent
  // and replaces it; listDevices then omits that field.
  device.platform = stringField(body, "platform").value_or(device.platform);
  device.appVersion = stringField(body, "app_version").value_or(device.appVersion);
  device.osVersion = stringField(body, "os_version").value_or(device.osVersion);
  return ok(bootstrapAnswer(device, who.account ? *who.account : nullptr));
}

// Creates the account and signs this device in to it in one request. All input checks come before
// the first change, so a refused sign-up leaves neither an account nor a device behind.
ScriptedReply DevBackend::signUp(const RecordedRequest& request) {
  const auto body = request.jsonObject();
  const auto username = stringField(body, "username");
  const auto password = stringField(body, "password");
  const auto deviceID = stringField(body, "device_id");
  if (!username || !password || !deviceID || deviceID->isEmpty()) {
    return failure(400, "invalid_request");
  }
  // Lower case only. signIn relies on this: it lowers the typed name and then looks for an exact
  // match.
  static const QRegularExpression kUsernamePattern(QStringLiteral("^[a-z0-9._-]{3,32}$"));
  if (!kUsernamePattern.match(*username).hasMatch()) return failure(400, "invalid_username");
  if (password->size() < kMinPasswordLength) return failure(400, "weak_password");
  if (accountByUsername(*username)) return failure(409, "username_taken");

  Account account;
  account.userID = newID("usr");
  account.username = *username;
  setPassword(account, *password);
  account.referralCode = randomReferralCode();
  // The map stores a copy, so later code works with accounts_[userID] and not with the local
  // object.
  accounts_.insert(account.userID, account);

  Device& device = touchDevice(*deviceID);
  // Ends whatever session the device had with another account. It has to run before issueTokens,
  // or the tokens just issued would be removed as well.
  revokeTokens([&](const Token& token) { return token.deviceID == device.deviceID; });
  device.userID = account.userID;
  device.boundAt = clock_.now();
  auto answer = bootstrapAnswer(device, &accounts_[account.userID]);
  answer.insert("auth", issueTokens(account.userID, device.deviceID));
  return ok(answer);
}

// Signs the device in and binds it to the account if it is not bound there already. A device bound
// to another account moves over, provided the new account has room.
ScriptedReply DevBackend::signIn(const RecordedRequest& request) {
  const auto body = request.jsonObject();
  const auto username = stringField(body, "username");
  const auto password = stringField(body, "password");
  const auto deviceID = stringField(body, "device_id");
  if (!username || !password || !deviceID || deviceID->isEmpty()) {
    return failure(400, "invalid_request");
  }
  Account* account = accountByUsername(username->toLower());
  // An unknown name and a wrong password give the same answer, so the client cannot tell which of
  // the two was wrong.
  if (!account || !passwordMatches(*account, *password)) {
    return failure(401, "invalid_credentials");
  }
  Device& device = touchDevice(*deviceID);
  // Signing in again on a device already bound here skips the limit, keeps the original boundAt
  // and leaves earlier tokens in force.
  if (device.userID != account->userID) {
    // The device signing in is not yet bound to this account, so the count covers just the others.
    const auto bound = std::count_if(devices_.cbegin(), devices_.cend(), [&](const Device& other) {
      return other.userID == account->userID;
    });
    const bool pro = account->subscriptionEndsAt && *account->subscriptionEndsAt > clock_.now();
    // With three devices bound a free account refuses a fourth; with two it accepts one more.
    // Devices bound while the account was pro stay bound after the subscription ends, because the
    // limit is tested only when binding.
    if (bound >= (pro ? kProDeviceLimit : kFreeDeviceLimit)) {
      return failure(403, "device_limit_reached");
    }
    revokeTokens([&](const Token& token) { return token.deviceID == device.deviceID; });
    device.userID = account->userID;
    device.boundAt = clock_.now();
  }
  auto answer = bootstrapAnswer(device, account);
  answer.insert("auth", issueTokens(account->userID, device.deviceID));
  return ok(answer);
}

// Exchanges a refresh token for a new pair, each refresh token being good for one use. The earlier
// access token is not withdrawn and runs until its own expiry.
ScriptedReply DevBackend::refresh(const RecordedRequest& request) {
  const auto refreshToken = stringField(request.jsonObject(), "refresh_token");
  if (!refreshToken) return failure(400, "invalid_request");
  const auto found = refreshTokens_.find(*refreshToken);
  if (found == refreshTokens_.end()) return failure(401, "refresh_token_not_found");
  // A copy, because revokeTokens may erase the very entry found points to while its condition is
  // still reading these ids.
  const Token token = *found;
  if (token.used) {
    // A replayed refresh token ends every session of that device.
    revokeTokens([&](const Token& other) {
      return other.userID == token.userID && other.deviceID == token.deviceID;
    });
    return failure(401, "refresh_token_already_used");
  }
  // Marked and not erased, so that a second use is recognised as a replay; an erased token would
  // merely look unknown.
  found->used = true;
  if (!accounts_.contains(token.userID)) return failure(401, "session_not_found");
  return ok(QJsonObject{{"auth", issueTokens(token.userID, token.deviceID)}});
}

ScriptedReply DevBackend::signOut(const RecordedRequest& request) {
  const auto deviceID = stringField(request.jsonObject(), "device_id");
  if (!deviceID || deviceID->isEmpty()) return failure(400, "invalid_request");
  // A token is optional, but one that is sent must be valid and belong to this device.
  const auto who = caller(request, *deviceID, false);
  if (who.refusal) return *who.refusal;
  // Without a token (a sign-out delivered late) the device itself is signed out.
  revokeTokens([&](const Token& token) { return token.deviceID == *deviceID; });
  // Just this device is released; the account stays signed in elsewhere. A device id not seen
  // before gets a record here.
  Device& device = touchDevice(*deviceID);
  device.userID.reset();
  return ok({});
}

ScriptedReply DevBackend::changePassword(const RecordedRequest& request) {
  const auto body = request.jsonObject();
  const auto deviceID = stringField(body, "device_id");
  const auto newPassword = stringField(body, "new_password");
  // Must be sent as a real boolean. A missing field is refused and not read as false, since the
  // answer decides which sessions end.
  const auto signOutCurrent = body.value("sign_out_current_device");
  if (!deviceID || !newPassword || !signOutCurrent.isBool()) return failure(400, "invalid_request");
  const auto who = caller(request, *deviceID, true);
  if (who.refusal) return *who.refusal;
  if (newPassword->size() < kMinPasswordLength) return failure(400, "weak_password");
  // With required set, caller() returns either a refusal or an account, so past the refusal check
  // both dereferences have a value: first the optional, then the pointer in it.
  Account& account = **who.account;
  setPassword(account, *newPassword);
  const bool everywhere = signOutCurrent.toBool();
  // Ends the account's sessions on the other devices, and on this one if asked. The devices stay
  // bound, so they go on counting towards the device limit and signing in again on them skips that
  // check.
  revokeTokens([&](const Token& token) {
    return token.userID == account.userID && (everywhere || token.deviceID != *deviceID);
  });
  return ok({});
}

ScriptedReply DevBackend::deleteAccount(const RecordedRequest& request) {
  const auto body = request.jsonObject();
  const auto deviceID = stringField(body, "device_id");
  const auto password = stringField(body, "password");
  if (!deviceID || !password) return failure(400, "invalid_request");
  const auto who = caller(request, *deviceID, true);
  if (who.refusal) return *who.refusal;
  // Copied, since the account that holds the id is removed below while the id is still needed to
  // find tokens and devices.
  const QString userID = (*who.account)->userID;
  // The valid token is not enough for deletion; the password is asked for again. The answer is 403
  // and not 401 because the session itself is still good.
  if (!passwordMatches(**who.account, *password)) return failure(403, "invalid_password");
  revokeTokens([&](const Token& token) { return token.userID == userID; });
  for (auto& device : devices_) {
    if (device.userID == userID) device.userID.reset();
  }
  // The id stays in the inviter's list of invitees. referralOverview then shows that slot as
  // deleted, and it still counts towards the invitee limit.
  accounts_.remove(userID);
  return ok({});
}

ScriptedReply DevBackend::listDevices(const RecordedRequest& request) {
  const auto deviceID = stringField(request.jsonObject(), "device_id");
  if (!deviceID) return failure(400, "invalid_request");
  const auto who = caller(request, *deviceID, true);
  if (who.refusal) return *who.refusal;
  // Marks the calling device as seen now, so it lists itself as online. It must precede the loop,
  // which collects pointers into devices_ that adding a device could invalidate.
  touchDevice(*deviceID);
  QList<const Device*> bound;
  for (const auto& device : devices_) {
    if (device.userID == (*who.account)->userID) bound.append(&device);
  }
  // Oldest binding first; the device id settles equal times so the order does not vary between
  // requests.
  std::sort(bound.begin(), bound.end(), [](const Device* a, const Device* b) {
    return std::tie(a->boundAt, a->deviceID) < std::tie(b->boundAt, b->deviceID);
  });
  QJsonArray list;
  for (const auto* device : bound) {
    // Two different states: "status" says the device is bound to the account, "device_status" is
    // the device's own, which vpnConfig requires to be active.
    QJsonObject entry{{"device_id", device->deviceID},
                      {"current", device->deviceID == *deviceID},
                      {"online", device->lastSeenAt.secsTo(clock_.now()) <= kOnlineWindowSeconds},
                      {"status", "bound"},
                      {"bound_at", isoText(device->boundAt)},
                      {"last_seen_at", isoText(device->lastSeenAt)},
                      {"device_status", device->status}};
    if (!device->platform.isEmpty()) entry.insert("platform", device->platform);
    if (!device->appVersion.isEmpty()) entry.insert("app_version", device->appVersion);
    if (!device->osVersion.isEmpty()) entry.insert("os_version", device->osVersion);
    list.append(entry);
  }
  return ok(QJsonObject{{"devices", list}});
}

ScriptedReply DevBackend::unbindDevice(const RecordedRequest& request) {
  const auto body = request.jsonObject();
  const auto deviceID = stringField(body, "device_id");
  const auto target = stringField(body, "target_device_id");
  if (!deviceID || !target) return failure(400, "invalid_request");
  const auto who = caller(request, *deviceID, true);
  if (who.refusal) return *who.refusal;
  const auto device = devices_.find(*target);
  // A device bound to another account, or to none, gets the same answer as one that does not
  // exist, so the reply reveals nothing about it.
  if (device == devices_.end() || device->userID != (*who.account)->userID) {
    return failure(404, "device_not_found");
  }
  device->userID.reset();
  // The target may be the calling device itself; then its own session ends with this request.
  revokeTokens([&](const Token& token) { return token.deviceID == *target; });
  return ok({});
}

// Referral --------------------------------------------------------------------------------------

ScriptedReply DevBackend::referralMe(const RecordedRequest& request) {
  const auto deviceID = stringField(request.jsonObject(), "device_id");
  if (!deviceID) return failure(400, "invalid_request");
  const auto who = caller(request, *deviceID, true);
  if (who.refusal) return *who.refusal;
  return ok(referralOverview(**who.account));
}

// Links the account to the owner of a code and rewards that owner. Every refusal comes before the
// first write, so a failed attempt changes neither account.
ScriptedReply DevBackend::bindReferral(const RecordedRequest& request) {
  const auto body = request.jsonObject();
  const auto deviceID = stringField(body, "device_id");
  const auto rawCode = stringField(body, "code");
  if (!deviceID || !rawCode) return failure(400, "invalid_request");
  const auto who = caller(request, *deviceID, true);
  if (who.refusal) return *who.refusal;
  Account& account = **who.account;
  // Codes are stored in upper case, so " hrbr7k2q " is accepted as HRBR7K2Q.
  const QString code = rawCode->trimmed().toUpper();
  // An account binds one code and no handler clears it, so the choice is final.
  if (account.boundReferralCode) return failure(409, "referral_already_bound");
  if (code == account.referralCode) return failure(400, "cannot_bind_own_code");
  Account* inviter = nullptr;
  for (auto& candidate : accounts_) {
    if (candidate.referralCode == code) inviter = &candidate;
  }
  if (!inviter) return failure(404, "referral_code_not_found");
  // Slots of deleted invitees count too, because their ids remain in the list.
  if (inviter->inviteeUserIDs.size() >= kMaxInvitees) return failure(409, "referral_limit_reached");
  account.boundReferralCode = code;
  account.boundReferralAt = clock_.now();
  inviter->inviteeUserIDs.append(account.userID);
  // Put at the front because referralHistory pages through the array in stored order and the
  // newest reward comes first.
  inviter->rewardHistory.prepend(QJsonObject{{"reward_id", newID("rwd")},
                                             {"reward_type", "inviter_reward"},
                                             {"invitee_display_name", account.username},
                                             {"reward_days", kInviterRewardDays},
                                             {"status", "granted"},
                                             {"granted_at", now()}});
  return ok(referralOverview(account));
}

// Pages through the caller's rewards. The cursor is the offset of the next item as decimal text,
// which the client sends back unchanged.
ScriptedReply DevBackend::referralHistory(const RecordedRequest& request) {
  const auto body = request.jsonObject();
  const auto deviceID = stringField(body, "device_id");
  if (!deviceID) return failure(400, "invalid_request");
  const auto who = caller(request, *deviceID, true);
  if (who.refusal) return *who.refusal;
  // An absent or non-integer limit becomes 20, 0 becomes 1 and 500 becomes 100; an odd limit is
  // corrected, whereas a malformed cursor is refused.
  const qint64 limit =
      std::clamp<qint64>(body.value("limit").toInteger(kDefaultHistoryPage), 1, kMaxHistoryPage);
  qint64 offset = 0;
  if (const auto cursor = stringField(body, "cursor")) {
    bool valid = false;
    offset = cursor->toLongLong(&valid);
    if (!valid || offset < 0) return failure(400, "invalid_cursor");
  }
  const QJsonArray& history = (*who.account)->rewardHistory;
  QJsonArray items;
  // An offset beyond the end gives an empty page, not an error. The seeded demo history has 21
  // rewards: a default first page returns 20 with the cursor "20", the second returns one and no
  // cursor.
  for (qint64 i = offset; i < history.size() && i < offset + limit; ++i) items.append(history[i]);
  QJsonObject answer{{"items", items}};
  if (offset + limit < history.size())
    answer.insert("next_cursor", QString::number(offset + limit));
  return ok(answer);
}

// Support ---------------------------------------------------------------------------------------

ScriptedReply DevBackend::supportTicket(const RecordedRequest& request) {
  const auto body = request.jsonObject();
  const auto deviceID = stringField(body, "device_id");
  const auto category = stringField(body, "category");
  const auto email = stringField(body, "email");
  const auto message = stringField(body, "message");
  // The last two fields are tested for presence alone. No token is asked for, so a user who is not
  // signed in can write as well.
  if (!deviceID || !category || !email || !message || !stringField(body, "app_version") ||
      !stringField(body, "platform")) {
    return failure(400, "invalid_request");
  }
  if (*category != "bug" && *category != "support") return failure(400, "invalid_category");
  if (!email->contains('@')) return failure(400, "invalid_email");
  if (message->trimmed().isEmpty()) return failure(400, "empty_message");
  // Keeps the complete body, including fields not examined above. The id and the time are inserted
  // afterwards and so replace fields of the same name sent by the client.
  QJsonObject ticket = body;
  const QString ticketID = newID("tkt");
  ticket.insert("ticket_id", ticketID);
  ticket.insert("received_at", now());
  tickets_.append(ticket);
  return ok(QJsonObject{{"ticket_id", ticketID}});
}

// Helpers ---------------------------------------------------------------------------------------

DevBackend::Caller DevBackend::caller(const RecordedRequest& request, const QString& deviceID,
                                      bool required) {
  // Three outcomes: an account, a refusal, or neither when no token was sent and none is required.
  // Callers test the refusal first and only then look at the account.
  const QString authorization = request.header("authorization");
  if (authorization.isEmpty()) {
    if (required) return {std::nullopt, failure(401, "not_signed_in")};
    return {};
  }
  if (!authorization.startsWith("Bearer ")) return {std::nullopt, failure(401, "invalid_token")};
  // Drops the seven characters of "Bearer ", leaving the token that issueTokens used as the key.
  const auto token = accessTokens_.find(authorization.mid(7));
  // A token is no longer accepted at the exact moment of its expiry. Unknown and expired tokens
  // get the same code.
  if (token == accessTokens_.end() || token->expiresAt <= clock_.now()) {
    return {std::nullopt, failure(401, "invalid_token")};
  }
  // A token works only together with the device id it was issued for, so a request cannot name
  // another device as its own.
  if (token->deviceID != deviceID) return {std::nullopt, failure(401, "device_user_mismatch")};
  const auto account = accounts_.find(token->userID);
  if (account == accounts_.end()) return {std::nullopt, failure(401, "session_revoked")};
  // The pointer leads into accounts_, so it must not be used after the account is removed, as
  // deleteAccount has to observe.
  return {&*account, std::nullopt};
}

// Finds or creates the device and records it as seen now. The reference leads into devices_;
// finish with it before anything adds or removes a device.
DevBackend::Device& DevBackend::touchDevice(const QString& deviceID) {
  auto device = devices_.find(deviceID);
  if (device == devices_.end()) {
    Device created;
    created.deviceID = deviceID;
    device = devices_.insert(deviceID, created);
  }
  device->lastSeenAt = clock_.now();
  return *device;
}

// Exact, case-sensitive comparison over all accounts. Callers pass names already in lower case,
// and the pointer is valid while accounts_ keeps that entry.
DevBackend::Account* DevBackend::accountByUsername(const QString& username) {
  for (auto& account : accounts_) {
    if (account.username == username) return &account;
  }
  return nullptr;
}

// Describes the device, the account if there is one, and the plan in force. bootstrap, signUp and
// signIn share it so the client reads one shape; the latter two add tokens.
QJsonObject DevBackend::bootstrapAnswer(const Device& device, const Account* account) const {
  QJsonObject answer{
      {"device", QJsonObject{{"device_id", device.deviceID},
                             {"status", device.status},
                             {"free_limit_mb", device.freeLimitMB},
                             {"free_used_mb", device.freeUsedMB},
                             {"free_remaining_mb",
                              std::max<qint64>(0, device.freeLimitMB - device.freeUsedMB)},
                             {"suspicious", false}}}};
  const bool pro =
      account && account->subscriptionEndsAt && *account->subscriptionEndsAt > clock_.now();
  if (account) {
    answer.insert("account", QJsonObject{{"user_id", account->userID},
                                         {"username", account->username},
                                         {"status", account->status}});
  }
  // The name and limits are those of pro_month, the plan seeded for the demo account, which is the
  // one account here given a subscription. After it ends the answer turns to the free plan and
  // leaves out "subscription".
  if (pro) {
    answer.insert("plan", QJsonObject{{"code", account->planCode},
                                      {"name", "Pro Monthly"},
                                      {"tier", "pro"},
                                      {"device_limit", kProDeviceLimit},
                                      {"concurrent_limit", 2}});
    answer.insert("subscription", QJsonObject{{"id", "sub-" + account->userID},
                                              {"status", "active"},
                                              {"starts_at", isoText(account->subscriptionStartsAt)},
                                              {"ends_at", isoText(*account->subscriptionEndsAt)},
                                              {"traffic_used_mb", account->trafficUsedMB}});
  } else {
    answer.insert("plan", QJsonObject{{"code", "free"},
                                      {"name", "Free"},
                                      {"tier", "free"},
                                      {"traffic_limit_mb", kFreeQuotaMB},
                                      {"device_limit", kFreeDeviceLimit},
                                      {"concurrent_limit", 1}});
  }
  return answer;
}

// Adds a new pair without touching older ones; callers that want earlier sessions to end revoke
// them first.
QJsonObject DevBackend::issueTokens(const QString& userID, const QString& deviceID) {
  const QString access = randomToken(32);
  const QString refresh = randomToken(32);
  accessTokens_.insert(
      access, Token{userID, deviceID, clock_.now().addSecs(options_.accessTokenLifetimeSeconds)});
  // No expiry is stored, because refresh() decides by the used flag and not by time.
  refreshTokens_.insert(refresh, Token{userID, deviceID, {}});
  return QJsonObject{{"access_token", access},
                     {"refresh_token", refresh},
                     {"expires_in", options_.accessTokenLifetimeSeconds},
                     {"token_type", "bearer"}};
}

QJsonObject DevBackend::referralOverview(const Account& account) const {
  QJsonArray invitees;
  // Slots are numbered from 1 in the order the friends joined, so the order of inviteeUserIDs is
  // visible to the user.
  int slot = 1;
  for (const auto& inviteeID : account.inviteeUserIDs) {
    const auto invitee = accounts_.constFind(inviteeID);
    // For a deleted friend the binding date went with the account, so the current time stands in
    // and the name is left out. The slot itself remains listed.
    QJsonObject entry{
        {"slot_number", slot++},
        {"status", invitee == accounts_.cend() ? "deleted" : "active"},
        {"bound_at", invitee == accounts_.cend() ? now() : isoText(invitee->boundReferralAt)}};
    if (invitee != accounts_.cend()) entry.insert("display_name", invitee->username);
    invitees.append(entry);
  }
  // Every reward counts towards the account's total; the inviter figure only what invited
  // friends earned it. A reversed reward counts nowhere.
  qint64 rewardDays = 0;
  // With the seeded demo data this comes to 41 days: six monthly rewards of 3, eleven weekly of 1,
  // one quarterly of 9 and a first month of 3. The total adds the 5 bonus days and reaches 46; the
  // refunded yearly reward is in neither.
  qint64 inviterDays = 0;
  std::optional<qint64> firstPaymentBonusDays;
  for (const auto& item : account.rewardHistory) {
    const auto reward = item.toObject();
    if (reward.value("status").toString() == "reversed") continue;
    const qint64 days = reward.value("reward_days").toInteger();
    rewardDays += days;
    const QString type = reward.value("reward_type").toString();
    if (type == "inviter_reward") inviterDays += days;
    if (type == "invitee_first_payment_bonus") firstPaymentBonusDays = days;
  }
  QJsonObject overview{
      {"account", QJsonObject{{"username", account.username}}},
      {"referral_code", account.referralCode},
      {"inviter_summary", QJsonObject{{"invited_count", invitees.size()},
                                      {"max_invitees", kMaxInvitees},
                                      {"remaining_slots", kMaxInvitees - invitees.size()},
                                      {"reward_days_total", inviterDays},
                                      {"invitees", invitees}}},
      {"reward_days_total", rewardDays}};
  if (account.boundReferralCode) {
    QString inviterName;
    // Looks the inviter up by code. If that account has been deleted the name stays empty and
    // display_name is omitted, while the binding itself is still reported.
    for (const auto& candidate : accounts_) {
      if (candidate.referralCode == *account.boundReferralCode) inviterName = candidate.username;
    }
    QJsonObject bound{{"type", "user"},
                      {"code", *account.boundReferralCode},
                      {"status", "active"},
                      {"bound_at", isoText(account.boundReferralAt)},
                      {"first_payment_bonus_eligible", !account.subscriptionEndsAt}};
    if (!inviterName.isEmpty()) bound.insert("display_name", inviterName);
    if (firstPaymentBonusDays) bound.insert("first_payment_bonus_days", *firstPaymentBonusDays);
    overview.insert("bound_referral", bound);
  }
  return overview;
}

// Removes matching entries from both token maps, so a session loses its access and refresh tokens
// together. The condition must not refer to data inside an entry that it causes to be erased.
void DevBackend::revokeTokens(const std::function<bool(const Token&)>& matches) {
  for (auto* tokens : {&accessTokens_, &refreshTokens_}) {
    for (auto it = tokens->begin(); it != tokens->end();) {
      // erase() returns the following entry; advancing the erased iterator instead would be
      // invalid.
      it = matches(*it) ? tokens->erase(it) : std::next(it);
    }
  }
}

// Builds the demo account, the friend who invited it and four friends it invited, with dates
// counted back from now so the data always looks recent. Accounts are assembled as locals and
// stored when complete, because the map keeps copies.
void DevBackend::seedDemoAccount() {
  const QDateTime now = clock_.now();
  const auto seeded = [this](const char* username, QString referralCode) {
    Account account;
    account.userID = newID("usr");
    account.username = QString::fromLatin1(username);
    // A random password that is not kept anywhere, so nobody can sign in to the friends' accounts.
    // For the demo account it is replaced below by the known one.
    setPassword(account, randomToken(12));
    account.referralCode = std::move(referralCode);
    return account;
  };
  const auto reward = [this](const char* type, const QString& invitee, qint64 planDays, qint64 days,
                             const QDateTime& grantedAt) {
    QJsonObject item{{"reward_id", newID("rwd")},    {"reward_type", type},
                     {"source_plan_days", planDays}, {"reward_days", days},
                     {"status", "granted"},          {"granted_at", isoText(grantedAt)}};
    // Omitted for the demo account's own first-purchase bonus, which no invited friend earned.
    if (!invitee.isEmpty()) item.insert("invitee_display_name", invitee);
    return item;
  };

  Account demo = seeded(kDemoUsername, QStringLiteral("CORVDEMO"));
  setPassword(demo, QString::fromLatin1(kDemoPassword));
  demo.planCode = QStringLiteral("pro_month");
  demo.subscriptionStartsAt = now.addDays(-3);
  // Ends in 30 - 3 = 27 days plus five hours. The extra hours keep the count of whole days left at
  // 27 while a run goes on, instead of dropping to 26 at once.
  demo.subscriptionEndsAt = now.addDays(kDemoSubscriptionDays - 3).addSecs(5 * 3600);
  demo.trafficUsedMB = 2048;

  // The demo account joined with a friend's code; its first (monthly) purchase earned it the
  // first-purchase bonus and the friend a share of it.
  Account inviter = seeded("harborfox", QStringLiteral("HRBR7K2Q"));
  demo.boundReferralCode = inviter.referralCode;
  demo.boundReferralAt = now.addDays(-152);
  inviter.inviteeUserIDs.append(demo.userID);
  // Two days after the code was bound; the seeded friends likewise make their purchases after they
  // joined.
  const QDateTime firstPurchase = now.addDays(-150);
  inviter.rewardHistory.append(
      reward("inviter_reward", demo.username, 30, inviterRewardDays(30), firstPurchase));

  // The friends the demo account invited and what their purchases earned it: monthly and weekly
  // renewals, a yearly plan refunded and replaced by a quarterly one, a first month.
  struct Friend {
    const char* username;
    int boundDaysAgo;
  };
  // The order fixes both the slot numbers in the overview and the friendIndex values used by the
  // purchases below.
  const Friend friends[] = {{"lenamoss", 172}, {"kenji88", 75}, {"tobiasr", 14}, {"anaclara", 6}};
  struct Purchase {
    int friendIndex;
    qint64 planDays;
    int daysAgo;
    int refundedDaysAgo = -1;  // -1: kept
  };
  QList<Purchase> purchases;
  // Bought 170, 140, 110, 80, 50 and 20 days ago: six rewards of (30 + 9) / 10 = 3 days. Stopping
  // above 0 keeps purchases out of the future.
  for (int daysAgo = 170; daysAgo > 0; daysAgo -= 30) purchases.append({0, 30, daysAgo});
  // Eleven weekly purchases, from 72 down to 2 days ago, each worth (7 + 9) / 10 = 1 day.
  for (int daysAgo = 72; daysAgo > 0; daysAgo -= 7) purchases.append({1, 7, daysAgo});
  // Bought 12 days ago and refunded 10 days ago. The reward of (365 + 9) / 10 = 37 days stays in
  // the history as reversed but is left out of the totals.
  purchases.append({2, 365, 12, 10});
  purchases.append({2, 90, 9});
  purchases.append({3, 30, 5});

  QStringList friendNames;
  for (const Friend& invited : friends) {
    Account account = seeded(invited.username, randomReferralCode());
    account.boundReferralCode = demo.referralCode;
    account.boundReferralAt = now.addDays(-invited.boundDaysAgo);
    demo.inviteeUserIDs.append(account.userID);
    // Filled in step with friends, so friendNames[i] belongs to friends[i].
    friendNames.append(account.username);
    accounts_.insert(account.userID, account);
  }
  // The history lists the newest reward first.
  QList<std::pair<QDateTime, QJsonObject>> history{
      {firstPurchase, reward("invitee_first_payment_bonus", QString(), 30,
                             kDemoFirstPurchaseBonusDays, firstPurchase)}};
  for (const Purchase& purchase : purchases) {
    const QDateTime grantedAt = now.addDays(-purchase.daysAgo);
    QJsonObject item = reward("inviter_reward", friendNames[purchase.friendIndex],
                              purchase.planDays, inviterRewardDays(purchase.planDays), grantedAt);
    if (purchase.refundedDaysAgo >= 0) {
      item.insert("status", "reversed");
      item.insert("reversed_at", isoText(now.addDays(-purchase.refundedDaysAgo)));
      item.insert("reverse_reason", "refunded");
    }
    history.append({grantedAt, item});
  }
  // The purchases are listed friend by friend, so they must be merged by date. The sort is stable
  // so that rewards of the same time keep the order in which they were added.
  std::stable_sort(history.begin(), history.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [grantedAt, item] : history) demo.rewardHistory.append(item);
  // Stored last, after the invitee lists and the history are complete; a change to the locals
  // after this point would be lost.
  accounts_.insert(inviter.userID, inviter);
  accounts_.insert(demo.userID, demo);
}

// One counter serves all prefixes, so numbers are unique across accounts, rewards and tickets,
// e.g. usr-000007 followed by rwd-000008. Six digits are a minimum width; larger numbers simply
// grow longer.
QString DevBackend::newID(const char* prefix) {
  return QStringLiteral("%1-%2").arg(QLatin1String(prefix)).arg(nextID_++, 6, 10, QChar('0'));
}

QString DevBackend::now() const { return isoText(clock_.now()); }

// The salt goes in front of the password's UTF-8 bytes. setPassword and passwordMatches both go
// through here, so a change of the scheme applies to storing and checking alike.
QByteArray DevBackend::hashPassword(const QByteArray& salt, const QString& password) {
  return QCryptographicHash::hash(salt + password.toUtf8(), QCryptographicHash::Sha256);
}

// Draws a new salt each time, so setting the same password again gives a different hash. Salt and
// hash must be replaced together, or the password would no longer match.
void DevBackend::setPassword(Account& account, const QString& password) {
  account.passwordSalt = randomToken(16).toLatin1();
  account.passwordHash = hashPassword(account.passwordSalt, password);
}

bool DevBackend::passwordMatches(const Account& account, const QString& password) {
  return hashPassword(account.passwordSalt, password) == account.passwordHash;
}

}  // namespace corvane::dev
