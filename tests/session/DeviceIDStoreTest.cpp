/*
 * Pins down how DeviceIDStore settles on one device identifier. A hardware serial combined with
 * the bundle identifier gives a derived one that wins over a stored item; without a serial the
 * stored item is kept, and with neither a random one is created and written. Fakes replace the
 * secret store and, in most tests, the hardware, and their call records show what was touched.
 * runSync() drives each asynchronous call to its result. Each test declares its fakes before the
 * store that uses them, so they outlive it.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "platform/HardwareIdentity.h"
#include "platform/LinuxHardwareIdentity.h"
#include "session/AppSessionError.h"
#include "session/AppVersion.h"
#include "session/DeviceIDStore.h"
#include "support/FakeSecretStore.h"
#include "support/RunSync.h"

namespace corvane {
namespace {

using test::FakeSecretStore;
using Operation = FakeSecretStore::Operation;

// Service, account and bundle identifier come from the production constants, while the derived
// identifier below is a literal. Changing the bundle identifier therefore fails these tests and
// does not silently move the expectation along.
const QString kService = QString::fromLatin1(DeviceIDStore::kService);
const QString kAccount = QString::fromLatin1(DeviceIDStore::kAccount);
const QString kBundle = QString::fromLatin1(kAppBundleIdentifier);
const QString kSerial = QStringLiteral("3D1219C7C4C5404AAA1F6D2A48ADFDA4");
// Pinned: every installed device's identifier depends on the derivation staying exactly this.
const QString kDerived = QStringLiteral("4a669f84-55de-5989-a4e4-40d8e9e7ff9e");
const QString kReadFailed = QStringLiteral("Could not read device identity.");
const QString kWriteFailed = QStringLiteral("Could not save device identity.");

// Starts without a serial, which stands for a machine that has no hardware value; a test assigns
// one to switch to the derived path.
class FakeHardwareIdentity final : public HardwareIdentity {
 public:
  std::optional<QString> hardwareSerial() const override {
    ++calls;
    return serial;
  }
  std::optional<QString> serial;
  // Mutable because hardwareSerial() is const yet has to count its calls.
  mutable int calls = 0;
};

// Accepts only lower-case hex in groups of 8-4-4-4-12. It does not look at version or variant, so
// callers check those digits separately.
bool isCanonical(const QString& identifier) {
  static const QRegularExpression kForm(
      QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
  return kForm.match(identifier).hasMatch();
}

TEST(DeviceIDDerivationTest, IsAVersion5IdentifierStablePerMachine) {
  EXPECT_EQ(DeviceIDStore::deriveDeviceID(kBundle, kSerial), kDerived);
  EXPECT_EQ(DeviceIDStore::deriveDeviceID(kBundle, QStringLiteral("C02XK0AAJG5J")),
            QStringLiteral("2c66accd-5a2c-5d12-8015-6c153be434d0"));

  QSet<QString> seen;
  for (int i = 0; i < 200; ++i) {
    // Builds 32-digit upper-case hex serials shaped like kSerial. For i = 1 the number is 7919, or
    // 1EEF after 28 zeros. Multiples of a non-zero step differ, so 200 serials must give 200
    // identifiers.
    const QString serial = QStringLiteral("%1").arg(i * 7919, 32, 16, QLatin1Char('0')).toUpper();
    const QString id = DeviceIDStore::deriveDeviceID(kBundle, serial);
    ASSERT_TRUE(isCanonical(id)) << id.toStdString();
    // Index 14 is the first digit of the third group, which holds the version. Index 19 opens the
    // fourth group, where the standard variant allows only 8, 9, a or b.
    EXPECT_EQ(id[14], QLatin1Char('5')) << id.toStdString();
    EXPECT_TRUE(QStringLiteral("89ab").contains(id[19])) << id.toStdString();
    EXPECT_EQ(DeviceIDStore::deriveDeviceID(kBundle, serial), id) << "stable for one machine";
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200) << "each machine id gives its own identifier";
}

// The bundle identifier is part of the input, but its case is not: another application on the same
// machine gets another identifier, while a change of case alone keeps it.
TEST(DeviceIDDerivationTest, DependsOnTheBundleIdentifierInLowerCase) {
  EXPECT_EQ(DeviceIDStore::deriveDeviceID(kBundle.toUpper(), kSerial), kDerived);
  EXPECT_NE(DeviceIDStore::deriveDeviceID(QStringLiteral("com.example.other"), kSerial), kDerived);
}

// Both inputs are required. Each line uses a new store, so no answer can come from a value kept
// earlier.
TEST(DeviceIDDerivationTest, AbsentWithoutSerialOrBundleIdentifier) {
  FakeSecretStore secrets;
  FakeHardwareIdentity hardware;
  EXPECT_EQ(DeviceIDStore(secrets, hardware, kBundle).derivedDeviceID(), std::nullopt);
  hardware.serial = kSerial;
  EXPECT_EQ(DeviceIDStore(secrets, hardware, kBundle).derivedDeviceID(), kDerived);
  EXPECT_EQ(DeviceIDStore(secrets, hardware, QString()).derivedDeviceID(), std::nullopt);
}

// The file holds the digits of kSerial in lower case with a leading space and a CR LF ending.
// Reaching kDerived shows that neither spacing nor case in the file changes the identifier.
TEST(DeviceIDDerivationTest, MachineIDFileEntersTrimmedAndUpperCased) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("machine-id"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(" 3d1219c7c4c5404aaa1f6d2a48adfda4\r\n");
  // Closing flushes the buffered text to disk before the reader opens the file by path.
  file.close();
  FakeSecretStore secrets;
  const LinuxHardwareIdentity hardware({path});
  // The temporary store lives until the end of the full expression, so it is still there while
  // runSync() finishes the call.
  EXPECT_EQ(test::runSync(DeviceIDStore(secrets, hardware, kBundle).loadOrCreateDeviceID()),
            kDerived);
}

// What the secret store holds before the call. With unavailable an item does exist but reads fail,
// which is different from none.
enum class Item { none, derived, other, zeroBytes, notUtf8, unavailable };

// A damaged item is an error with or without hardware and is left in place. An unreadable store is
// an error only without hardware, since a new random identifier could then replace one that
// exists.
TEST(DeviceIDStoreTest, LoadOrCreateFollowsTheHardwareThenTheStoredItem) {
  // Valid in form but different from kDerived, so the result shows which source won.
  const QString other = QStringLiteral("11111111-2222-4333-8444-555555555555");
  struct Row {
    const char* name;
    bool hasSerial;
    Item item;
    bool writeUnavailable;
    // Expected: an identifier (empty = a new random one) or an error text.
    QString identifier;
    QString error;
    // Counts attempts to write, not successes, so the rows with a refused write expect 1.
    int writes;
  };
  const Row rows[] = {
      {"hardware, no item: derived and stored", true, Item::none, false, kDerived, {}, 1},
      {"hardware, same item: not rewritten", true, Item::derived, false, kDerived, {}, 0},
      {"hardware, other item: hardware wins", true, Item::other, false, kDerived, {}, 1},
      {"hardware, zero-byte item", true, Item::zeroBytes, false, {}, kReadFailed, 0},
      {"hardware, item not UTF-8", true, Item::notUtf8, false, {}, kReadFailed, 0},
      // No secret store on this desktop: the derived identifier is what the item would hold; it
      // serves this launch and nothing is written.
      {"hardware, store unavailable: derived, not written",
       true,
       Item::unavailable,
       false,
       kDerived,
       {},
       0},
      {"hardware, write refused", true, Item::none, true, {}, kWriteFailed, 1},
      {"no hardware, stored item kept", false, Item::other, false, other, {}, 0},
      {"no hardware, no item: random", false, Item::none, false, {}, {}, 1},
      {"no hardware, zero-byte item", false, Item::zeroBytes, false, {}, kReadFailed, 0},
      {"no hardware, store unavailable: nothing replaced",
       false,
       Item::unavailable,
       false,
       {},
       kReadFailed,
       0},
      {"no hardware, write refused", false, Item::none, true, {}, kWriteFailed, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // New fakes for each row start the call counts at zero and leave no item from the row before.
    FakeSecretStore secrets;
    FakeHardwareIdentity hardware;
    if (row.hasSerial) hardware.serial = kSerial;
    std::optional<QByteArray> before;
    switch (row.item) {
      case Item::none:
        break;
      case Item::derived:
        before = kDerived.toUtf8();
        break;
      case Item::other:
        before = other.toUtf8();
        break;
      case Item::zeroBytes:
        // An item with no bytes is still an item: the optional has a value here, unlike in the
        // case for none.
        before = QByteArray();
        break;
      case Item::notUtf8:
        // The byte 0xff cannot occur in UTF-8. The length is given explicitly so that exactly
        // these five bytes are stored.
        before = QByteArray("\xff\xfe\x80id", 5);
        break;
      case Item::unavailable:
        before = other.toUtf8();
        // Only reads fail. The other identifier is still planted, so the checks below can show
        // that it was not overwritten.
        secrets.setUnavailable(Operation::read);
        break;
    }
    // put() plants the item directly and is not counted as a replace, which the rows expecting 0
    // writes depend on.
    if (before) secrets.put(kService, kAccount, *before);
    secrets.setUnavailable(Operation::replace, row.writeUnavailable);
    DeviceIDStore store(secrets, hardware, kBundle);

    QString identifier;
    QString error;
    try {
      identifier = test::runSync(store.loadOrCreateDeviceID());
    } catch (const AppSessionError& e) {
      error = e.description();
    }

    // The text stays empty on success, so this one comparison catches both a missing error and an
    // unexpected one.
    EXPECT_EQ(error, row.error);
    EXPECT_EQ(secrets.callCount(Operation::replace), row.writes);
    EXPECT_EQ(secrets.callCount(Operation::remove), 0) << "an item is never deleted";
    if (!row.error.isEmpty()) {
      // Where nothing was stored, before has no value, so this also requires that a refused write
      // left no item behind.
      EXPECT_EQ(secrets.value(kService, kAccount), before) << "a failure leaves the item as it was";
      continue;
    }
    if (row.identifier.isEmpty()) {
      EXPECT_TRUE(isCanonical(identifier)) << identifier.toStdString();
      EXPECT_EQ(identifier[14], QLatin1Char('4')) << "a random identifier is version 4";
    } else {
      EXPECT_EQ(identifier, row.identifier);
    }
    if (row.item == Item::unavailable) {
      EXPECT_EQ(secrets.value(kService, kAccount), before) << "an unavailable store is not written";
      continue;
    }
    // The item must equal what the caller received. For the random case this is the proof that the
    // new identifier was stored and not just returned.
    EXPECT_EQ(secrets.value(kService, kAccount), identifier.toUtf8());
  }
}

TEST(DeviceIDStoreTest, SecondCallTouchesNeitherStoreNorHardware) {
  FakeSecretStore secrets;
  FakeHardwareIdentity hardware;
  hardware.serial = kSerial;
  DeviceIDStore store(secrets, hardware, kBundle);
  const QString first = test::runSync(store.loadOrCreateDeviceID());
  // Clears what the first call recorded, so the checks at the end count only the later calls.
  secrets.clearCalls();
  hardware.calls = 0;
  secrets.setAllUnavailable();

  for (int call = 2; call <= 3; ++call) {
    EXPECT_EQ(test::runSync(store.loadOrCreateDeviceID()), first) << "call " << call;
  }
  // The returned value alone would prove little: with a serial present, an unavailable store still
  // yields the derived identifier. The empty call list and the zero hardware count show that it
  // was kept in memory.
  EXPECT_TRUE(secrets.calls().isEmpty());
  EXPECT_EQ(hardware.calls, 0);
}

// A locked keyring at start that opens later: the derived identifier serves meanwhile without
// being written, and the first call after the keyring opens stores it.
TEST(DeviceIDStoreTest, AStoreThatOpensLaterGetsTheDerivedIdentifier) {
  FakeSecretStore secrets;
  FakeHardwareIdentity hardware;
  hardware.serial = kSerial;
  DeviceIDStore store(secrets, hardware, kBundle);
  secrets.setAllUnavailable();
  EXPECT_EQ(test::runSync(store.loadOrCreateDeviceID()), kDerived);
  // Serving the derived identifier while the store is shut does not settle the matter; the store
  // has to be tried again later, which the write below confirms.
  EXPECT_EQ(test::runSync(store.loadOrCreateDeviceID()), kDerived);

  secrets.setAllUnavailable(false);
  EXPECT_EQ(test::runSync(store.loadOrCreateDeviceID()), kDerived);
  EXPECT_EQ(secrets.value(kService, kAccount), kDerived.toUtf8());
  // From here on a recorded call would mean that the stored identifier was not kept in memory.
  secrets.clearCalls();
  EXPECT_EQ(test::runSync(store.loadOrCreateDeviceID()), kDerived);
  EXPECT_TRUE(secrets.calls().isEmpty()) << "kept from the call that could store it";
}

TEST(DeviceIDStoreTest, FailedCallCachesNothingAndTheNextOneStartsAgain) {
  FakeSecretStore secrets;
  FakeHardwareIdentity hardware;
  hardware.serial = kSerial;
  DeviceIDStore store(secrets, hardware, kBundle);
  // A zero-byte item makes the first call fail even though a serial is present.
  secrets.put(kService, kAccount, QByteArray());
  EXPECT_THROW(test::runSync(store.loadOrCreateDeviceID()), AppSessionError);

  secrets.put(kService, kAccount, kDerived.toUtf8());
  // Reset because the failed call may have asked the hardware too. The count of 1 below then
  // belongs to the second call alone, which had to start from the beginning.
  hardware.calls = 0;
  EXPECT_EQ(test::runSync(store.loadOrCreateDeviceID()), kDerived);
  EXPECT_EQ(hardware.calls, 1);
}

TEST(DeviceIDStoreTest, RandomIdentifierIsLowerCaseAndSurvivesARestart) {
  FakeSecretStore secrets;
  FakeHardwareIdentity hardware;
  const QString first =
      test::runSync(DeviceIDStore(secrets, hardware, kBundle).loadOrCreateDeviceID());
  EXPECT_EQ(first, first.toLower());

  // A new store over the same fakes acts as a restart: memory is gone and only the written item
  // remains. Without a serial, the item is the only way to get the same identifier again.
  DeviceIDStore restarted(secrets, hardware, kBundle);
  EXPECT_EQ(test::runSync(restarted.loadOrCreateDeviceID()), first);
  // Counts over both stores: the first wrote once, the second only read.
  EXPECT_EQ(secrets.callCount(Operation::replace), 1);
}

// Callers that ask while the store has not answered share one load: a machine without a
// hardware value gets one random identifier, not one per caller.
TEST(DeviceIDStoreTest, CallsWhileTheStoreAnswersShareOneLoad) {
  FakeSecretStore secrets;
  FakeHardwareIdentity hardware;
  DeviceIDStore store(secrets, hardware, kBundle);
  // Has to come before both calls, or the first could finish before the second one joins it.
  secrets.holdAnswers();
  auto first = store.loadOrCreateDeviceID();
  auto second = store.loadOrCreateDeviceID();
  EXPECT_EQ(store.expectedDeviceID(), std::nullopt) << "not known before the store answers";
  // The answers must be released before the waits below, which depend on them.
  secrets.holdAnswers(false);
  const QString identifier = test::runSync(std::move(first));
  EXPECT_EQ(test::runSync(std::move(second)), identifier);
  // One read and one write for two callers. Separate loads could each find no item and create
  // different random identifiers.
  EXPECT_EQ(secrets.callCount(Operation::read), 1);
  EXPECT_EQ(secrets.callCount(Operation::replace), 1);
  EXPECT_EQ(store.expectedDeviceID(), identifier);
}

TEST(DeviceIDStoreTest, TheHardwareDerivedIdentifierIsExpectedBeforeAnyLoad) {
  FakeSecretStore secrets;
  FakeHardwareIdentity hardware;
  hardware.serial = kSerial;
  DeviceIDStore store(secrets, hardware, kBundle);
  // With a serial the answer needs no load and no store access, in contrast to the machine without
  // one above, where it stays unknown until the store answers.
  EXPECT_EQ(store.expectedDeviceID(), kDerived);
  EXPECT_TRUE(secrets.calls().isEmpty());
}

TEST(DeviceIDStoreTest, ReadStoredIDReportsMissingAndUnusableItems) {
  FakeSecretStore secrets;
  FakeHardwareIdentity hardware;
  DeviceIDStore store(secrets, hardware, kBundle);
  // A missing item is a normal result without a value, not an error; only an item that exists but
  // cannot be used throws.
  EXPECT_EQ(test::runSync(store.readStoredID()), std::nullopt);

  test::runSync(store.writeStoredID(QStringLiteral("abc")));
  // The text comes back as written although it is not a canonical identifier, so this level does
  // not check the form.
  EXPECT_EQ(test::runSync(store.readStoredID()), QStringLiteral("abc"));
  // The last recorded call is the read just above, so these lines confirm the service and account
  // it used.
  EXPECT_EQ(secrets.calls().last().service, kService);
  EXPECT_EQ(secrets.calls().last().account, kAccount);

  secrets.put(kService, kAccount, QByteArray());
  EXPECT_THROW(test::runSync(store.readStoredID()), AppSessionError);
}

}  // namespace
}  // namespace corvane
