/*
 * Puts the controller behind the TunnelFlows interface, so code that calls the steps through it
 * can be given another implementation. The class keeps no state: the objects it works on arrive
 * with each call.
 */
#pragma once

#include "app/TunnelFlows.h"

namespace corvane {

// The application's tunnel steps: the controller's own operations.
class ControllerTunnelFlows final : public TunnelFlows {
 public:
  ControllerTunnelFlows() = default;
  Q_DISABLE_COPY_MOVE(ControllerTunnelFlows)

  QCoro::Task<std::optional<SavedProfileSelection>> loadSavedProfileState(
      VPNController& vpn) override;
  QCoro::Task<bool> activateSystemExtension(VPNController& vpn) override;
  QCoro::Task<void> connect(VPNController& vpn, VPNRoute route, RouteSelectionMode mode,
                            RouteStore& routeStore, AppSession& session) override;
  QCoro::Task<void> disconnect(VPNController& vpn) override;
};

}  // namespace corvane
