#include "platform/AppGroupContainer.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>

#include "support/AppPaths.h"

namespace corvane {

namespace {
constexpr mode_t kContainerMode = 0700;
}

AppGroupContainer::AppGroupContainer() : directory_(AppPaths::appGroupDirectory()) {}

AppGroupContainer::AppGroupContainer(std::optional<QString> directory)
    : directory_(std::move(directory)) {}

bool AppGroupContainer::ensureExists() const {
  if (!directory_ || directory_->isEmpty()) return false;
  const QByteArray path = QFile::encodeName(*directory_);
  struct stat info {};
  if (::stat(path.constData(), &info) == 0) {
    if (!S_ISDIR(info.st_mode)) return false;
    if ((info.st_mode & 07777) != kContainerMode) ::chmod(path.constData(), kContainerMode);
    return true;
  }
  if (!QDir().mkpath(*directory_)) return false;
  return ::chmod(path.constData(), kContainerMode) == 0;
}

}  // namespace corvane
