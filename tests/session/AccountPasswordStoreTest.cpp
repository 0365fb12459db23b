/*
 * Checks how AccountPasswordStore keeps one account credential as a JSON item in a secret store.
 * The item's service comes from the bundle identifier and its account name is fixed, so a later
 * save replaces the earlier credential. The tests drive the store through runSync and look at the
 * same FakeSecretStore directly, both to read or plant raw items and to make single operations
 * unavailable. Reading treats failures as no password, saving throws, and removing returns a
 * status.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "session/AccountPasswordStore.h"
#include "session/AppSessionError.h"
#include "support/FakeSecretStore.h"
#include "support/RunSync.h"

namespace corvane {
namespace {

using test::FakeSecretStore;
using Operation = FakeSecretStore::Operation;

const QString kBundle = QStringLiteral("com.velmora.corvanevpn.tarnwick.macos");
const QString kService = kBundle + QStringLiteral(".account-password");
const QString kAccount = QStringLiteral("current-account");

TEST(AccountPasswordStoreTest, ItemIsAddressedByBundleIdentifier) {
  FakeSecretStore secrets;
  EXPECT_EQ(AccountPasswordStore(secrets, QStringLiteral("org.example.app")).service(),
            QStringLiteral("org.example.app.account-password"));
  // An empty bundle identifier falls back to the one in kBundle, so the service name never begins
  // with a bare dot.
  EXPECT_EQ(AccountPasswordStore(secrets, QString()).service(), kService);
}

TEST(AccountPasswordStoreTest, SavedCredentialIsJSONUnderItsAddress) {
  FakeSecretStore secrets;
  // The password holds a quote and a space, so it comes back whole only if it is escaped properly
  // in the JSON.
  test::runSync(AccountPasswordStore(secrets, kBundle)
                    .save(QStringLiteral("alice"), QStringLiteral("p\"w 1")));
  const auto stored = secrets.value(kService, kAccount);
  ASSERT_TRUE(stored.has_value());
  const QJsonObject json = QJsonDocument::fromJson(*stored).object();
  EXPECT_EQ(json.value(QStringLiteral("username")).toString(), QStringLiteral("alice"));
  EXPECT_EQ(json.value(QStringLiteral("password")).toString(), QStringLiteral("p\"w 1"));
  EXPECT_EQ(json.size(), 2);
}

TEST(AccountPasswordStoreTest, PasswordOnlyForTheExactUserName) {
  FakeSecretStore secrets;
  // The store keeps working on this fake after construction, so the fake is declared first and is
  // destroyed last.
  AccountPasswordStore store(secrets, kBundle);
  test::runSync(store.save(QStringLiteral("alice"), QStringLiteral("secret")));
  struct Row {
    QString username;
    std::optional<QString> expected;
  };
  // The name has to match exactly: case and trailing spaces count, and an empty name does not act
  // as a wildcard.
  const Row rows[] = {
      {QStringLiteral("alice"), QStringLiteral("secret")},
      {QStringLiteral("Alice"), std::nullopt},
      {QStringLiteral("ALICE"), std::nullopt},
      {QStringLiteral("alice "), std::nullopt},
      {QStringLiteral("bob"), std::nullopt},
      {QString(), std::nullopt},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(test::runSync(store.password(row.username)), row.expected)
        << row.username.toStdString();
  }
}

TEST(AccountPasswordStoreTest, UnusableItemsGiveNoPasswordAndStay) {
  struct Row {
    const char* name;
    std::optional<QByteArray> item;
    bool unavailable;
  };
  // "No item" leaves the fake empty, while "zero bytes" plants an item that exists but has no
  // content. The last row holds a well-formed credential, so there the missing password can come
  // only from the failed read.
  const Row rows[] = {
      {"no item", std::nullopt, false},
      {"zero bytes", QByteArray(), false},
      {"not JSON", QByteArray("\xff\xfe", 2), false},
      {"no password", QByteArray(R"({"username":"alice"})"), false},
      {"password not text", QByteArray(R"({"username":"alice","password":1})"), false},
      {"store unavailable", QByteArray(R"({"username":"alice","password":"p"})"), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeSecretStore secrets;
    if (row.item) secrets.put(kService, kAccount, *row.item);
    secrets.setUnavailable(Operation::read, row.unavailable);
    EXPECT_EQ(
        test::runSync(AccountPasswordStore(secrets, kBundle).password(QStringLiteral("alice"))),
        std::nullopt);
    // Reading must not clean up what it cannot use; a store that is unavailable for a moment would
    // otherwise cost the user a good credential.
    EXPECT_EQ(secrets.callCount(Operation::remove), 0);
    // value() still returns the item while reads are unavailable, so it can be compared in every
    // row.
    EXPECT_EQ(secrets.value(kService, kAccount), row.item);
  }
}

TEST(AccountPasswordStoreTest, FailedSaveKeepsTheEarlierCredential) {
  FakeSecretStore secrets;
  AccountPasswordStore store(secrets, kBundle);
  test::runSync(store.save(QStringLiteral("alice"), QStringLiteral("old")));
  // Saving goes through replace, so blocking that one operation makes save fail.
  secrets.setUnavailable(Operation::replace);
  EXPECT_THROW(test::runSync(store.save(QStringLiteral("alice"), QStringLiteral("new"))),
               AppSessionError);
  // Removing the old item before writing the new one would lose both when the write fails.
  EXPECT_EQ(secrets.callCount(Operation::remove), 0);
  EXPECT_EQ(test::runSync(store.password(QStringLiteral("alice"))), QStringLiteral("old"));

  secrets.setUnavailable(Operation::replace, false);
  // Both names share one address, so saving bob overwrites alice.
  test::runSync(store.save(QStringLiteral("bob"), QStringLiteral("new")));
  EXPECT_EQ(test::runSync(store.password(QStringLiteral("alice"))), std::nullopt)
      << "one credential at a time";
  EXPECT_EQ(test::runSync(store.password(QStringLiteral("bob"))), QStringLiteral("new"));
}

TEST(AccountPasswordStoreTest, RemoveReportsWhatHappened) {
  FakeSecretStore secrets;
  AccountPasswordStore store(secrets, kBundle);
  test::runSync(store.save(QStringLiteral("alice"), QStringLiteral("p")));
  secrets.setUnavailable(Operation::remove);
  // The order matters: the failed attempt has to leave the item in place for the next call to
  // report found, and that call has to delete it for the last one to report notFound.
  EXPECT_EQ(test::runSync(store.remove()), SecretStore::Status::unavailable);
  EXPECT_TRUE(secrets.value(kService, kAccount).has_value());
  secrets.setUnavailable(Operation::remove, false);
  EXPECT_EQ(test::runSync(store.remove()), SecretStore::Status::found);
  EXPECT_EQ(test::runSync(store.remove()), SecretStore::Status::notFound);
}

}  // namespace
}  // namespace corvane
