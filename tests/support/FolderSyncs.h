#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

namespace corvane::test {

// Records the fsync(2) calls this process makes on folders while the object lives, each with what
// the watched file held at that moment: a test sees whether a rename was put on the disk after it
// happened. A program that uses this gets a fsync of its own, which records and then syncs as the
// system's does. One at a time.
class FolderSyncs final {
 public:
  struct Sync {
    QString folder;
    QByteArray watchedContent;
  };

  explicit FolderSyncs(QString watchedFile);
  ~FolderSyncs();
  FolderSyncs(const FolderSyncs&) = delete;
  FolderSyncs& operator=(const FolderSyncs&) = delete;

  QList<Sync> syncs() const;

  // Called by the program's fsync for a folder.
  void record(const QString& folder);

 private:
  QString watchedFile_;
  mutable QMutex mutex_;
  QList<Sync> syncs_;
};

}  // namespace corvane::test
