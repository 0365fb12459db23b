#include "platform/AppGroupContainer.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>

#include "support/AppPaths.h"

namespace corvane {

namespace {

constexpr mode_t kContainerMode = 0700;

// Creates `directory` and each missing directory above it owner-only (0700, whatever the umask),
// so that no folder on the way to the container shows its contents to others. Directories that
// exist already are left as they are.
bool makeOwnerOnlyPath(const QString& directory) {
  QStringList missing;
  QString current = QDir::cleanPath(QDir(directory).absolutePath());
  while (!QFileInfo::exists(current)) {
    missing.prepend(current);
    const QString parent = QFileInfo(current).path();
    if (parent == current) break;
    current = parent;
  }
  for (const QString& path : missing) {
    const QByteArray encoded = QFile::encodeName(path);
    if (::mkdir(encoded.constData(), kContainerMode) == 0) {
      ::chmod(encoded.constData(), kContainerMode);
    } else if (errno != EEXIST) {
      return false;
    }
  }
  return true;
}

}  // namespace

AppGroupContainer::AppGroupContainer() : directory_(AppPaths::appGroupDirectory()) {}

AppGroupContainer::AppGroupContainer(std::optional<QString> directory)
    : directory_(std::move(directory)) {}

bool AppGroupContainer::ensureExists() const {
  if (!directory_ || directory_->isEmpty()) return false;
  const QByteArray path = QFile::encodeName(*directory_);
  struct stat info {};
  if (::stat(path.constData(), &info) != 0) {
    if (!makeOwnerOnlyPath(*directory_) || ::stat(path.constData(), &info) != 0) return false;
  }
  if (!S_ISDIR(info.st_mode)) return false;
  if ((info.st_mode & 07777) != kContainerMode)
    return ::chmod(path.constData(), kContainerMode) == 0;
  return true;
}

}  // namespace corvane
