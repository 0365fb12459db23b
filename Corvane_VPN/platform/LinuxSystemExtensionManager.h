#pragma once

#include <QObject>
#include <QString>

#include "platform/SystemExtensionManager.h"

namespace corvane {

// On Linux the "extension" is the tunnel-provider executable that is installed with the
// application (InstallLocation says where).
// It counts as enabled while that file exists and is runnable; activating it succeeds in the same
// case and fails otherwise. No approval step exists.
class LinuxSystemExtensionManager final : public QObject, public SystemExtensionManager {
  Q_OBJECT
 public:
  // `providerPath` is the executable that plays the extension.
  explicit LinuxSystemExtensionManager(QString providerPath, QObject* parent = nullptr);
  Q_DISABLE_COPY_MOVE(LinuxSystemExtensionManager)

  void submit(std::shared_ptr<SystemExtensionRequest> request,
              SystemExtensionRequestDelegate* delegate) override;

  // The provider of this application: its installed place, or beside it in a build tree.
  static QString defaultProviderPath();

  // Error code of an activation whose provider is missing or not runnable.
  static constexpr int kProviderMissingCode = 4;

 private:
  bool providerIsRunnable() const;
  QString providerPath_;
};

}  // namespace corvane
