#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "support/FileSizeLimit.h"
#include "support/FolderSyncs.h"
#include "support/Preferences.h"
#include "support/RunSync.h"
#include "support/SystemLogCapture.h"
#include "support/TestFiles.h"

// While set, link(2) fails as on a file system without hard links (EPERM).
static std::atomic<bool> gNoHardLinks{false};
extern "C" int link(const char* from, const char* to) __THROW {
  if (gNoHardLinks.load()) {
    errno = EPERM;
    return -1;
  }
  return ::linkat(AT_FDCWD, from, AT_FDCWD, to, 0);
}

// While a name is held, a rename(2) onto it waits until it is let go: a save stays in flight just
// before the file takes its new content.
static std::mutex gRenameMutex;
static std::condition_variable gRenameLetGo;
static std::string gHeldName;
extern "C" int rename(const char* from, const char* to) __THROW {
  {
    std::unique_lock lock(gRenameMutex);
    gRenameLetGo.wait(lock, [&] { return gHeldName != to; });
  }
  return ::renameat(AT_FDCWD, from, AT_FDCWD, to);
}
// (Both are linked into the program in place of the C library's, for the product's code, a static
// library, and Qt's alike.)

namespace corvane {
namespace {

using test::contentOf;
using test::writeFile;

constexpr auto kLogCategory = "com.velmora.corvane.preferences";

QStringList filesIn(const QString& directory) {
  return QDir(directory).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The keys and values a QSettings of its own reads from the file as it is on disk now (QSettings
// shares what it knows of a file between the objects of one process, so a copy is read).
QMap<QString, QString> valuesOnDisk(const QString& path) {
  const QString copy = path + QStringLiteral(".copy");
  QFile::remove(copy);
  if (!QFile::copy(path, copy)) return {};
  QMap<QString, QString> values;
  {
    QSettings settings(copy, QSettings::IniFormat);
    for (const QString& key : settings.allKeys()) {
      values.insert(key, settings.value(key).toString());
    }
  }
  QFile::remove(copy);
  return values;
}

// Sixty keys, about 7 KB: more than a disk with 1 KiB of room takes.
void fillBeyond4KiB(Preferences& prefs) {
  for (int i = 0; i < 60; ++i) {
    prefs.setString(QStringLiteral("corvane.key.%1").arg(i), QString(100, u'v'));
  }
}

// Holds the renames onto `path` while it lives (see rename above).
class RenameHold final {
 public:
  explicit RenameHold(const QString& path) {
    std::lock_guard lock(gRenameMutex);
    gHeldName = QFile::encodeName(path).toStdString();
  }
  ~RenameHold() {
    {
      std::lock_guard lock(gRenameMutex);
      gHeldName.clear();
    }
    gRenameLetGo.notify_all();
  }
  RenameHold(const RenameHold&) = delete;
  RenameHold& operator=(const RenameHold&) = delete;
};

// Values of every kind the product keeps, and texts QSettings must escape.
void setOddValues(Preferences& prefs) {
  QString allCharacters;
  for (char16_t c = 1; c < 0x250; ++c) allCharacters.append(QChar(c));
  QByteArray allBytes;
  for (int b = 0; b < 256; ++b) allBytes.append(char(b));
  prefs.setString(QStringLiteral("Corvane.appLanguage"), QStringLiteral("zh-Hant"));
  prefs.setString(QStringLiteral("every character"), allCharacters);
  prefs.setString(QStringLiteral("list-like"), QStringLiteral("a, b"));
  prefs.setString(QStringLiteral("looksLikeAType"), QStringLiteral("@ByteArray(x)"));
  prefs.setString(QStringLiteral("lone surrogate"), QString(QChar(0xDC00)));
  prefs.setString(QStringLiteral("a b=c;[d]"), QStringLiteral("  spaced  "));
  prefs.setString(QStringLiteral("group/key"), QStringLiteral("in a section"));
  prefs.setBytes(QStringLiteral("corvane.bootstrap.cache.device-1"), allBytes);
  prefs.setInt64(QStringLiteral("Corvane.selectedRouteID"), 8067443144401436654);
  prefs.setDouble(QStringLiteral("Corvane.speedTestCompletedAt"), 1767225600.123456);
  prefs.setBool(QStringLiteral("Corvane.vpnDataConsentAccepted.v1"), true);
}

class PreferencesTest : public ::testing::Test {
 protected:
  QTemporaryDir dir_;
  QString path() const { return dir_.filePath(QStringLiteral("Corvane.conf")); }
};

TEST_F(PreferencesTest, ValuesSurviveAReloadExactly) {
  {
    Preferences prefs(path());
    prefs.setInt64(QStringLiteral("Corvane.selectedRouteID"), 8067443144401436654);
    prefs.setInt64(QStringLiteral("negative"), -9223372036854775807LL);
    prefs.setDouble(QStringLiteral("Corvane.speedTestCompletedAt"), 1767225600.123456);
    prefs.setBool(QStringLiteral("Corvane.vpnDataConsentAccepted.v1"), false);
    prefs.setString(QStringLiteral("Corvane.appLanguage"), QStringLiteral("zh-Hant"));
    prefs.setString(QStringLiteral("looksLikeAType"), QStringLiteral("@ByteArray(x)"));
    prefs.setBytes(QStringLiteral("corvane.plans.config.cache"),
                   QByteArray("{\"ok\":true}\0x", 13));
    EXPECT_TRUE(prefs.sync());
  }
  Preferences prefs(path());
  EXPECT_EQ(prefs.int64Value(QStringLiteral("Corvane.selectedRouteID")), 8067443144401436654);
  EXPECT_EQ(prefs.int64Value(QStringLiteral("negative")), -9223372036854775807LL);
  EXPECT_EQ(prefs.doubleValue(QStringLiteral("Corvane.speedTestCompletedAt")), 1767225600.123456);
  EXPECT_EQ(prefs.boolValue(QStringLiteral("Corvane.vpnDataConsentAccepted.v1")), false);
  EXPECT_EQ(prefs.stringValue(QStringLiteral("Corvane.appLanguage")), QStringLiteral("zh-Hant"));
  EXPECT_EQ(prefs.stringValue(QStringLiteral("looksLikeAType")), QStringLiteral("@ByteArray(x)"));
  EXPECT_EQ(prefs.bytesValue(QStringLiteral("corvane.plans.config.cache")),
            QByteArray("{\"ok\":true}\0x", 13));
}

TEST_F(PreferencesTest, MissingAndMistypedValuesReadAsAbsent) {
  Preferences prefs(path());
  prefs.setString(QStringLiteral("text"), QStringLiteral("abc"));
  prefs.sync();
  Preferences reloaded(path());
  EXPECT_FALSE(reloaded.boolValue(QStringLiteral("missing")).has_value());
  EXPECT_FALSE(reloaded.contains(QStringLiteral("missing")));
  EXPECT_FALSE(reloaded.int64Value(QStringLiteral("text")).has_value());
  EXPECT_FALSE(reloaded.boolValue(QStringLiteral("text")).has_value());
  EXPECT_FALSE(reloaded.doubleValue(QStringLiteral("text")).has_value());
}

// The file holds the device identifier, the user name and the user ID: the user's alone, whether
// it is new or was left readable by others, and after every write.
TEST_F(PreferencesTest, TheFileIsReadableByTheUserOnly) {
  const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  const auto ownerBits = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                         QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                         QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
  const QString nested = dir_.filePath(QStringLiteral("config/Corvane/Corvane.conf"));
  {
    QFile open(path());
    ASSERT_TRUE(open.open(QIODevice::WriteOnly));
    open.write("[General]\nkey=1\n");
    open.close();
    QFile::setPermissions(path(), ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther);
  }
  for (const QString& file : {nested, path()}) {
    Preferences prefs(file);
    EXPECT_EQ(QFile::permissions(file) & ownerBits, ownerOnly) << qPrintable(file);
    prefs.setString(QStringLiteral("Corvane.deviceID"), QStringLiteral("device-1"));
    prefs.sync();
    EXPECT_EQ(QFile::permissions(file) & ownerBits, ownerOnly)
        << qPrintable(file) << " after a write";
  }
  EXPECT_EQ(Preferences(path()).int64Value(QStringLiteral("key")), 1) << "existing values stay";
}

TEST_F(PreferencesTest, RemoveForgetsTheKey) {
  Preferences prefs(path());
  prefs.setBool(QStringLiteral("flag"), true);
  prefs.remove(QStringLiteral("flag"));
  EXPECT_TRUE(prefs.sync()) << "nothing to write is no failure";
  EXPECT_FALSE(Preferences(path()).contains(QStringLiteral("flag")));
}

// A full disk (here: a file-size limit) while QSettings writes: the file keeps its last complete
// content byte for byte, whichever way the save comes about, and the change is not lost: it stays
// in effect and goes with the next save once there is room.
TEST(PreferencesSaveTest, ASaveThatRunsOutOfRoomKeepsTheLastCompleteFile) {
  enum class Save { sync, afterTheChange, whenThePreferencesGo };
  struct Row {
    const char* name;
    Save save;
  };
  const Row rows[] = {
      {"sync()", Save::sync},
      {"the save soon after a change", Save::afterTheChange},
      {"the save when the preferences go", Save::whenThePreferencesGo},
  };
  const QString key = QStringLiteral("Corvane.appLanguage");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Corvane.conf"));
    auto prefs = std::make_unique<Preferences>(path);
    fillBeyond4KiB(*prefs);
    prefs->setString(key, QStringLiteral("en"));
    ASSERT_TRUE(prefs->sync());
    const QByteArray before = contentOf(path);
    // Room for QSettings' lock file, not for the preferences.
    constexpr rlim_t kRoomBytes = 1024;
    ASSERT_GT(before.size(), qsizetype(kRoomBytes) * 4);

    {
      test::FileSizeLimit fullDisk(kRoomBytes);
      test::SystemLogCapture log(QString::fromLatin1(kLogCategory));
      prefs->setString(key, QStringLiteral("de"));
      switch (row.save) {
        case Save::sync:
          EXPECT_FALSE(prefs->sync());
          break;
        case Save::afterTheChange:
          EXPECT_TRUE(test::waitUntil([&] { return !log.lines().isEmpty(); }));
          break;
        case Save::whenThePreferencesGo:
          prefs.reset();
          break;
      }
      EXPECT_TRUE(log.lines().join(u'\n').contains(QStringLiteral("could not be saved")))
          << log.lines().join(u'\n').toStdString();
    }
    EXPECT_TRUE(contentOf(path) == before) << "the file changed";
    EXPECT_EQ(filesIn(dir.path()), QStringList{"Corvane.conf"}) << "nothing is left beside it";
    if (!prefs) continue;

    EXPECT_EQ(prefs->stringValue(key), QStringLiteral("de"));
    EXPECT_TRUE(prefs->sync());
    prefs.reset();
    Preferences reopened(path);
    EXPECT_EQ(reopened.stringValue(key), QStringLiteral("de"));
    EXPECT_EQ(reopened.stringValue(QStringLiteral("corvane.key.59")), QString(100, u'v'));
  }
}

// Changes made while a save is in flight (held here just before the file takes its new content) are
// in effect at once, and the save that follows on its own puts them in the file with the first
// save's change: nothing is lost or written out of order.
TEST(PreferencesSaveTest, ChangesMadeWhileASaveIsInFlightTakeEffectAndFollowIt) {
  struct Row {
    const char* name;
    std::function<void(Preferences&)> change;
    QMap<QString, QString> expected;
  };
  const Row rows[] = {
      {"a new key",
       [](Preferences& p) { p.setString("new", "n"); },
       {{"group/a", "1"}, {"group/b", "2"}, {"saved", "first"}, {"new", "n"}}},
      {"the key being saved, again",
       [](Preferences& p) { p.setString("saved", "second"); },
       {{"group/a", "1"}, {"group/b", "2"}, {"saved", "second"}}},
      {"the key being saved, removed",
       [](Preferences& p) { p.remove("saved"); },
       {{"group/a", "1"}, {"group/b", "2"}}},
      {"a group removed, then a key in it set again",
       [](Preferences& p) {
         p.setString("group/a", "3");
         p.remove("group");
         p.setString("group/b", "4");
       },
       {{"group/b", "4"}, {"saved", "first"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Corvane.conf"));
    Preferences prefs(path);
    prefs.setString("group/a", "1");
    prefs.setString("group/b", "2");
    ASSERT_TRUE(prefs.sync());
    {
      RenameHold saveInFlight(path);
      prefs.setString("saved", "first");
      QCoreApplication::processEvents();  // the save soon after the change starts and waits
      row.change(prefs);

      for (const QString& key : {"group/a", "group/b", "saved", "new"}) {
        SCOPED_TRACE(key.toStdString());
        const auto expected = row.expected.constFind(key);
        EXPECT_EQ(prefs.contains(key), expected != row.expected.cend());
        EXPECT_EQ(prefs.stringValue(key), expected != row.expected.cend()
                                              ? std::optional<QString>(*expected)
                                              : std::nullopt);
      }
      EXPECT_FALSE(valuesOnDisk(path).contains("saved")) << "the save in flight has not written";
    }
    EXPECT_TRUE(test::waitUntil([&] { return valuesOnDisk(path) == row.expected; }))
        << "on disk: " << QStringList(valuesOnDisk(path).keys()).join(u',').toStdString();
    EXPECT_TRUE(prefs.sync());
    EXPECT_EQ(valuesOnDisk(path), row.expected);
    EXPECT_EQ(filesIn(dir.path()), QStringList{"Corvane.conf"}) << "nothing is left beside it";
  }
}

// A removal that was part of a save that ran out of room: it is in effect afterwards, and once
// there is room the next save puts it in the file.
TEST(PreferencesSaveTest, ARemovalInASaveThatRanOutOfRoomStaysRemovedOnceThereIsRoom) {
  enum class FailedSave { sync, soonAfter };
  struct Row {
    const char* name;
    FailedSave failedSave;
    std::function<void(Preferences&)> later;  // what happens once there is room again
  };
  const Row rows[] = {
      {"failed in sync(), then sync()", FailedSave::sync, [](Preferences&) {}},
      {"failed in the save soon after, then sync()", FailedSave::soonAfter, [](Preferences&) {}},
      {"failed in sync(), then another change", FailedSave::sync,
       [](Preferences& p) { p.setString(QStringLiteral("Corvane.appLanguage"), "de"); }},
  };
  const QString key = QStringLiteral("pending_account_signout.device-1");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Corvane.conf"));
    {
      Preferences prefs(path);
      fillBeyond4KiB(prefs);
      prefs.setBool(key, true);
      ASSERT_TRUE(prefs.sync());
      {
        test::FileSizeLimit fullDisk(1024);
        test::SystemLogCapture log(QString::fromLatin1(kLogCategory));
        prefs.remove(key);
        if (row.failedSave == FailedSave::sync) {
          EXPECT_FALSE(prefs.sync());
        } else {
          EXPECT_TRUE(test::waitUntil([&] { return !log.lines().isEmpty(); }));
        }
      }
      EXPECT_TRUE(valuesOnDisk(path).contains(key)) << "the failed save kept the old file";
      EXPECT_FALSE(prefs.contains(key)) << "the removal is in effect after the failed save";

      row.later(prefs);
      EXPECT_TRUE(prefs.sync()) << "room again";
      EXPECT_FALSE(prefs.contains(key)) << "the removal was undone in memory";
      EXPECT_FALSE(valuesOnDisk(path).contains(key)) << "the file still holds the removed key";
    }
    EXPECT_FALSE(Preferences(path).contains(key)) << "the removed key is back after a restart";
  }
}

// The app quits with a change not saved, on a full disk: the file keeps its last complete content
// byte for byte, on a file system with hard links or without.
TEST(PreferencesSaveTest, AFullDiskAtQuitLeavesTheLastCompleteFileByteForByte) {
  for (const bool hardLinks : {true, false}) {
    SCOPED_TRACE(hardLinks ? "hard links" : "no hard links");
    gNoHardLinks = !hardLinks;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Corvane.conf"));
    auto prefs = std::make_unique<Preferences>(path);
    fillBeyond4KiB(*prefs);
    prefs->setString(QStringLiteral("Corvane.appLanguage"), QStringLiteral("en"));
    ASSERT_TRUE(prefs->sync());
    const QByteArray before = contentOf(path);
    ASSERT_GT(before.size(), 4096);
    {
      test::FileSizeLimit fullDisk(1024);
      prefs->setString(QStringLiteral("Corvane.appLanguage"), QStringLiteral("de"));
      EXPECT_FALSE(prefs->sync());
      EXPECT_TRUE(contentOf(path) == before) << "sync() left the file alone";
      prefs->remove(QStringLiteral("corvane.key.7"));
      prefs.reset();  // the app quits
    }
    const QByteArray after = contentOf(path);
    EXPECT_TRUE(after == before) << "the file went from " << before.size() << " to " << after.size()
                                 << " bytes";
    EXPECT_EQ(filesIn(dir.path()), QStringList{"Corvane.conf"}) << "nothing is left beside it";
    EXPECT_EQ(Preferences(path).stringValue(QStringLiteral("Corvane.appLanguage")), u"en");
  }
  gNoHardLinks = false;
}

// A key removed and then set again: the keys below it are gone afterwards, as QSettings' remove
// takes them along, whether or not a save is in flight.
TEST(PreferencesSaveTest, RemovingAKeyThenSettingItAgainRemovesTheKeysBelowItEvenDuringASave) {
  for (const bool saveInFlight : {false, true}) {
    SCOPED_TRACE(saveInFlight ? "a save in flight" : "no save in flight");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Corvane.conf"));
    Preferences prefs(path);
    prefs.setString("account", "a");
    prefs.setString("account/token", "t");
    ASSERT_TRUE(prefs.sync());
    std::optional<RenameHold> heldSave;
    if (saveInFlight) {
      heldSave.emplace(path);
      prefs.setString("other", "x");
      QCoreApplication::processEvents();  // the save soon after the change starts and waits
    }
    prefs.remove("account");
    prefs.setString("account", "b");
    EXPECT_FALSE(prefs.contains("account/token")) << "in effect at once";
    heldSave.reset();
    EXPECT_TRUE(prefs.sync());
    EXPECT_FALSE(prefs.contains("account/token")) << "after the saves";
    EXPECT_FALSE(valuesOnDisk(path).contains("account/token")) << "in the file";
    EXPECT_EQ(valuesOnDisk(path).value("account"), u"b");
  }
}

// A save is put on the disk: the folder is synced once the new file has the file's name, so that
// a power cut cannot bring back the old one, whichever way the save comes about.
TEST(PreferencesSaveTest, TheFolderIsSyncedAfterTheNewFileHasTheName) {
  enum class Save { sync, afterTheChange, whenThePreferencesGo };
  const std::pair<const char*, Save> rows[] = {
      {"sync()", Save::sync},
      {"the save soon after a change", Save::afterTheChange},
      {"the save when the preferences go", Save::whenThePreferencesGo},
  };
  for (const auto& [name, save] : rows) {
    SCOPED_TRACE(name);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Corvane.conf"));
    auto prefs = std::make_unique<Preferences>(path);
    prefs->setString(QStringLiteral("Corvane.appLanguage"), QStringLiteral("en"));
    ASSERT_TRUE(prefs->sync());

    test::FolderSyncs folderSyncs(path);
    prefs->setString(QStringLiteral("Corvane.appLanguage"), QStringLiteral("de"));
    switch (save) {
      case Save::sync:
        EXPECT_TRUE(prefs->sync());
        break;
      case Save::afterTheChange:
        EXPECT_TRUE(test::waitUntil([&] { return !folderSyncs.syncs().isEmpty(); }));
        break;
      case Save::whenThePreferencesGo:
        prefs.reset();
        break;
    }
    const auto syncs = folderSyncs.syncs();
    EXPECT_TRUE(std::any_of(syncs.begin(), syncs.end(),
                            [&](const test::FolderSyncs::Sync& sync) {
                              return sync.folder == QFileInfo(dir.path()).canonicalFilePath() &&
                                     sync.watchedContent.contains("Corvane.appLanguage=de\n");
                            }))
        << syncs.size() << " folder syncs";
  }
}

// A real file system that runs out of room (a small tmpfs; mounting one needs root, as CI has): a
// save fails and leaves the file whole, at sync() and at quit; once there is room, the next save
// carries every change, the removal too.
TEST(PreferencesSaveTest, OnAFullFileSystemTheFileStaysWholeAndALaterSaveCarriesEveryChange) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
  QTemporaryDir dir;
  const QByteArray mountPoint = QFile::encodeName(dir.path());
  if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k,mode=0700") != 0) {
    GTEST_SKIP() << "no tmpfs: " << std::strerror(errno);
  }
  const std::unique_ptr<const char, void (*)(const char*)> unmount(
      mountPoint.constData(), [](const char* point) { ::umount2(point, MNT_DETACH); });
  const QString path = dir.filePath(QStringLiteral("Corvane.conf"));
  const QString filler = dir.filePath(QStringLiteral("filler"));
  const QString removed = QStringLiteral("pending_account_signout.device-1");
  const QString language = QStringLiteral("Corvane.appLanguage");

  // Every block taken, then two given back: less room than the file needs.
  const auto fillUp = [&] {
    QFile fill(filler);
    ASSERT_TRUE(fill.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'f');
    while (fill.write(block) == block.size()) {
    }
    fill.close();
    ASSERT_TRUE(QFile::resize(filler, std::max<qint64>(0, QFileInfo(filler).size() - 8192)));
    struct statvfs room {};
    ASSERT_EQ(::statvfs(mountPoint.constData(), &room), 0);
    ASSERT_LT(room.f_bavail * room.f_frsize, quint64(contentOf(path).size()) + 4096);
  };

  auto prefs = std::make_unique<Preferences>(path);
  fillBeyond4KiB(*prefs);
  prefs->setBool(removed, true);
  prefs->setString(language, QStringLiteral("en"));
  ASSERT_TRUE(prefs->sync());
  const QByteArray before = contentOf(path);
  fillUp();

  prefs->remove(removed);
  prefs->setString(language, QStringLiteral("de"));
  EXPECT_FALSE(prefs->sync());
  EXPECT_TRUE(contentOf(path) == before) << "the file is whole after the failed save";
  EXPECT_FALSE(prefs->contains(removed));
  EXPECT_EQ(prefs->stringValue(language), u"de");
  EXPECT_EQ(filesIn(dir.path()), (QStringList{"Corvane.conf", "filler"}));

  ASSERT_TRUE(QFile::remove(filler));
  EXPECT_TRUE(prefs->sync()) << "room again";
  prefs.reset();
  const QByteArray saved = contentOf(path);
  {
    Preferences reopened(path);
    EXPECT_FALSE(reopened.contains(removed));
    EXPECT_EQ(reopened.stringValue(language), u"de");
    EXPECT_EQ(reopened.stringValue(QStringLiteral("corvane.key.59")), QString(100, u'v'));

    // The app quits with a change on the full file system: the file stays whole too.
    fillUp();
    reopened.setString(language, QStringLiteral("fr"));
  }
  EXPECT_TRUE(contentOf(path) == saved) << "the file is whole after the quit";
  EXPECT_EQ(filesIn(dir.path()), (QStringList{"Corvane.conf", "filler"}));
}

// What the preferences guard against: QSettings alone, on a disk that runs out of room, replaces a
// good file with a cut one and reports no error.
TEST(PreferencesSaveTest, QSettingsAloneCommitsAFileCutShort) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("plain.conf"));
  writeFile(path, "[General]\nkey=" + QByteArray(8000, 'v') + "\n");
  QSettings::Status status;
  {
    QSettings settings(path, QSettings::IniFormat);
    test::FileSizeLimit fullDisk(1024);
    settings.setValue(QStringLiteral("Corvane.appLanguage"), QStringLiteral("de"));
    settings.sync();
    status = settings.status();
  }
  if (contentOf(path).size() > 1024) GTEST_SKIP() << "this Qt's QSettings keeps the old file";
  EXPECT_EQ(status, QSettings::NoError);
}

// A preferences file kept elsewhere behind a symbolic link: QSettings replaces the link's target,
// so that is the file kept safe.
TEST(PreferencesSaveTest, ALinkedFileKeepsItsTargetsLastCompleteContent) {
  QTemporaryDir dir;
  const QString target = dir.filePath(QStringLiteral("dotfiles/Corvane.conf"));
  const QString path = dir.filePath(QStringLiteral("config/Corvane.conf"));
  ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("dotfiles"))));
  ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("config"))));
  writeFile(target, "[General]\n" + QByteArray("key=") + QByteArray(8000, 'v') + "\n");
  ASSERT_TRUE(QFile::link(target, path));
  const QByteArray before = contentOf(target);

  Preferences prefs(path);
  {
    test::FileSizeLimit fullDisk(1024);
    prefs.setString(QStringLiteral("Corvane.appLanguage"), QStringLiteral("de"));
    EXPECT_FALSE(prefs.sync());
  }
  EXPECT_TRUE(contentOf(target) == before) << "the target changed";
  EXPECT_TRUE(QFileInfo(path).isSymLink());
  EXPECT_EQ(filesIn(dir.filePath(QStringLiteral("dotfiles"))), QStringList{"Corvane.conf"});

  EXPECT_TRUE(prefs.sync());
  EXPECT_TRUE(QFileInfo(path).isSymLink());
  EXPECT_EQ(Preferences(target).stringValue(QStringLiteral("Corvane.appLanguage")), u"de");
}

