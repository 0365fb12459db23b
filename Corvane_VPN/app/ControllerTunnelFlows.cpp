/*
 * Carries out the tunnel steps by forwarding each one to the controller it is given. The
 * controller's task is returned rather than awaited, so no extra coroutine sits between the caller
 * and the operation.
 */
#include "app/ControllerTunnelFlows.h"

namespace corvane {

QCoro::Task<std::optional<SavedProfileSelection>> ControllerTunnelFlows::loadSavedProfileState(
    VPNController& vpn) {
  return vpn.loadSavedProfileState();
}

QCoro::Task<bool> ControllerTunnelFlows::activateSystemExtension(VPNController& vpn) {
  return vpn.activateSystemExtension();
}

QCoro::Task<void> ControllerTunnelFlows::connect(VPNController& vpn, VPNRoute route,
                                                 RouteSelectionMode mode, RouteStore& routeStore,
                                                 AppSession& session) {
  // The route is this call's own copy, so moving it leaves the caller's route intact.
  return vpn.connect(std::move(route), mode, routeStore, session);
}

QCoro::Task<void> ControllerTunnelFlows::disconnect(VPNController& vpn) { return vpn.disconnect(); }

}  // namespace corvane
