/*
 * Replaces the process's fsync so that a sync of a folder is noted in the active recorder before
 * the system call runs. The recorder publishes itself through an atomic pointer while it lives,
 * and fsync looks there on each call.
 */
#include "support/FolderSyncs.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QFileInfo>
#include <QMutexLocker>
#include <atomic>

#include "support/TestFiles.h"

namespace corvane::test {

namespace {

std::atomic<FolderSyncs*> gActive{nullptr};

}  // namespace

FolderSyncs::FolderSyncs(QString watchedFile) : watchedFile_(std::move(watchedFile)) {
  gActive = this;
}

FolderSyncs::~FolderSyncs() { gActive = nullptr; }

QList<FolderSyncs::Sync> FolderSyncs::syncs() const {
  QMutexLocker lock(&mutex_);
  return syncs_;
}

void FolderSyncs::record(const QString& folder) {
  const QByteArray content = contentOf(watchedFile_);
  // Taken after the file is read, so the lock covers just the list.
  QMutexLocker lock(&mutex_);
  syncs_.append({folder, content});
}

}  // namespace corvane::test

// Linked into the program in place of the C library's (the product's code is a static library).
extern "C" int fsync(int descriptor) {
  struct stat info {};
  if (corvane::test::FolderSyncs* active = corvane::test::gActive.load();
      active != nullptr && ::fstat(descriptor, &info) == 0 && S_ISDIR(info.st_mode)) {
    active->record(QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(descriptor)).symLinkTarget());
  }
  // Goes to the kernel directly, as calling fsync here would recurse.
  return static_cast<int>(::syscall(SYS_fsync, descriptor));
}
