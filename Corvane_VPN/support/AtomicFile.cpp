#include "support/AtomicFile.h"

#include <unistd.h>

#include <QSaveFile>
#include <cerrno>
#include <cstring>

namespace corvane::AtomicFile {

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
  int synced;
  do {
    synced = ::fsync(file.handle());
  } while (synced != 0 && errno == EINTR);
  if (synced != 0) return fail(QString::fromLocal8Bit(std::strerror(errno)));
  if (!file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

}  // namespace corvane::AtomicFile
