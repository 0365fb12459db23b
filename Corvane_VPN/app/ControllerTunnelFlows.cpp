#include "app/ControllerTunnelFlows.h"

#include <QPointer>

#include "support/AppError.h"
#include "tunnel/MacSystemExtensionInstaller.h"
#include "tunnel/VPNController.h"

namespace corvane {

ControllerTunnelFlows::ControllerTunnelFlows(MacSystemExtensionInstaller* installer)
    : installer_(installer) {}

QCoro::Task<std::optional<SavedProfileSelection>> ControllerTunnelFlows::loadSavedProfileState(
    VPNController& vpn) {
  co_return std::nullopt;
}

QCoro::Task<bool> ControllerTunnelFlows::activateSystemExtension(VPNController& vpn) {
  QPointer<VPNController> controller(&vpn);
  std::optional<QString> failure;
  try {
    if (installer_) co_await installer_->activateForConnection();
  } catch (const AppError& error) {
    failure = error.description();
  } catch (const std::exception& error) {
    failure = QString::fromUtf8(error.what());
  }
  if (!controller) co_return false;
  if (failure) {
    controller->showFailure(failure);
    co_return false;
  }
  co_return true;
}

QCoro::Task<void> ControllerTunnelFlows::connect(VPNController& vpn, VPNRoute route,
                                                 RouteSelectionMode mode, RouteStore& routeStore,
                                                 AppSession& session) {
  vpn.showFailure(QStringLiteral("This build cannot start the tunnel yet."));
  co_return;
}

QCoro::Task<void> ControllerTunnelFlows::disconnect(VPNController& vpn) {
  vpn.resetToDisconnected();
  co_return;
}

}  // namespace corvane
