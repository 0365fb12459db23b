#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace corvane {

// Files that are replaced whole or not at all.
namespace AtomicFile {

// Puts `content` in place of the file at `path` (its directory must exist). The bytes go to a new
// file beside it, which gets `permissions` before any byte is written; only once every byte is on
// the disk does the new file take the old one's name, and the folder is synced after, so that the
// new name survives a power cut. On any failure (a full disk, a file-size limit, a refused rename)
// the new file is discarded and `path` keeps its old content; `error`, when given, then says why.
// Readers see either the old or the new content, never a part. When only the folder could not be
// synced, the new content is in place and the result is still false.
bool replace(const QString& path, const QByteArray& content, QFileDevice::Permissions permissions,
             QString* error = nullptr);

// Puts the names in the folder that holds `path` on the disk (fsync of the folder): a rename or
// removal there done before this survives a power cut once it returns true.
bool syncFolderOf(const QString& path, QString* error = nullptr);

}  // namespace AtomicFile

}  // namespace corvane
