/*
 * Builds the list of selectable routes from the server's node configuration. Each node with a
 * usable port becomes a route, and each visible location and tier that no such route serves gets a
 * placeholder instead. Group keys of the form tier:locationKey link the two steps, so the node
 * routes have to be built first. refreshedRoutes() refreshes the session's configuration before
 * building the list.
 */
#include "routes/RouteList.h"

#include <QSet>

#include "session/AppSession.h"

namespace corvane::RouteList {

namespace {

constexpr qint64 kLargestPort = 65535;
const QString kFreeTier = QStringLiteral("free");
const QString kProTier = QStringLiteral("pro");

bool isPresentAndNotEmpty(const std::optional<QString>& text) { return text && !text->isEmpty(); }

}  // namespace

// The first non-empty candidate wins, and the plain node name is the last resort. With only code
// "de" and city "Berlin" set, the result is "DE - Berlin".
QString fallbackDisplayName(const AppNode& node) {
  if (isPresentAndNotEmpty(node.displayNameFromAPI)) return *node.displayNameFromAPI;
  if (isPresentAndNotEmpty(node.displayRegion)) return *node.displayRegion;
  if (node.countryCode && isPresentAndNotEmpty(node.city)) {
    return node.countryCode->toUpper() + QStringLiteral(" - ") + *node.city;
  }
  return node.name;
}

std::optional<VPNRoute> nodeRoute(const AppNode& node, qsizetype index) {
  // This range check lets the later cast to quint16 keep the value unchanged; port 0 passes.
  if (node.port < 0 || node.port > kLargestPort) return std::nullopt;
  VPNRoute route;
  // Numbering follows the position in the full configuration, counting dropped nodes too: if the
  // first node is dropped, the second still gets "remote-2".
  route.id = stableRouteID(node.id, static_cast<qint64>(index) + 1);
  if (node.locationName) {
    route.displayName = *node.locationName;
  } else if (node.city) {
    route.displayName = *node.city;
  } else {
    route.displayName = fallbackDisplayName(node);
  }
  route.city = node.locationName.value_or(node.city.value_or(QString()));
  // A node with code "DE" but no country name shows "DE" as its name; one with neither gets "UN"
  // and "Unknown".
  route.countryCode = node.countryCode.value_or(QStringLiteral("UN"));
  route.countryName =
      node.countryName.value_or(node.countryCode.value_or(QStringLiteral("Unknown")));
  route.flag = flagEmoji(route.countryCode);
  route.protocolName = protocolDisplayName(node.protocolName);
  route.selectorTag = QStringLiteral("remote-") + QString::number(index + 1);
  route.host = node.host;
  route.port = static_cast<quint16>(node.port);
  route.nodeID = node.id;
  route.tier = node.tier;
  route.latencyMs = node.latencyMS;
  // A latency delivered with the node counts as tested, even when it is 0.
  route.didTestLatency = node.latencyMS.has_value();
  route.locationKey = node.locationKey;
  route.locationName = node.locationName;
  route.routeGroupKey = node.routeGroupKey;
  return route;
}

// Host, port and node ID keep their VPNRoute defaults, since no node stands behind this route. The
// selector tag is the same for all placeholders, so only the ID and group key tell them apart.
VPNRoute placeholderRoute(const AppLocation& location, const QString& tier) {
  VPNRoute route;
  route.id = placeholderRouteID(tier, location.locationKey);
  route.displayName = location.locationName;
  route.city = location.locationName;
  route.countryCode = location.countryCode;
  route.countryName = location.countryName;
  route.flag = flagEmoji(location.countryCode);
  route.protocolName = QStringLiteral("Remote");
  route.selectorTag = QStringLiteral("location-placeholder");
  route.tier = tier;
  route.locationKey = location.locationKey;
  route.locationName = location.locationName;
  route.routeGroupKey = tier + u':' + location.locationKey;
  return route;
}

QList<VPNRoute> availableRoutes(const std::optional<NodesConfigResponse>& config) {
  if (!config) return {};
  QList<VPNRoute> routes;
  routes.reserve(config->nodes.size());
  QSet<QString> servedGroups;
  for (qsizetype i = 0; i < config->nodes.size(); ++i) {
    if (auto route = nodeRoute(config->nodes[i], i)) {
      // The key is taken before the route is moved from. Dropped nodes add no key, so their
      // location can still get a placeholder.
      servedGroups.insert(route->effectiveGroupKey());
      routes.append(std::move(*route));
    }
  }
  if (!config->locations) return routes;
  for (const AppLocation& location : *config->locations) {
    for (const QString& tier : {kFreeTier, kProTier}) {
      const bool visible = tier == kFreeTier ? location.freeVisible : location.proVisible;
      // A location visible in both tiers but served only under "free:x" gets one placeholder, for
      // "pro:x".
      if (!visible || servedGroups.contains(tier + u':' + location.locationKey)) continue;
      routes.append(placeholderRoute(location, tier));
    }
  }
  return routes;
}

QCoro::Task<QList<VPNRoute>> refreshedRoutes(QPointer<AppSession> session) {
  if (!session) co_return {};
  co_await session->refreshNodesConfig();
  // The session may be destroyed during the refresh, so the pointer is tested again before its
  // configuration is read.
  if (!session) co_return {};
  co_return availableRoutes(session->nodesConfig());
}

}  // namespace corvane::RouteList
