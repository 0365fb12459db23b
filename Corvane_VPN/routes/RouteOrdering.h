#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "routes/RouteDisplaySection.h"
#include "routes/VPNRoute.h"

// How routes are grouped and ranked for display and for the automatic selection. Pure functions:
// the input list is never changed and every sort is stable.
namespace corvane::RouteOrdering {

// latencyMs; else the stable score when tested without a value; else the largest 64-bit value.
qint64 displayLatency(const VPNRoute& route);

// Ascending display latency, then ascending id.
bool displayLatencyLess(const VPNRoute& a, const VPNRoute& b);
// Ascending latencyMs (none counts as the largest value), then ascending id.
bool measuredLatencyLess(const VPNRoute& a, const VPNRoute& b);

// The first-ranked member: a route with a node before one without, then the lower display
// latency, then the smaller id; a later member wins only when strictly better.
std::optional<VPNRoute> bestRoute(const QList<VPNRoute>& routes);

// effectiveGroupKey -> that group's routes in input order.
QHash<QString, QList<VPNRoute>> groupRoutes(const QList<VPNRoute>& routes);
// The best route of each group, in no particular order.
QList<VPNRoute> groupRepresentatives(const QList<VPNRoute>& routes);

// Upper-cased countryCode -> the routes with that code, in input order.
QHash<QString, QList<VPNRoute>> groupRoutesByCountry(const QList<VPNRoute>& routes);
// The lowest latencyMs; the largest value when none has one (or the list is empty).
qint64 minimumLatency(const QList<VPNRoute>& routes);
// Lower minimum latency first; equal minima by the codes' code-point order.
void sortCountryCodes(QStringList& codes, const QHash<QString, QList<VPNRoute>>& byCountry);

QList<RouteDisplaySection> countrySections(const QList<VPNRoute>& routes);
// The routes of countrySections, concatenated: every route once.
QList<VPNRoute> routesInSectionOrder(const QList<VPNRoute>& routes);

}  // namespace corvane::RouteOrdering
