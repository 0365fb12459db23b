/*
 * Checks a store that keeps VPN profiles in one JSON file and whose operations are QCoro tasks,
 * driven to their end by runSync. Each test has its own temporary directory, and a second store on
 * the same path plays the part of a restarted application. Operations take effect in the order
 * they are called, even when none is awaited, and a failed save or removal must leave the file as
 * it was. Other tests cover the value kinds the file keeps apart, its permissions, damaged content
 * and the session that belongs to each profile.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <limits>
#include <optional>

#include "platform/JsonTunnelProfileStore.h"
#include "support/Detach.h"
#include "support/FileSizeLimit.h"
#include "support/RunSync.h"
#include "support/SystemLogCapture.h"

namespace corvane {
namespace {

using test::runSync;

// The identifier stays empty, so the first save has to assign one; a test that needs a known
// identifier sets it afterwards.
TunnelProfile makeProfile(const QString& routeName, qint64 routeId) {
  TunnelProfile profile;
  profile.localizedDescription = QStringLiteral("Corvane VPN");
  profile.enabled = true;
  profile.protocolConfiguration =
      TunnelProviderProtocol{QStringLiteral("com.example.provider"), QStringLiteral("Corvane"),
                             ProviderConfiguration{{QStringLiteral("routeID"), routeId},
                                                   {QStringLiteral("routeName"), routeName},
                                                   {QStringLiteral("profileVersion"), qint64(2)}}};
  return profile;
}

// Works only on profiles shaped like those of makeProfile: neither the protocol nor the provider
// configuration is checked for being absent, and std::get throws if routeName holds an integer.
QStringList routeNames(const QList<TunnelProfile>& profiles) {
  QStringList names;
  for (const TunnelProfile& profile : profiles) {
    names.append(std::get<QString>(
        profile.protocolConfiguration->providerConfiguration->value(QStringLiteral("routeName"))));
  }
  return names;
}

class JsonTunnelProfileStoreTest : public ::testing::Test {
 protected:
  // The config folder does not exist at first, so the store has to create it on its first save.
  QString profilesFile() const {
    return directory.filePath(QStringLiteral("config/profiles.json"));
  }
  // A missing file and an empty one both give an empty array.
  QByteArray fileBytes() const {
    QFile file(profilesFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // Declared before the store, whose initialiser uses it. Members are destroyed in reverse order,
  // so the store is gone before its directory is deleted.
  QTemporaryDir directory;
  JsonTunnelProfileStore store{profilesFile(), directory.filePath(QStringLiteral("runtime"))};
};

TEST_F(JsonTunnelProfileStoreTest, KeepsProfilesInFirstSavedOrderAcrossSavesRemovalsAndRestarts) {
  EXPECT_TRUE(runSync(store.loadAll()).isEmpty()) << "no file yet means no profiles";

  // save returns the profile as stored, with its new identifier, which the later calls need.
  const TunnelProfile tokyo = runSync(store.save(makeProfile("Tokyo", 1)));
  const TunnelProfile oslo = runSync(store.save(makeProfile("Oslo", 2)));
  const TunnelProfile lima = runSync(store.save(makeProfile("Lima", 3)));
  EXPECT_FALSE(tokyo.identifier.isEmpty());
  EXPECT_NE(tokyo.identifier, oslo.identifier);
  EXPECT_EQ(routeNames(runSync(store.loadAll())), (QStringList{"Tokyo", "Oslo", "Lima"}));

  TunnelProfile changedOslo = makeProfile("Oslo 2", 22);
  // The identifier alone decides between replacing and adding; route name and route id may both
  // differ.
  changedOslo.identifier = oslo.identifier;
  runSync(store.save(changedOslo));
  EXPECT_EQ(routeNames(runSync(store.loadAll())), (QStringList{"Tokyo", "Oslo 2", "Lima"}))
      << "saving a stored profile replaces it in place";
  EXPECT_EQ(runSync(store.reload(oslo.identifier)), changedOslo);

  runSync(store.remove(tokyo.identifier));
  EXPECT_EQ(routeNames(runSync(store.loadAll())), (QStringList{"Oslo 2", "Lima"}));
  // The profile still carries its old identifier. The store accepts it although no entry has it
  // any more, but the old place in the order is lost.
  runSync(store.save(tokyo));
  EXPECT_EQ(routeNames(runSync(store.loadAll())), (QStringList{"Oslo 2", "Lima", "Tokyo"}))
      << "a removed profile saved again goes to the end";

  // The new store has loaded nothing yet, so equal lists mean that both order and content come
  // from the file.
  JsonTunnelProfileStore restarted(profilesFile(), directory.filePath(QStringLiteral("runtime")));
  EXPECT_EQ(runSync(restarted.loadAll()), runSync(store.loadAll()));
}

// Operations called while earlier ones still read or write the file (none is awaited before the
// next is called) behave as if each had completed before the next: none loses an earlier one's
// change, and each sees them all.
TEST_F(JsonTunnelProfileStoreTest, OverlappingOperationsEachSeeTheChangesOfThoseBefore) {
  TunnelProfile tokyo = makeProfile("Tokyo", 1);
  // Identifiers are set beforehand because later calls have to name these profiles before any save
  // has returned. The store keeps an identifier it is given.
  tokyo.identifier = QStringLiteral("tokyo");
  TunnelProfile oslo = makeProfile("Oslo", 2);
  oslo.identifier = QStringLiteral("oslo");
  TunnelProfile lima = makeProfile("Lima", 3);
  lima.identifier = QStringLiteral("lima");
  TunnelProfile changedTokyo = makeProfile("Tokyo 2", 11);
  changedTokyo.identifier = tokyo.identifier;

  // The tasks are held in variables so that all nine calls are made before the first one is
  // awaited. Each result depends on its place in the sequence: reloadingTokyo still gets "Tokyo",
  // since changingTokyo comes later, loadingTwo gets two profiles, and loadingLast gets the
  // changed Tokyo and no Oslo.
  QCoro::Task<TunnelProfile> savingTokyo = store.save(tokyo);
  QCoro::Task<TunnelProfile> savingOslo = store.save(oslo);
  QCoro::Task<TunnelProfile> reloadingTokyo = store.reload(tokyo.identifier);
  QCoro::Task<QList<TunnelProfile>> loadingTwo = store.loadAll();
  QCoro::Task<TunnelProfile> savingLima = store.save(lima);
  QCoro::Task<TunnelProfile> changingTokyo = store.save(changedTokyo);
  QCoro::Task<void> removingOslo = store.remove(oslo.identifier);
  QCoro::Task<TunnelProfile> reloadingOslo = store.reload(oslo.identifier);
  QCoro::Task<QList<TunnelProfile>> loadingLast = store.loadAll();

  // A QCoro task can be moved but not copied, so each one is handed over to runSync.
  EXPECT_EQ(runSync(std::move(savingTokyo)), tokyo);
  EXPECT_EQ(runSync(std::move(savingOslo)), oslo);
  EXPECT_EQ(runSync(std::move(reloadingTokyo)), tokyo);
  EXPECT_EQ(routeNames(runSync(std::move(loadingTwo))), (QStringList{"Tokyo", "Oslo"}));
  EXPECT_EQ(runSync(std::move(savingLima)), lima);
  EXPECT_EQ(runSync(std::move(changingTokyo)), changedTokyo);
  runSync(std::move(removingOslo));
  // The removal was called just before this reload, so the profile is gone by the time the reload
  // has its turn.
  EXPECT_THROW(runSync(std::move(reloadingOslo)), TunnelConfigurationError);
  EXPECT_EQ(routeNames(runSync(std::move(loadingLast))), (QStringList{"Tokyo 2", "Lima"}));

  JsonTunnelProfileStore restarted(profilesFile(), directory.filePath(QStringLiteral("runtime")));
  EXPECT_EQ(routeNames(runSync(restarted.loadAll())), (QStringList{"Tokyo 2", "Lima"}));
}

// A store that goes while its writes are still queued completes them first.
TEST_F(JsonTunnelProfileStoreTest, AStoreThatGoesCompletesItsQueuedWritesFirst) {
  QStringList names;
  {
    // The inner scope destroys this store right after the five calls, while saves may still be
    // waiting, so its destructor has to see them through.
    JsonTunnelProfileStore leaving(profilesFile(), directory.filePath(QStringLiteral("runtime")));
    for (int i = 0; i < 5; ++i) {
      names.append(QStringLiteral("Route %1").arg(i));
      // Nobody awaits these saves, so a lost one shows only in the list read back below.
      detach(leaving.save(makeProfile(names.last(), i)));
    }
  }
  // This is another store on the same file: the names are there only if the writes reached the
  // disk, and in call order.
  EXPECT_EQ(routeNames(runSync(store.loadAll())), names);
  // The detached tasks must also come to an end, not stay suspended on a store that no longer
  // exists.
  EXPECT_TRUE(test::waitUntil([] { return runningDetachedTasks() == 0; }));
}

TEST_F(JsonTunnelProfileStoreTest, ReloadAndRemoveOfAMissingProfileFailAsStale) {
  // Saving and removing first gives an identifier that was once valid, with a file that exists but
  // no longer lists it.
  const TunnelProfile saved = runSync(store.save(makeProfile("Tokyo", 1)));
  runSync(store.remove(saved.identifier));
  for (const char* operation : {"reload", "remove"}) {
    try {
      if (QLatin1String(operation) == QLatin1String("reload")) {
        runSync(store.reload(saved.identifier));
      } else {
        runSync(store.remove(saved.identifier));
      }
      // Reached only when the call returned instead of throwing.
      ADD_FAILURE() << operation << " of a removed profile succeeded";
    } catch (const TunnelConfigurationError& error) {
      EXPECT_EQ(error.code(), TunnelConfigurationError::Code::stale) << operation;
      // A code has meaning only within its domain, so both are compared.
      EXPECT_EQ(error.domain(), QStringLiteral("NEConfigurationErrorDomain")) << operation;
    }
  }
}

TEST_F(JsonTunnelProfileStoreTest, IntegersAndTextsStayApartThroughTheFile) {
  struct Row {
    const char* key;
    ProviderConfigurationValue value;
  };
  // The text "2" must not come back as the number 2, nor " 443" lose its blank. The largest
  // qint64, 9223372036854775807, needs 63 bits, while a double holds 53 exactly, so it would come
  // back changed if it passed through one.
  const Row rows[] = {
      {"profileVersion", qint64(2)},
      {"textVersion", QStringLiteral("2")},
      {"largest", std::numeric_limits<qint64>::max()},
      {"smallest", std::numeric_limits<qint64>::min()},
      {"negative", qint64(-443)},
      {"empty", QString()},
      {"unicode", QStringLiteral("Zürich 東京 🚀")},
      {"digitsWithSpace", QStringLiteral(" 443")},
  };
  TunnelProfile profile;
  profile.protocolConfiguration =
      TunnelProviderProtocol{"bundle", "Corvane", ProviderConfiguration{}};
  for (const Row& row : rows)
    profile.protocolConfiguration->providerConfiguration->insert(row.key, row.value);
  const QString id = runSync(store.save(profile)).identifier;

  // Read through a second store, so that the values come from the file and not from anything the
  // first one remembers.
  JsonTunnelProfileStore restarted(profilesFile(), directory.filePath(QStringLiteral("runtime")));
  const ProviderConfiguration loaded =
      *runSync(restarted.reload(id)).protocolConfiguration->providerConfiguration;
  for (const Row& row : rows) {
    ASSERT_TRUE(loaded.contains(row.key)) << row.key;
    // index tells which alternative the variant holds. It is compared separately so that a changed
    // kind is reported as such.
    EXPECT_EQ(loaded.value(row.key).index(), row.value.index()) << row.key << ": kind changed";
    EXPECT_EQ(loaded.value(row.key), row.value) << row.key;
  }
  // The loop looks only for the expected keys; the count also catches an entry added on the way.
  EXPECT_EQ(loaded.size(), qsizetype(std::size(rows)));
}

TEST_F(JsonTunnelProfileStoreTest, AbsentProtocolAndAbsentProviderConfigurationStayAbsent) {
  TunnelProfile withoutProtocol;
  withoutProtocol.localizedDescription = "bare";
  TunnelProfile withoutConfiguration;
  // The trailing braces leave the optional configuration unset, while ProviderConfiguration{}
  // further down is a configuration that is present but has no entries. The file has to keep these
  // two apart.
  withoutConfiguration.protocolConfiguration = TunnelProviderProtocol{"bundle", "Corvane", {}};
  TunnelProfile withEmptyConfiguration;
  withEmptyConfiguration.protocolConfiguration =
      TunnelProviderProtocol{"bundle", "Corvane", ProviderConfiguration{}};
  for (const TunnelProfile& profile :
       {withoutProtocol, withoutConfiguration, withEmptyConfiguration}) {
    TunnelProfile saved = runSync(store.save(profile));
    // Compared with what save returned, since the input has no identifier yet.
    EXPECT_EQ(runSync(store.reload(saved.identifier)), saved);
  }
}

TEST_F(JsonTunnelProfileStoreTest, ValuesOfOtherKindsInTheFileAreLeftOut) {
  // Nothing has been saved yet, so the folder has to be made by hand.
  QDir().mkpath(QFileInfo(profilesFile()).absolutePath());
  QFile file(profilesFile());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // A configuration value is either an integer or a text, so two of the six entries can be kept.
  // The fraction, the boolean, the list and the null are dropped one by one, and neither they nor
  // the absent description make the file count as damaged.
  file.write(R"({"version":1,"profiles":[{"identifier":"a","enabled":true,
    "protocolConfiguration":{"providerBundleIdentifier":"b","serverAddress":"Corvane",
    "providerConfiguration":{"routePort":443,"profileVersion":"2","ratio":2.5,"flag":true,
    "list":[1],"nothing":null}}}]})");
  file.close();
  const ProviderConfiguration loaded =
      *runSync(store.reload("a")).protocolConfiguration->providerConfiguration;
  EXPECT_EQ(loaded, (ProviderConfiguration{{"routePort", qint64(443)},
                                           {"profileVersion", QStringLiteral("2")}}));
}

TEST_F(JsonTunnelProfileStoreTest, TheFileIsReadableByTheUserOnlyAfterEverySave) {
  const TunnelProfile saved = runSync(store.save(makeProfile("Tokyo", 1)));
  const auto userOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  // Qt reports the current user's rights a second time as ReadUser and WriteUser, so without the
  // mask the comparison with userOnly would fail even at mode 0600.
  const auto mask = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                    QFileDevice::WriteOther | QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  EXPECT_EQ(QFile::permissions(profilesFile()) & mask, userOnly);
  // A file that takes the place of the old one brings its own mode with it, so one check after the
  // first save would not be enough.
  runSync(store.save(saved));
  EXPECT_EQ(QFile::permissions(profilesFile()) & mask, userOnly) << "after replacing the file";
  runSync(store.remove(saved.identifier));
  EXPECT_EQ(QFile::permissions(profilesFile()) & mask, userOnly) << "after a removal";
  const auto directoryOthers = QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                               QFileDevice::ReadOther | QFileDevice::ExeOther;
  EXPECT_EQ(QFile::permissions(QFileInfo(profilesFile()).absolutePath()) & directoryOthers, 0)
      << "the directory the store created is the user's only";
}

TEST_F(JsonTunnelProfileStoreTest, AnInjectedFailureFailsOnceAndChangesNothing) {
  using Operation = JsonTunnelProfileStore::Operation;
  const TunnelProfile stored = runSync(store.save(makeProfile("Tokyo", 1)));
  struct Row {
    const char* name;
    Operation operation;
    // Holds a function and not a started task, so that the failure can be set up before the
    // operation begins.
    std::function<QCoro::Task<void>()> call;
  };
  // These lambdas are coroutines that reach store and stored through their captures, so the
  // closures have to live until the tasks end; the array keeps them for the whole test.
  const Row rows[] = {
      {"loadAll", Operation::loadAll, [&]() -> QCoro::Task<void> { co_await store.loadAll(); }},
      {"save", Operation::save,
       [&]() -> QCoro::Task<void> { co_await store.save(makeProfile("Oslo", 2)); }},
      {"reload", Operation::reload,
       [&]() -> QCoro::Task<void> { co_await store.reload(stored.identifier); }},
      {"remove", Operation::remove,
       [&]() -> QCoro::Task<void> { co_await store.remove(stored.identifier); }},
  };
  for (const Row& row : rows) {
    const QByteArray before = fileBytes();
    // The failure applies to the next call of this one operation and is used up by it.
    store.failNext(row.operation,
                   TunnelConfigurationError(TunnelConfigurationError::Code::permissionDenied,
                                            "permission denied by the user"));
    try {
      runSync(row.call());
      ADD_FAILURE() << row.name << " did not fail";
    } catch (const TunnelConfigurationError& error) {
      EXPECT_EQ(error.code(), TunnelConfigurationError::Code::permissionDenied) << row.name;
      EXPECT_EQ(error.description(), "permission denied by the user") << row.name;
    }
    EXPECT_EQ(fileBytes(), before) << row.name << " changed the file";
    // A size of 1 means that Oslo was not added and Tokyo not removed. In the loadAll row it also
    // shows that the same operation works again on the second call.
    EXPECT_EQ(runSync(store.loadAll()).size(), 1) << row.name;
  }
  EXPECT_NO_THROW(runSync(store.remove(stored.identifier))) << "each failure happens once";
}

// Damage from outside (the store itself replaces the file atomically) must not block every later
// connect: the damaged file is kept aside under another name, logged, and the store starts empty.
TEST_F(JsonTunnelProfileStoreTest, ADamagedFileIsSetAsideAndTheStoreStartsAfresh) {
  struct Row {
    const char* name;
    QByteArray content;
  };
  // Only the first row is broken JSON. The others parse but have the wrong shape: the profile list
  // must be present, and each profile needs an identifier that is a text, so 7 counts as damage.
  const Row rows[] = {
      {"not JSON", "{\"profiles\": ["},
      {"no profile list", "{\"version\":1}"},
      {"profile of the wrong shape", "{\"profiles\":[{\"identifier\":7}]}"},
      {"profile without identifier", "{\"profiles\":[{\"enabled\":true}]}"},
  };
  ASSERT_TRUE(QDir().mkpath(QFileInfo(profilesFile()).absolutePath()));
  for (const Row& row : rows) {
    QDir folder(QFileInfo(profilesFile()).absolutePath());
    // Files set aside by the previous row are cleared, so that the count of one below belongs to
    // this row.
    for (const QString& aside : folder.entryList({"*.damaged-*"}, QDir::Files)) {
      folder.remove(aside);
    }
    QFile file(profilesFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(row.content);
    file.close();

    // Created anew for each row and before the load, so the single line expected below comes from
    // this row's file.
    test::SystemLogCapture log(QStringLiteral("com.velmora.corvane.vpn-profiles"));
    EXPECT_TRUE(runSync(store.loadAll()).isEmpty()) << row.name;
    const QStringList aside = folder.entryList({"profiles.json.damaged-*"}, QDir::Files);
    // Fatal, because first() needs a list that is not empty.
    ASSERT_EQ(aside.size(), 1) << row.name;
    QFile kept(folder.filePath(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), row.content) << row.name << ": the damaged bytes are kept";
    ASSERT_EQ(log.lines().size(), 1) << row.name;
    EXPECT_TRUE(log.lines().first().contains("damaged VPN profiles file set aside")) << row.name;

    // The next connect's save works, and the store reads back what it saved.
    const TunnelProfile saved = runSync(store.save(makeProfile("Oslo", 2)));
    const QList<TunnelProfile> loaded = runSync(store.loadAll());
    ASSERT_EQ(loaded.size(), 1) << row.name;
    EXPECT_EQ(loaded.first(), saved) << row.name;
    ASSERT_TRUE(QFile::remove(profilesFile()));
  }
}

// A full disk: the save fails as a read/write error (so the connect that saves fails), and the
// stored profiles stay as they were, byte for byte, instead of a cut file that the next load would
// take for damage and set aside.
TEST_F(JsonTunnelProfileStoreTest, ASaveThatRunsOutOfRoomFailsAndKeepsTheStoredProfiles) {
  const TunnelProfile tokyo = runSync(store.save(makeProfile("Tokyo", 1)));
  const QByteArray before = fileBytes();
  // If one profile already takes more than 100 bytes, a file with two is sure to hit the limit
  // below, so the save cannot succeed by being small.
  ASSERT_GT(before.size(), 100);

  // Carried out of the block so that the checks, and any output they write, run outside the scope
  // of the limit.
  std::optional<TunnelConfigurationError> failure;
  {
    test::FileSizeLimit fullDisk(100);
    try {
      runSync(store.save(makeProfile("Oslo", 2)));
    } catch (const TunnelConfigurationError& error) {
      failure = error;
    }
  }
  ASSERT_TRUE(failure.has_value()) << "the save did not fail";
  EXPECT_EQ(failure->code(), TunnelConfigurationError::Code::readWriteFailed);
  EXPECT_EQ(fileBytes(), before);
  EXPECT_EQ(runSync(store.loadAll()), QList<TunnelProfile>{tokyo});
  // Hidden files are listed too, so a temporary file with a leading dot would be noticed.
  EXPECT_EQ(QDir(QFileInfo(profilesFile()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
            QStringList{"profiles.json"})
      << "nothing set aside, nothing left beside it";
}

TEST_F(JsonTunnelProfileStoreTest, AnUnwritableFileFailsAsAReadWriteError) {
  // A profiles path whose directory is a plain file cannot be written.
  QFile blocker(directory.filePath("blocker"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  JsonTunnelProfileStore blocked(directory.filePath("blocker/profiles.json"), directory.path());
  try {
    runSync(blocked.save(makeProfile("Tokyo", 1)));
    ADD_FAILURE() << "saved below a file";
  } catch (const TunnelConfigurationError& error) {
    // The same code as for a full disk: callers need not tell a path that cannot be created from a
    // write that breaks off.
    EXPECT_EQ(error.code(), TunnelConfigurationError::Code::readWriteFailed);
  }
}

TEST_F(JsonTunnelProfileStoreTest, EachProfileHasOneSessionForTheLifeOfTheStore) {
  const TunnelProfile tokyo = runSync(store.save(makeProfile("Tokyo", 1)));
  const TunnelProfile oslo = runSync(store.save(makeProfile("Oslo", 2)));
  // The same identifier gives the same object each time, so callers may hold on to the pointer
  // instead of asking again.
  TunnelSession* session = store.session(tokyo.identifier);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(store.session(tokyo.identifier), session);
  EXPECT_NE(store.session(oslo.identifier), session);
  EXPECT_EQ(session->status(), TunnelSessionStatus::disconnected);

  // Removal does not take the session away: the pointer stays usable, and it is start that fails,
  // with a session error and not the stale configuration error that the store's own calls give.
  runSync(store.remove(tokyo.identifier));
  try {
    runSync(session->start({}));
    ADD_FAILURE() << "started the session of a removed profile";
  } catch (const TunnelSessionError& error) {
    EXPECT_EQ(error.code(), TunnelSessionError::Code::configurationInvalid);
  }
}

}  // namespace
}  // namespace corvane
