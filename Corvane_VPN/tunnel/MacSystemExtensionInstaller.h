#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/SystemExtensionManager.h"

namespace corvane {

class UrlOpener;

// Makes the packet-tunnel provider ready before a connection: asks whether it is enabled, submits
// one activation request when it is not, and follows that request through the user's approval.
// One instance lives for the whole process; all its work happens on the GUI thread.
class MacSystemExtensionInstaller final : public QObject, public SystemExtensionRequestDelegate {
  Q_OBJECT
 public:
  // Whether the application runs from its installed location.
  using LocationCheck = std::function<bool()>;

  MacSystemExtensionInstaller(SystemExtensionManager& manager, UrlOpener& urlOpener,
                              LocationCheck runsFromInstalledLocation, QObject* parent = nullptr);
  ~MacSystemExtensionInstaller() override;
  Q_DISABLE_COPY_MOVE(MacSystemExtensionInstaller)

  // Succeeds when the provider is enabled or its activation completed. Throws
  // MacSystemExtensionActivationError or SystemExtensionRequestError.
  QCoro::Task<void> activateForConnection();
  // Throws SystemExtensionRequestError when the properties request fails.
  QCoro::Task<bool> isExtensionEnabled();
  // Opens the first settings page the desktop accepts, else the settings application.
  void openSystemSettings();

  // The check used by the product: the executable sits in an installed tree, with the provider
  // where the install puts it (InstallLocation).
  static bool runsFromInstallPrefix();

  static const QStringList& extensionSettingsUrls();
  static constexpr char kSettingsApplicationPath[] = "/System/Applications/System Settings.app";
  static constexpr char kNeedsApprovalNotification[] = "CorvaneMacSystemExtensionNeedsApproval";

  // SystemExtensionRequestDelegate
  SystemExtensionReplacementAction actionForReplacingExtension(
      const std::shared_ptr<SystemExtensionRequest>& request,
      const SystemExtensionProperties& existing,
      const SystemExtensionProperties& replacement) override;
  void requestNeedsUserApproval(const std::shared_ptr<SystemExtensionRequest>& request) override;
  void requestDidFinish(const std::shared_ptr<SystemExtensionRequest>& request,
                        SystemExtensionRequestResult result) override;
  void requestDidFail(const std::shared_ptr<SystemExtensionRequest>& request, int code,
                      const QString& description) override;
  void requestFoundProperties(const std::shared_ptr<SystemExtensionRequest>& request,
                              const QList<SystemExtensionProperties>& properties) override;

 signals:
  // The in-process "needs approval" notification: the user must approve the provider.
  void needsApproval();

 private:
  enum class ActivationState { idle, submitting, awaitingApproval };

  QFuture<void> submitActivationRequest();
  QFuture<QList<SystemExtensionProperties>> submitPropertiesRequest();

  SystemExtensionManager& manager_;
  UrlOpener& urlOpener_;
  LocationCheck runsFromInstalledLocation_;
  const QString extensionIdentifier_;
  ActivationState activationState_ = ActivationState::idle;
  std::shared_ptr<QPromise<void>> activationWaiter_;
  std::shared_ptr<SystemExtensionRequest> propertiesRequest_;
  std::shared_ptr<QPromise<QList<SystemExtensionProperties>>> propertiesWaiter_;
};

}  // namespace corvane
