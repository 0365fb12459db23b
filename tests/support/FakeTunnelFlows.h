#pragma once

#include <QList>
#include <QStringList>
#include <functional>
#include <optional>

#include "app/TunnelFlows.h"
#include "tunnel/VPNController.h"

namespace corvane::test {

// Records the tunnel steps the root state asks for, in order ("load", "activate", "connect",
// "disconnect"), and plays the controller's side of each as scripted.
class FakeTunnelFlows final : public TunnelFlows {
 public:
  struct Connect {
    VPNRoute route;
    RouteSelectionMode mode;
  };

  std::optional<SavedProfileSelection> savedSelection;
  // What the saved profile's tunnel reports when it is loaded (a tunnel an earlier run left
  // running); none leaves the controller as it is.
  std::optional<TunnelSessionStatus> savedTunnelStatus;
  bool activationSucceeds = true;
  // The reason a failed activation leaves; none shows the controller's default text.
  std::optional<QString> activationFailure;
  // Runs when a connect is asked for, before it is recorded as done.
  std::function<void()> onConnect;

  QStringList calls;
  QList<Connect> connects;

  QCoro::Task<std::optional<SavedProfileSelection>> loadSavedProfileState(
      VPNController& vpn) override {
    calls.append(QStringLiteral("load"));
    if (savedTunnelStatus) vpn.applyStatus(*savedTunnelStatus);
    co_return savedSelection;
  }
  QCoro::Task<bool> activateSystemExtension(VPNController& vpn) override {
    calls.append(QStringLiteral("activate"));
    if (!activationSucceeds) vpn.showFailure(activationFailure);
    co_return activationSucceeds;
  }
  QCoro::Task<void> connect(VPNController& vpn, VPNRoute route, RouteSelectionMode mode,
                            RouteStore& routeStore, AppSession& session) override {
    calls.append(QStringLiteral("connect"));
    if (onConnect) onConnect();
    connects.append(Connect{route, mode});
    co_return;
  }
  QCoro::Task<void> disconnect(VPNController& vpn) override {
    calls.append(QStringLiteral("disconnect"));
    co_return;
  }
};

}  // namespace corvane::test
