/*
 * Answers extension requests by checking whether one path is a runnable file; nothing is installed
 * or started.
 */
#include "platform/LinuxSystemExtensionManager.h"

#include <QFileInfo>
#include <QTimer>

#include "platform/InstallLocation.h"

namespace corvane {

LinuxSystemExtensionManager::LinuxSystemExtensionManager(QString providerPath, QObject* parent)
    : QObject(parent), providerPath_(std::move(providerPath)) {}

QString LinuxSystemExtensionManager::defaultProviderPath() {
  return InstallLocation::ofThisApplication().providerPath();
}

bool LinuxSystemExtensionManager::providerIsRunnable() const {
  const QFileInfo info(providerPath_);
  // Directories usually have the execute bit too, so that bit alone would not do.
  return info.isFile() && info.isExecutable();
}

// The request is kept alive by the lambda, but the delegate is a plain pointer and must live until
// it is called. If this object is destroyed first, the timer drops the call and the delegate hears
// nothing.
void LinuxSystemExtensionManager::submit(std::shared_ptr<SystemExtensionRequest> request,
                                         SystemExtensionRequestDelegate* delegate) {
  // Outcomes are delivered from the event loop, never from inside submit().
  QTimer::singleShot(0, this, [this, request = std::move(request), delegate] {
    const bool runnable = providerIsRunnable();
    if (request->kind == SystemExtensionRequest::Kind::properties) {
      // A missing provider is not an error for this query: the list is just empty.
      QList<SystemExtensionProperties> found;
      if (runnable) found.append({request->identifier, true, false});
      delegate->requestFoundProperties(request, found);
      return;
    }
    if (runnable) {
      delegate->requestDidFinish(request, SystemExtensionRequestResult::completed);
    } else {
      delegate->requestDidFail(
          request, kProviderMissingCode,
          QStringLiteral("The tunnel provider is not installed beside the application."));
    }
  });
}

}  // namespace corvane