// A save cut short between the file's replacement and its check (the process ended) leaves the
// last complete file under a second name: the next start takes it back.
TEST_F(PreferencesTest, ASaveCutShortIsUndoneAtTheNextStart) {
  writeFile(path() + QStringLiteral(".previous"), "[General]\nCorvane.appLanguage=de\nk=1\n");
  writeFile(path(), "[General]\nCorvane.appLanguage=de\nk");
  Preferences prefs(path());
  EXPECT_EQ(prefs.int64Value(QStringLiteral("k")), 1);
  EXPECT_EQ(filesIn(dir_.path()), QStringList{"Corvane.conf"});
}

// What a save or a reading cut short (the process ended) left beside the file is gone at the next
// start, and the file keeps what it holds; so is the second name an earlier version's save left
// when it ended before writing (both names are then one file). Other files stay.
TEST_F(PreferencesTest, WhatASaveOrAReadingCutShortLeftIsRemovedAtTheNextStart) {
  const QByteArray content = "[General]\nCorvane.appLanguage=de\nk=1\n";
  const QString uuid = QUuid::createUuid().toString(QUuid::Id128);
  const QString saving = QStringLiteral("Corvane.conf.saving-") + uuid;
  writeFile(path(), content);
  writeFile(dir_.filePath(saving), "[General]\nCorvane.app");
  writeFile(dir_.filePath(saving + QStringLiteral(".lock")), "4242\n");
  writeFile(dir_.filePath(saving + QStringLiteral(".Ab12Cd")), "[Gen");
  ASSERT_TRUE(QFile::link(dir_.filePath(QStringLiteral("missing")),
                          dir_.filePath(QStringLiteral("Corvane.conf.saving-x"))));
  const QString reading = dir_.filePath(QStringLiteral("Corvane.conf.reading-") + uuid);
  const QString previous = dir_.filePath(QStringLiteral("Corvane.conf.previous"));
  ASSERT_EQ(::link(QFile::encodeName(path()).constData(), QFile::encodeName(reading).constData()),
            0);
  ASSERT_EQ(::link(QFile::encodeName(path()).constData(), QFile::encodeName(previous).constData()),
            0);
  writeFile(dir_.filePath(QStringLiteral("other.conf.saving-1")), "other");
  writeFile(dir_.filePath(QStringLiteral("Corvane.conf.damaged-20260101-000000000")), "{}");

  Preferences prefs(path());
  EXPECT_EQ(prefs.int64Value(QStringLiteral("k")), 1);
  EXPECT_EQ(contentOf(path()), content);
  EXPECT_EQ(filesIn(dir_.path()),
            (QStringList{"Corvane.conf", "Corvane.conf.damaged-20260101-000000000",
                         "other.conf.saving-1"}));
}

