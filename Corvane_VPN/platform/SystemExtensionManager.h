#pragma once

#include <QList>
#include <QString>
#include <memory>

namespace corvane {

// What the system knows about one installed copy of the tunnel provider.
struct SystemExtensionProperties {
  QString bundleIdentifier;
  bool isEnabled = false;
  bool isUninstalling = false;
  bool operator==(const SystemExtensionProperties&) const = default;
};

// One request about the provider. Requests are compared by identity: a delegate call names the
// request it belongs to.
struct SystemExtensionRequest {
  enum class Kind { activation, properties };
  Kind kind;
  QString identifier;
};

enum class SystemExtensionReplacementAction { cancel, replace };

// How an activation ended: at once, or only after the machine restarts.
enum class SystemExtensionRequestResult { completed = 0, willCompleteAfterReboot = 1 };

// Receives the outcome of submitted requests, always on the GUI thread and never re-entrantly
// from inside `submit`.
class SystemExtensionRequestDelegate {
 public:
  virtual ~SystemExtensionRequestDelegate() = default;
  // An older copy is installed; the answer decides whether the new one replaces it.
  virtual SystemExtensionReplacementAction actionForReplacingExtension(
      const std::shared_ptr<SystemExtensionRequest>& request,
      const SystemExtensionProperties& existing, const SystemExtensionProperties& replacement) = 0;
  // The user must approve the provider; the request stays open until they do or it fails.
  virtual void requestNeedsUserApproval(const std::shared_ptr<SystemExtensionRequest>& request) = 0;
  // An activation request ended successfully.
  virtual void requestDidFinish(const std::shared_ptr<SystemExtensionRequest>& request,
                                SystemExtensionRequestResult result) = 0;
  // Any request failed; `code` and `description` come from the platform.
  virtual void requestDidFail(const std::shared_ptr<SystemExtensionRequest>& request, int code,
                              const QString& description) = 0;
  // A properties request found these records (possibly none).
  virtual void requestFoundProperties(const std::shared_ptr<SystemExtensionRequest>& request,
                                      const QList<SystemExtensionProperties>& properties) = 0;
};

// Installs and inspects the packet-tunnel provider.
class SystemExtensionManager {
 public:
  virtual ~SystemExtensionManager() = default;
  // Starts `request`; every outcome reaches `delegate` later on the GUI thread. The delegate must
  // outlive the request.
  virtual void submit(std::shared_ptr<SystemExtensionRequest> request,
                      SystemExtensionRequestDelegate* delegate) = 0;
};

}  // namespace corvane
