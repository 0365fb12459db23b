/*
 * Builds VPNRoute values from short specs, so that a test names only the fields it depends on.
 * makeRoutes() keeps the given order, and idsOf() reduces a list to its ids for comparison.
 */
#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "routes/VPNRoute.h"

namespace corvane::test {

// A compact description of a route for store tests.
struct R {
  qint64 id = 0;
  std::optional<qint64> latency = std::nullopt;
  bool tested = false;
  const char* tier = "free";
  bool node = true;
  const char* group = nullptr;  // routeGroupKey
  const char* country = "DE";
  const char* node_id = nullptr;  // default: "node-<id>"
};

inline VPNRoute makeRoute(const R& spec) {
  VPNRoute r;
  r.id = spec.id;
  r.displayName = QStringLiteral("Route %1").arg(spec.id);
  r.city = QStringLiteral("City %1").arg(spec.id);
  r.countryCode = QLatin1String(spec.country);
  r.countryName = QStringLiteral("Country ") + QLatin1String(spec.country);
  r.flag = flagEmoji(r.countryCode);
  r.protocolName = QStringLiteral("VLESS");
  r.selectorTag = QStringLiteral("remote-%1").arg(spec.id);
  // Without a node the host, port and node id are left unset and the selector tag marks a
  // placeholder, which the store does not treat as eligible.
  if (spec.node) {
    r.host = QStringLiteral("h%1.example.net").arg(spec.id);
    r.port = 443;
    r.nodeID =
        spec.node_id ? QString::fromLatin1(spec.node_id) : QStringLiteral("node-%1").arg(spec.id);
  } else {
    r.selectorTag = QStringLiteral("location-placeholder");
  }
  r.tier = QLatin1String(spec.tier);
  r.latencyMs = spec.latency;
  // A latency implies a finished test, so tested is needed only for a test that gave no value, as
  // in {.id = 5, .tested = true}.
  r.didTestLatency = spec.tested || spec.latency.has_value();
  if (spec.group) r.routeGroupKey = QLatin1String(spec.group);
  return r;
}

inline QList<VPNRoute> makeRoutes(std::initializer_list<R> specs) {
  QList<VPNRoute> routes;
  for (const R& spec : specs) routes.append(makeRoute(spec));
  return routes;
}

inline QList<qint64> idsOf(const QList<VPNRoute>& routes) {
  QList<qint64> ids;
  for (const VPNRoute& r : routes) ids.append(r.id);
  return ids;
}

}  // namespace corvane::test
