#include "support/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>

namespace corvane::AtomicFile {

namespace {

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

bool syncDescriptor(int descriptor) {
  int synced;
  do {
    synced = ::fsync(descriptor);
  } while (synced != 0 && errno == EINTR);
  return synced == 0;
}

}  // namespace

bool replace(const QString& path, const QByteArray& content, QFileDevice::Permissions permissions,
             QString* error) {
  QSaveFile file(path);
  const auto fail = [&](const QString& why) {
    // An uncommitted QSaveFile removes its new file when it goes; the old file is not touched.
    file.cancelWriting();
    if (error) *error = why;
    return false;
  };
  if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
  if (!file.setPermissions(permissions)) return fail(file.errorString());
  if (file.write(content) != content.size()) return fail(file.errorString());
  // QSaveFile keeps the last bytes in its buffer, and Qt 6.4's commit() renames the new file into
  // place even when writing them out fails (full disk: an empty or cut file replaces a good one).
  // So they are written out and checked here, and synced, before the rename.
  if (!file.flush() || file.error() != QFileDevice::NoError) return fail(file.errorString());
  if (!syncDescriptor(file.handle())) return fail(systemError());
  if (!file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  // The new content is in place; until the folder is synced a power cut may still bring back the
  // old name's old file. A failure here is reported, though the rename has happened.
  return syncFolderOf(path, error);
}

bool syncFolderOf(const QString& path, QString* error) {
  const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
  const int descriptor = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) {
    if (error) *error = systemError();
    return false;
  }
  const bool synced = syncDescriptor(descriptor);
  if (!synced && error) *error = systemError();
  ::close(descriptor);
  return synced;
}

}  // namespace corvane::AtomicFile
