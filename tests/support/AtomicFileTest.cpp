#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <algorithm>

#include "support/AtomicFile.h"
#include "support/FileSizeLimit.h"
#include "support/FolderSyncs.h"
#include "support/TestFiles.h"

namespace corvane {
namespace {

using test::contentOf;
using test::modeOf;
using test::writeFile;

constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// Room for a few bytes of a file only: every content below runs out of it part-way.
constexpr rlim_t kRoomBytes = 64;

TEST(AtomicFileTest, ReplacesTheWholeContentWithTheGivenPermissions) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("file"));
  writeFile(path, QByteArray(5000, 'o'));
  QFile::setPermissions(path, kOwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther);

  ASSERT_TRUE(AtomicFile::replace(path, "new\n", kOwnerOnly));
  EXPECT_EQ(contentOf(path), "new\n");
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"file"})
      << "nothing is left beside it";

  const QString fresh = dir.filePath(QStringLiteral("fresh"));
  ASSERT_TRUE(AtomicFile::replace(fresh, "", kOwnerOnly));
  EXPECT_TRUE(QFile::exists(fresh));
  EXPECT_EQ(modeOf(fresh), 0600u);
}

// The new name is put on the disk: the folder is synced once the new content has it, so that a
// power cut cannot bring back the old file.
TEST(AtomicFileTest, TheFolderIsSyncedAfterTheNewContentHasTheName) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("file"));
  writeFile(path, "old\n");
  test::FolderSyncs folderSyncs(path);
  ASSERT_TRUE(AtomicFile::replace(path, "new\n", kOwnerOnly));
  const auto syncs = folderSyncs.syncs();
  EXPECT_TRUE(std::any_of(syncs.begin(), syncs.end(),
                          [&](const test::FolderSyncs::Sync& sync) {
                            return sync.folder == QFileInfo(dir.path()).canonicalFilePath() &&
                                   sync.watchedContent == "new\n";
                          }))
      << syncs.size() << " folder syncs";
}

// Contents that fit QSaveFile's buffer are written out only at commit(), where Qt 6.4 ignores a
// failure; larger ones fail while being written. Either way the old file must stay as it was.
TEST(AtomicFileTest, AWriteThatRunsOutOfRoomLeavesTheOldFileAsItWas) {
  struct Row {
    const char* name;
    std::optional<QByteArray> old;  // none: no file yet
    QByteArray content;
  };
  const Row rows[] = {
      {"small content over an old file", QByteArray("{\"profiles\":[]}\n"), QByteArray(841, 'p')},
      {"large content over an old file", QByteArray("old\n"), QByteArray(100'000, 'p')},
      {"small content, no file yet", std::nullopt, QByteArray(841, 'p')},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file"));
    if (row.old) writeFile(path, *row.old);

    QString error;
    bool replaced;
    {
      test::FileSizeLimit fullDisk(kRoomBytes);
      replaced = AtomicFile::replace(path, row.content, kOwnerOnly, &error);
    }
    EXPECT_FALSE(replaced);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(QFile::exists(path), row.old.has_value());
    if (row.old) {
      EXPECT_EQ(contentOf(path), *row.old) << "the old file, byte for byte";
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), row.old ? 1 : 0)
        << "the new file is gone";
  }
}

// What the helper guards against: QSaveFile alone replaces a good file with a cut one.
TEST(AtomicFileTest, QSaveFileAloneCommitsAFileCutShort) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("file"));
  writeFile(path, "good\n");
  bool committed;
  {
    test::FileSizeLimit fullDisk(kRoomBytes);
    QSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(QByteArray(841, 'p')), 841);
    committed = file.commit();
  }
  if (!committed) GTEST_SKIP() << "this Qt's QSaveFile checks its last write itself";
  EXPECT_EQ(contentOf(path).size(), qsizetype(kRoomBytes));
}

}  // namespace
}  // namespace corvane
