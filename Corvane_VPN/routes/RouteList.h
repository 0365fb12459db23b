#pragma once

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <optional>

#include "routes/VPNRoute.h"
#include "session/AppConfigTypes.h"

namespace corvane {
class AppSession;
}

// Turning the backend's nodes configuration into routes.
namespace corvane::RouteList {

// The route list of a nodes configuration: node routes in node order, then a placeholder for
// every location visible in a tier without a node of that tier. Empty without a configuration.
// A node whose port lies outside 0...65535 cannot be connected to and is left out; the others
// keep the selector tags of their positions.
QList<VPNRoute> availableRoutes(const std::optional<NodesConfigResponse>& config);

// Reloads the nodes through `session` and gives the route list of the nodes it holds afterwards
// (the earlier ones when the reload failed); never fails. Empty once the session is gone.
QCoro::Task<QList<VPNRoute>> refreshedRoutes(QPointer<AppSession> session);

// The route of one node at its zero-based position; none when the port is out of range.
std::optional<VPNRoute> nodeRoute(const AppNode& node, qsizetype index);

// The stand-in for a location visible in `tier` without a node of that tier.
VPNRoute placeholderRoute(const AppLocation& location, const QString& tier);

// The name of a node without location name and city.
QString fallbackDisplayName(const AppNode& node);

}  // namespace corvane::RouteList
