#include "support/Preferences.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "support/FileSizeLimit.h"
#include "support/RunSync.h"
#include "support/SystemLogCapture.h"
#include "support/TestFiles.h"

namespace corvane {
namespace {

using test::contentOf;
using test::writeFile;

constexpr auto kLogCategory = "com.velmora.corvane.preferences";

QStringList filesIn(const QString& directory) {
  return QDir(directory).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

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
    prefs.setBytes(QStringLiteral("corvane.plans.config.cache"), QByteArray("{\"ok\":true}\0x", 13));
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
  const auto ownerBits = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                         QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                         QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                         QFileDevice::ReadOther | QFileDevice::WriteOther |
                         QFileDevice::ExeOther;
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
    EXPECT_EQ(QFile::permissions(file) & ownerBits, ownerOnly) << qPrintable(file) << " after a write";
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
    for (int i = 0; i < 60; ++i) {
      prefs->setString(QStringLiteral("corvane.key.%1").arg(i), QString(100, u'v'));
    }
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

// Changes made while a save is in flight (held here by holding the file's lock, which QSettings
// waits for) are in effect at once, and the save that follows on its own puts them in the file
// with the first save's change: nothing is lost or written out of order.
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
      QLockFile fileLock(path + QStringLiteral(".lock"));
      ASSERT_TRUE(fileLock.tryLock());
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
