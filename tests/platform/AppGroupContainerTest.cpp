/*
 * Checks which directory the app group container uses and how ensureExists creates it for its
 * owner alone. The tests work on real folders below a temporary root and read the modes back.
 * Folders made by the call and the container itself end at 0700, while folders above it that
 * existed before keep their mode.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/AppGroupContainer.h"
#include "support/AppPaths.h"
#include "support/TestFiles.h"

namespace corvane {
namespace {

using test::modeOf;

TEST(AppGroupContainerTest, ProductContainerIsTheAppGroupDirectory) {
  EXPECT_EQ(AppGroupContainer().directory(), AppPaths::appGroupDirectory());
  // Only the end of the path is compared, so the test holds for any base directory.
  EXPECT_TRUE(AppPaths::appGroupDirectory().endsWith(
      QStringLiteral("/Corvane/group.com.velmora.corvane.vpn.tarnwick.macos")));
}

TEST(AppGroupContainerTest, EnsureExistsMakesAnOwnerOnlyDirectory) {
  QTemporaryDir root;
  const QString nested = root.filePath(QStringLiteral("data/Corvane/group"));
  const AppGroupContainer container(nested);
  EXPECT_FALSE(QDir(nested).exists());  // constructing touches nothing

  EXPECT_TRUE(container.ensureExists());
  EXPECT_EQ(modeOf(nested), 0700u);
  // The folders made on the way are the user's alone too.
  EXPECT_EQ(modeOf(root.filePath(QStringLiteral("data/Corvane"))), 0700u);
  EXPECT_EQ(modeOf(root.filePath(QStringLiteral("data"))), 0700u);

  // An existing directory that others may enter is tightened.
  ::chmod(QFile::encodeName(nested).constData(), 0755);
  // Finding the directory there is not enough: the call has to check its mode and bring 0755 back
  // to 0700.
  EXPECT_TRUE(container.ensureExists());
  EXPECT_EQ(modeOf(nested), 0700u);
}

TEST(AppGroupContainerTest, ExistingFoldersAboveTheContainerAreLeftAsTheyAre) {
  QTemporaryDir root;
  const QString shared = root.filePath(QStringLiteral("share"));
  ASSERT_TRUE(QDir().mkpath(shared));
  // chmod sets the mode outright, whatever umask mkpath ran under, so the comparison with 0755
  // below is exact.
  ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0755), 0);

  EXPECT_TRUE(AppGroupContainer(shared + QStringLiteral("/Corvane/group")).ensureExists());
  EXPECT_EQ(modeOf(shared), 0755u);
  EXPECT_EQ(modeOf(shared + QStringLiteral("/Corvane")), 0700u);
}

TEST(AppGroupContainerTest, NoUsableContainer) {
  QTemporaryDir root;
  const QString file = root.filePath(QStringLiteral("plain-file"));
  // Opening for writing creates an empty plain file, and the temporary QFile closes it at the end
  // of the statement.
  QFile(file).open(QIODevice::WriteOnly);

  const struct {
    const char* name;
    std::optional<QString> directory;
  } rows[] = {
      {"no container", std::nullopt},
      {"empty path", QString()},
      {"a file in the way", file},
      {"below a file", file + QStringLiteral("/group")},
  };
  for (const auto& row : rows) {
    EXPECT_FALSE(AppGroupContainer(row.directory).ensureExists()) << row.name;
  }
}

}  // namespace
}  // namespace corvane
