#pragma once

#include "app/TunnelFlows.h"

namespace corvane {

class MacSystemExtensionInstaller;

// The application's tunnel steps. The extension is made ready through the installer; a
// controller without its provider connection yet keeps no saved profile, and a connection
// attempt ends as a failure that says so.
class ControllerTunnelFlows final : public TunnelFlows {
 public:
  explicit ControllerTunnelFlows(MacSystemExtensionInstaller* installer);
  Q_DISABLE_COPY_MOVE(ControllerTunnelFlows)

  QCoro::Task<std::optional<SavedProfileSelection>> loadSavedProfileState(
      VPNController& vpn) override;
  QCoro::Task<bool> activateSystemExtension(VPNController& vpn) override;
  QCoro::Task<void> connect(VPNController& vpn, VPNRoute route, RouteSelectionMode mode,
                            RouteStore& routeStore, AppSession& session) override;
  QCoro::Task<void> disconnect(VPNController& vpn) override;

 private:
  MacSystemExtensionInstaller* installer_;
};

}  // namespace corvane