// A file the app cannot have written is set aside under another name, kept as it was, and the
// preferences start empty; a file the app wrote, or one merely cut short, is read as it is.
TEST(PreferencesDamageTest, AnUnreadableFileIsSetAsideAndTheRestAreRead) {
  QByteArray randomBytes(64 * 1024, Qt::Uninitialized);
  QRandomGenerator generator(7);
  generator.fillRange(reinterpret_cast<quint32*>(randomBytes.data()),
                      randomBytes.size() / sizeof(quint32));
  QByteArray appWritten;
  {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Corvane.conf"));
    {
      Preferences prefs(path);
      setOddValues(prefs);
      ASSERT_TRUE(prefs.sync());
    }
    appWritten = contentOf(path);
  }

  struct Row {
    const char* name;
    QByteArray content;
    bool setAside;
    const char* language;  // Corvane.appLanguage as read afterwards
  };
  const Row rows[] = {
      {"64 KiB of random bytes", randomBytes, true, nullptr},
      {"a JSON document", "{\n  \"profiles\": [],\n  \"version\": 1\n}\n", true, nullptr},
      {"a JSON document QSettings reads as a key", "{\"Corvane.appLanguage\":\"x=de\"}", true,
       nullptr},
      {"a JSON array QSettings reads as a section", "[{\"profiles\":[]}]", true, nullptr},
      {"NUL bytes after the keys", QByteArray("[General]\nCorvane.appLanguage=de\n\0\0\0\n", 37),
       true, nullptr},
      {"lines of text that are no INI", "Corvane.appLanguage=de\nthis is not\nan INI file\n", true,
       nullptr},
      {"an empty file", "", false, nullptr},
      {"the file the app wrote", appWritten, false, "zh-Hant"},
      {"a last line cut inside its key", "[General]\nCorvane.appLanguage=de\nCorvane.sel", false,
       "de"},
      {"a last section line cut short", "[General]\nCorvane.appLanguage=de\n[grou", false, "de"},
      {"comments, blank lines, a quoted value across lines",
       "; written by hand\n\n[General]\nnote=\"first\nsecond\"\nCorvane.appLanguage=de\n", false,
       "de"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Corvane.conf"));
    writeFile(path, row.content);
    test::SystemLogCapture log(QString::fromLatin1(kLogCategory));

    Preferences prefs(path);
    const QStringList aside = QDir(dir.path()).entryList({"Corvane.conf.damaged-*"}, QDir::Files);
    EXPECT_EQ(prefs.stringValue(QStringLiteral("Corvane.appLanguage")),
              row.language ? std::optional(QString::fromUtf8(row.language)) : std::nullopt);
    if (!row.setAside) {
      EXPECT_TRUE(aside.isEmpty());
      EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
      EXPECT_TRUE(contentOf(path) == row.content) << "read without a rewrite";
      continue;
    }
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(contentOf(dir.filePath(aside.first())) == row.content) << "kept as it was";
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().contains(QStringLiteral("damaged preferences file set aside")))
        << log.lines().first().toStdString();

    // A clean start: what is saved now is all the file holds, no junk of the damaged one.
    prefs.setBool(QStringLiteral("Corvane.vpnDataConsentAccepted.v1"), true);
    ASSERT_TRUE(prefs.sync());
    EXPECT_EQ(contentOf(path), "[General]\nCorvane.vpnDataConsentAccepted.v1=true\n");
  }
}

}  // namespace
}  // namespace corvane
