/*
 * Ranks routes and groups them by group key or country, without holding any state. displayLatency
 * supplies the value that both bestRoute and the order within a country section use, while
 * minimumLatency looks at measured values alone to order the countries. countrySections ties these
 * together: it groups by country, sorts the codes, then sorts the routes of each country. Equal
 * latencies between routes are decided by the smaller id.
 */
#include "routes/RouteOrdering.h"

#include <algorithm>
#include <limits>

namespace corvane::RouteOrdering {

namespace {

constexpr qint64 kLargest = std::numeric_limits<qint64>::max();

// True when `candidate` ranks strictly before `current`.
bool ranksBefore(const VPNRoute& candidate, const VPNRoute& current) {
  // Having a node outweighs latency: a route with a node at 300 ms ranks before one without at 10
  // ms. A route never ranks before itself, so bestRoute can start from the first route and meet it
  // again in its loop.
  if (candidate.hasNode() != current.hasNode()) return candidate.hasNode();
  const qint64 candidateLatency = displayLatency(candidate);
  const qint64 currentLatency = displayLatency(current);
  if (candidateLatency != currentLatency) return candidateLatency < currentLatency;
  return candidate.id < current.id;
}

}  // namespace

qint64 displayLatency(const VPNRoute& route) {
  if (route.latencyMs) return *route.latencyMs;
  if (route.didTestLatency) return route.stableScore();
  return kLargest;
}

bool displayLatencyLess(const VPNRoute& a, const VPNRoute& b) {
  const qint64 left = displayLatency(a);
  const qint64 right = displayLatency(b);
  if (left != right) return left < right;
  return a.id < b.id;
}

bool measuredLatencyLess(const VPNRoute& a, const VPNRoute& b) {
  const qint64 left = a.latencyMs.value_or(kLargest);
  const qint64 right = b.latencyMs.value_or(kLargest);
  if (left != right) return left < right;
  return a.id < b.id;
}

std::optional<VPNRoute> bestRoute(const QList<VPNRoute>& routes) {
  if (routes.isEmpty()) return std::nullopt;
  const VPNRoute* best = &routes.first();
  for (const VPNRoute& route : routes) {
    if (ranksBefore(route, *best)) best = &route;
  }
  return *best;
}

QHash<QString, QList<VPNRoute>> groupRoutes(const QList<VPNRoute>& routes) {
  QHash<QString, QList<VPNRoute>> groups;
  // The index operator creates an empty list for a key seen for the first time and the append
  // fills it at once, so no group is ever empty.
  for (const VPNRoute& route : routes) groups[route.effectiveGroupKey()].append(route);
  return groups;
}

QList<VPNRoute> groupRepresentatives(const QList<VPNRoute>& routes) {
  const QHash<QString, QList<VPNRoute>> groups = groupRoutes(routes);
  QList<VPNRoute> representatives;
  representatives.reserve(groups.size());
  for (const QList<VPNRoute>& group : groups) {
    if (auto best = bestRoute(group)) representatives.append(std::move(*best));
  }
  return representatives;
}

QHash<QString, QList<VPNRoute>> groupRoutesByCountry(const QList<VPNRoute>& routes) {
  QHash<QString, QList<VPNRoute>> byCountry;
  for (const VPNRoute& route : routes) byCountry[route.countryCode.toUpper()].append(route);
  return byCountry;
}

qint64 minimumLatency(const QList<VPNRoute>& routes) {
  qint64 minimum = kLargest;
  for (const VPNRoute& route : routes)
    minimum = std::min(minimum, route.latencyMs.value_or(kLargest));
  return minimum;
}

void sortCountryCodes(QStringList& codes, const QHash<QString, QList<VPNRoute>>& byCountry) {
  QHash<QString, qint64> minima;
  // The minima are computed once per code, because the comparison below runs many times and would
  // otherwise scan a country's routes on each call.
  for (const QString& code : codes) minima.insert(code, minimumLatency(byCountry.value(code)));
  std::stable_sort(codes.begin(), codes.end(), [&minima](const QString& a, const QString& b) {
    const qint64 left = minima.value(a);
    const qint64 right = minima.value(b);
    if (left != right) return left < right;
    // Code-point order: QString compares UTF-16 units, which orders surrogate pairs wrongly.
    return a.toUcs4() < b.toUcs4();
  });
}

QList<RouteDisplaySection> countrySections(const QList<VPNRoute>& routes) {
  const QHash<QString, QList<VPNRoute>> byCountry = groupRoutesByCountry(routes);
  // Hash keys come in no fixed order, so the sort that follows is what makes the section order
  // repeatable.
  QStringList codes = byCountry.keys();
  sortCountryCodes(codes, byCountry);
  QList<RouteDisplaySection> sections;
  sections.reserve(codes.size());
  for (const QString& code : codes) {
    RouteDisplaySection section;
    section.id = QStringLiteral("country-") + code;
    section.routes = byCountry.value(code);
    std::stable_sort(section.routes.begin(), section.routes.end(), displayLatencyLess);
    // Must follow the sort, since the title is taken from the first-ranked route. That route
    // exists because a code appears only when a route carries it.
    section.title = section.routes.first().countryName.value_or(code);
    sections.append(std::move(section));
  }
  return sections;
}

QList<VPNRoute> routesInSectionOrder(const QList<VPNRoute>& routes) {
  QList<VPNRoute> ordered;
  ordered.reserve(routes.size());
  for (const RouteDisplaySection& section : countrySections(routes)) ordered.append(section.routes);
  return ordered;
}

}  // namespace corvane::RouteOrdering
