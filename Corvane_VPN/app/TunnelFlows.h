#pragma once

#include <QCoroTask>
#include <optional>

#include "routes/RouteSelectionMode.h"
#include "routes/VPNRoute.h"
#include "tunnel/VPNController.h"

namespace corvane {

class AppSession;
class RouteStore;

// The route selection kept in the saved VPN profile; either part may be missing.
using SavedProfileSelection = VPNController::SavedSelection;

// The long-running tunnel steps the root state drives on its controller: loading the saved
// profile, activating the system extension, connecting and disconnecting. None of them fails:
// every outcome shows in the controller's published state. The application's are the
// controller's own; tests script them.
class TunnelFlows {
 public:
  virtual ~TunnelFlows() = default;

  // Starts following the saved profile's status; the selection it names, none without profile.
  virtual QCoro::Task<std::optional<SavedProfileSelection>> loadSavedProfileState(
      VPNController& vpn) = 0;
  // True when the extension is ready; otherwise the controller is back to disconnected with the
  // reason (if any) as its error message.
  virtual QCoro::Task<bool> activateSystemExtension(VPNController& vpn) = 0;
  // Runs the whole connection to `route` in `mode`.
  virtual QCoro::Task<void> connect(VPNController& vpn, VPNRoute route, RouteSelectionMode mode,
                                    RouteStore& routeStore, AppSession& session) = 0;
  // Stops the tunnel; the controller stays "disconnecting" until the provider reports.
  virtual QCoro::Task<void> disconnect(VPNController& vpn) = 0;
};

}  // namespace corvane
