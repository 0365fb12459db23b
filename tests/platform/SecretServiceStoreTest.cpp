// clang-format off
// glib's headers use `signals` as an identifier, which Qt defines as a macro: include them first.
#include <libsecret/secret.h>
// clang-format on

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/SecretServiceKeyExchange.h"
#include "platform/SecretServiceStore.h"
#include "support/PrivateSessionBus.h"
#include "support/RunSync.h"
#include "support/SecretServiceProvider.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Status = SecretStore::Status;
using test::PrivateSessionBus;
using test::SecretServiceProvider;

// This helper and the two after it wait for the result of an asynchronous store call, so that most
// tests read as a plain sequence. Tests about overlapping calls use the store directly and pass
// the pending results to runSync later.
SecretStore::ReadResult readNow(SecretStore& store, const QString& service,
                                const QString& account) {
  return test::runSync(store.read(service, account));
}

bool replaceNow(SecretStore& store, const QString& service, const QString& account,
                const QByteArray& value) {
  return test::runSync(store.replace(service, account, value));
}

Status removeNow(SecretStore& store, const QString& service, const QString& account) {
  return test::runSync(store.remove(service, account));
}

// Set by scripts/test, which starts a keyring: there the tests must run, not skip.
constexpr const char* kRequireKeyringVariable = "CORVANE_REQUIRE_KEYRING";
// Names the scenario a child process runs (see SecretStoreChildTest).
constexpr const char* kChildVariable = "CORVANE_SECRET_STORE_CHILD";
// Bounds a child process, so that one that hangs fails its test instead of holding up the whole
// run.
constexpr int kChildTimeoutMs = 60'000;

// Services unique to each run, so that the tests never touch a real user's items.
QString testService() {
  // The random part has 122 random bits, so two runs against the same keyring, even at the same
  // time, do not meet each other's items.
  return QStringLiteral("com.velmora.corvane.tests.") +
         QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The attributes "service" and "account" of any schema, borrowing the two texts' bytes.
GHashTable* serviceAndAccount(const QByteArray& service, const QByteArray& account) {
  // The table is made without free functions, so it releases neither keys nor values. Both byte
  // arrays must stay alive and unchanged until the table is released, which is why the callers
  // keep them in named variables.
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("service"),
                      const_cast<char*>(service.constData()));
  g_hash_table_insert(attributes, const_cast<char*>("account"),
                      const_cast<char*>(account.constData()));
  return attributes;
}

// The number of items under (service, account) in any schema, counted on the Secret Service.
int itemCount(const QString& service, const QString& account) {
  GError* error = nullptr;
  // No session is opened because counting reads no secret.
  SecretService* connection = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  if (!connection) {
    ADD_FAILURE() << (error ? error->message : "no Secret Service");
    if (error) g_error_free(error);
    // No count can be -1, so a caller's comparison fails too and does not take an error for "no
    // items".
    return -1;
  }
  const QByteArray serviceText = service.toUtf8();
  const QByteArray accountText = account.toUtf8();
  GHashTable* attributes = serviceAndAccount(serviceText, accountText);
  // The null schema makes the search go by the two attributes alone. Without SECRET_SEARCH_ALL it
  // would stop at one match, and a doubled item would go unnoticed.
  GList* items = secret_service_search_sync(connection, nullptr, attributes, SECRET_SEARCH_ALL,
                                            nullptr, &error);
  g_hash_table_unref(attributes);
  g_object_unref(connection);
  if (error) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return -1;
  }
  const int count = static_cast<int>(g_list_length(items));
  // Releases the list together with the reference it holds on each item.
  g_list_free_full(items, g_object_unref);
  return count;
}

// Removes every item under (service, account), in any schema.
void removeAllItems(const QString& service, const QString& account) {
  const QByteArray serviceText = service.toUtf8();
  const QByteArray accountText = account.toUtf8();
  GHashTable* attributes = serviceAndAccount(serviceText, accountText);
  GError* error = nullptr;
  // Finding nothing to remove also returns false but sets no error, so the result is ignored and
  // only `error` counts as a failure.
  secret_service_clear_sync(nullptr, nullptr, attributes, nullptr, &error);
  g_hash_table_unref(attributes);
  if (error) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
  }
}

// The schema the app's libsecret-based versions stored their items with.
constexpr const char* kAppSchema = "com.velmora.corvane.GenericPassword";

// The zeroed struct leaves the entry after the two attributes empty, which ends the list for
// libsecret. `name` is kept as a pointer, so it must outlive the schema; the callers pass string
// literals or constants. With SECRET_SCHEMA_NONE the schema's name takes part in matching, as the
// attribute "xdg:schema".
SecretSchema libsecretSchema(const char* name) {
  SecretSchema schema{};
  schema.name = name;
  schema.flags = SECRET_SCHEMA_NONE;
  schema.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
  schema.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
  return schema;
}

// Stores an item as the app's libsecret-based versions did: through libsecret, in the schema
// `schemaName`, in the default collection, replacing a matching item.
bool libsecretStore(const char* schemaName, const QString& service, const QString& account,
                    const QByteArray& value) {
  // One error variable serves all steps, because a step runs only if the one before it succeeded;
  // it is therefore set at most once and reported at the end.
  GError* error = nullptr;
  // Unlike counting, storing sends a secret, which needs a session.
  SecretService* connection = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  SecretCollection* collection =
      connection ? secret_collection_for_alias_sync(connection, "default", SECRET_COLLECTION_NONE,
                                                    nullptr, &error)
                 : nullptr;
  bool stored = false;
  if (collection) {
    const SecretSchema schema = libsecretSchema(schemaName);
    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    // The null at the end closes the variable argument list; without it libsecret would read past
    // the arguments.
    GHashTable* attributes = secret_attributes_build(&schema, "service", serviceText.constData(),
                                                     "account", accountText.constData(), nullptr);
    // The length is passed explicitly, so values with NUL bytes are stored whole.
    SecretValue* secret =
        secret_value_new(value.constData(), value.size(), "application/octet-stream");
    // The same label form that the store itself writes, as StoresWhatLibsecretFinds checks.
    const QByteArray label = QStringLiteral("Corvane (%1)").arg(service).toUtf8();
    // SECRET_ITEM_CREATE_REPLACE overwrites an item with the same attributes instead of adding a
    // second one beside it.
    SecretItem* item = secret_item_create_sync(collection, &schema, attributes, label.constData(),
                                               secret, SECRET_ITEM_CREATE_REPLACE, nullptr, &error);
    stored = item != nullptr;
    if (item) g_object_unref(item);
    secret_value_unref(secret);
    g_hash_table_unref(attributes);
    g_object_unref(collection);
  }
  if (connection) g_object_unref(connection);
  if (error) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
  }
  return stored;
}

// An item as libsecret reads it.
struct LibsecretItem {
  QByteArray value;
  QString label;
  QString schemaAttribute;  // "xdg:schema"
};

// The items a libsecret search in the app's schema finds under (service, account), read through
// libsecret's own encrypted session.
std::vector<LibsecretItem> libsecretSearch(const QString& service, const QString& account) {
  std::vector<LibsecretItem> found;
  GError* error = nullptr;
  SecretService* connection = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (!connection) {
    ADD_FAILURE() << (error ? error->message : "no Secret Service");
    if (error) g_error_free(error);
    return found;
  }
  const SecretSchema schema = libsecretSchema(kAppSchema);
  const QByteArray serviceText = service.toUtf8();
  const QByteArray accountText = account.toUtf8();
  GHashTable* attributes = secret_attributes_build(&schema, "service", serviceText.constData(),
                                                   "account", accountText.constData(), nullptr);
  // SECRET_SEARCH_LOAD_SECRETS fetches the values along with the items; without it
  // secret_item_get_secret() below would have nothing to return. SECRET_SEARCH_ALL lets the
  // callers see duplicates.
  GList* items = secret_service_search_sync(
      connection, &schema, attributes,
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr,
      &error);
  g_hash_table_unref(attributes);
  g_object_unref(connection);
  if (error) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return found;
  }
  for (GList* node = items; node; node = node->next) {
    auto* item = static_cast<SecretItem*>(node->data);
    LibsecretItem read;
    // Null when the item's secret could not be loaded, for instance because it is locked; `value`
    // then stays empty.
    if (SecretValue* secret = secret_item_get_secret(item)) {
      gsize length = 0;
      // The bytes belong to `secret`, so they are copied with their length before it is released.
      const gchar* bytes = secret_value_get(secret, &length);
      read.value = QByteArray(bytes, static_cast<qsizetype>(length));
      secret_value_unref(secret);
    }
    // libsecret returns a copy of the label, which the caller has to free.
    gchar* label = secret_item_get_label(item);
    read.label = QString::fromUtf8(label);
    g_free(label);
    GHashTable* itemAttributes = secret_item_get_attributes(item);
    // The looked-up text belongs to the table and is converted before the table is released. An
    // item without the attribute gives a null pointer, which becomes an empty string.
    read.schemaAttribute = QString::fromUtf8(
        static_cast<const char*>(g_hash_table_lookup(itemAttributes, "xdg:schema")));
    g_hash_table_unref(itemAttributes);
    found.push_back(read);
  }
  g_list_free_full(items, g_object_unref);
  return found;
}

class SecretServiceStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A read of an item that cannot exist tells the two cases apart: "not found" means that a
    // service answered, "unavailable" that there is none to test against.
    if (readNow(store_, service_, QStringLiteral("probe")).status == Status::unavailable) {
      if (qEnvironmentVariableIsSet(kRequireKeyringVariable)) {
        FAIL() << "the keyring that the test run started is not reachable";
      }
      GTEST_SKIP() << "no Secret Service reachable";
    }
  }
  // Removes each account name the tests use under both service names. The results are ignored
  // because most of these items do not exist in a given test, and because this also runs after
  // SetUp has skipped.
  void TearDown() override {
    for (const QString& account : {QStringLiteral("a"), QStringLiteral("b")}) {
      removeNow(store_, service_, account);
      removeNow(store_, otherService_, account);
    }
  }

  SecretServiceStore store_;
  // Each test has a fixture object of its own and so new names; nothing left by one test can be
  // found by another.
  const QString service_ = testService();
  const QString otherService_ = testService();
  const QString account_ = QStringLiteral("a");
};

TEST_F(SecretServiceStoreTest, MissingItemIsNotFound) {
  EXPECT_EQ(readNow(store_, service_, account_).status, Status::notFound);
  // Removing what is not there reports "not found", so a caller can tell it from a removal that
  // took place and from a service that did not answer.
  EXPECT_EQ(removeNow(store_, service_, account_), Status::notFound);
}

TEST_F(SecretServiceStoreTest, ServiceAndAccountAddressSeparateItems) {
  const QString b = QStringLiteral("b");
  // The three items differ pairwise in the account or in the service, so a search that ignored
  // either attribute would return or overwrite the wrong value.
  ASSERT_TRUE(replaceNow(store_, service_, account_, "one"));
  ASSERT_TRUE(replaceNow(store_, service_, b, "two"));
  ASSERT_TRUE(replaceNow(store_, otherService_, account_, "three"));

  EXPECT_EQ(readNow(store_, service_, account_).value, "one");
  EXPECT_EQ(readNow(store_, service_, b).value, "two");
  EXPECT_EQ(readNow(store_, otherService_, account_).value, "three");
  EXPECT_EQ(readNow(store_, service_, QStringLiteral("A")).status, Status::notFound)
      << "accounts match exactly";

  // Removing one item must leave the two that share its service or its account.
  EXPECT_EQ(removeNow(store_, service_, account_), Status::found);
  EXPECT_EQ(readNow(store_, service_, b).value, "two");
  EXPECT_EQ(readNow(store_, otherService_, account_).value, "three");
}

// Items in users' keyrings were written through libsecret; both versions of the app must keep
// finding each other's items, attribute for attribute.
TEST_F(SecretServiceStoreTest, ReadsReplacesAndRemovesWhatLibsecretStored) {
  // The length is given because the second byte is NUL: two bytes and the nine letters of
  // "libsecret" make 11. Read as C text, the value would end after one byte.
  const QByteArray earlier("\x01\x00libsecret", 11);
  ASSERT_TRUE(libsecretStore(kAppSchema, service_, account_, earlier));
  const auto read = readNow(store_, service_, account_);
  EXPECT_EQ(read.status, Status::found);
  EXPECT_EQ(read.value, earlier);

  ASSERT_TRUE(replaceNow(store_, service_, account_, "later"));
  // Counted across all schemas, so a second item written with slightly different attributes would
  // show here even if libsecret's search missed it.
  EXPECT_EQ(itemCount(service_, account_), 1) << "the libsecret item is replaced, not joined";
  const std::vector<LibsecretItem> found = libsecretSearch(service_, account_);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].value, "later");

  EXPECT_EQ(removeNow(store_, service_, account_), Status::found);
  EXPECT_TRUE(libsecretSearch(service_, account_).empty());
}

TEST_F(SecretServiceStoreTest, StoresWhatLibsecretFinds) {
  // One byte that is not UTF-8, "stored", a NUL and "here" make 12 bytes; a conversion to text on
  // the way would change them.
  const QByteArray value("\xffstored\x00here", 12);
  ASSERT_TRUE(replaceNow(store_, service_, account_, value));
  const std::vector<LibsecretItem> found = libsecretSearch(service_, account_);
  ASSERT_EQ(found.size(), 1u) << "a libsecret search in the app's schema finds the item";
  EXPECT_EQ(found[0].value, value);
  EXPECT_EQ(found[0].label, QStringLiteral("Corvane (%1)").arg(service_));
  EXPECT_EQ(found[0].schemaAttribute, QString::fromLatin1(kAppSchema));
  // gnome-keyring keeps no content type (it answers "text/plain" for every item), so the
  // "application/octet-stream" the store sends cannot be read back here.
}

TEST_F(SecretServiceStoreTest, ItemsOfAnotherSchemaAreNotOurs) {
  // As `secret-tool store service … account …` would leave it.
  ASSERT_TRUE(libsecretStore("org.freedesktop.Secret.Generic", service_, account_, "theirs"));
  // Service and account match, but the schema's name does not, so the search must include it.
  // Otherwise the next write would overwrite another program's item.
  EXPECT_EQ(readNow(store_, service_, account_).status, Status::notFound);
  ASSERT_TRUE(replaceNow(store_, service_, account_, "ours"));
  EXPECT_EQ(readNow(store_, service_, account_).value, "ours");
  EXPECT_EQ(itemCount(service_, account_), 2) << "the other schema's item stays as it was";
  EXPECT_EQ(removeNow(store_, service_, account_), Status::found);
  EXPECT_EQ(itemCount(service_, account_), 1);
  // The fixture's clean-up goes through the store, which leaves the other schema's item alone, so
  // it has to be removed here.
  removeAllItems(service_, account_);
}

// --- Each real provider, on a private bus of its own ---

constexpr const char* kSecretsName = "org.freedesktop.secrets";
constexpr const char* kSecretsPath = "/org/freedesktop/secrets";
// How many reads ManyReadsAllSucceed makes against each provider; more through this variable.
constexpr const char* kReadCountVariable = "CORVANE_SECRET_STORE_READS";
constexpr int kDefaultReadCount = 300;

// The items under (service, account) in any schema and collection, locked ones included, as the
// provider's own search lists them.
int countItems(const QDBusConnection& bus, const QString& service, const QString& account) {
  // Asks over D-Bus directly, without the store or libsecret, so that the count does not depend on
  // the code under test. A search returns paths and no secrets, so it needs no session.
  QDBusMessage message = QDBusMessage::createMethodCall(
      QString::fromLatin1(kSecretsName), QString::fromLatin1(kSecretsPath),
      QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
  message << QVariant::fromValue(QMap<QString, QString>{{QStringLiteral("service"), service},
                                                        {QStringLiteral("account"), account}});
  const QDBusMessage reply = bus.call(message, QDBus::Block, 10'000);
  // The reply holds two lists, unlocked and locked items. The size is checked first because both
  // positions are read below.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
    ADD_FAILURE() << "SearchItems failed: " << reply.errorMessage().toStdString();
    return -1;
  }
  return static_cast<int>(qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0)).size() +
                          qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1)).size());
}

// Finds the default collection's path by its alias, then reads that object's Locked property. No
// value means that a call failed; compared with true or false it equals neither, so a failed call
// does not pass for a state.
std::optional<bool> collectionLocked(const QDBusConnection& bus) {
  QDBusMessage alias = QDBusMessage::createMethodCall(
      QString::fromLatin1(kSecretsName), QString::fromLatin1(kSecretsPath),
      QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
  alias << QStringLiteral("default");
  const QDBusMessage path = bus.call(alias, QDBus::Block, 10'000);
  if (path.type() != QDBusMessage::ReplyMessage) return std::nullopt;
  QDBusMessage get = QDBusMessage::createMethodCall(
      QString::fromLatin1(kSecretsName), path.arguments().at(0).value<QDBusObjectPath>().path(),
      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
  const QDBusMessage locked = bus.call(get, QDBus::Block, 10'000);
  if (locked.type() != QDBusMessage::ReplyMessage) return std::nullopt;
  // Properties.Get wraps its result in a D-Bus variant, which has to be unpacked before the
  // boolean can be read.
  return locked.arguments().at(0).value<QDBusVariant>().variant().toBool();
}

// Asks KWallet's own interface, since the wallet can be open while its Secret Service collection
// still reads locked. A call that fails counts as not open.
bool kWalletOpen(const QDBusConnection& bus) {
  QDBusMessage message = QDBusMessage::createMethodCall(
      QStringLiteral("org.kde.kwalletd5"), QStringLiteral("/modules/kwalletd5"),
      QStringLiteral("org.kde.KWallet"), QStringLiteral("isOpen"));
  message << QStringLiteral("kdewallet");
  const QDBusMessage reply = bus.call(message, QDBus::Block, 10'000);
  return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().at(0).toBool();
}

// One provider of each kind for the whole program, started when a test first needs it: a
// KeePassXC or a KWallet takes a second or two to come up.
class Providers final : public ::testing::Environment {
 public:
  static SecretServiceProvider& get(SecretServiceProvider::Kind kind) {
    auto& running = instances();
    auto found = running.find(kind);
    if (found == running.end()) {
      // The entry is kept even if the provider failed to start, so later tests report the same
      // failure at once instead of waiting for another attempt.
      found = running.emplace(kind, std::make_unique<SecretServiceProvider>(kind)).first;
    }
    return *found->second;
  }
  // Before the application goes: a provider's processes are stopped through its event loop.
  void TearDown() override { instances().clear(); }

 private:
  static std::map<SecretServiceProvider::Kind, std::unique_ptr<SecretServiceProvider>>&
  instances() {
    // A local static is created on first use, so it does not depend on the order in which the
    // program's globals are set up.
    static std::map<SecretServiceProvider::Kind, std::unique_ptr<SecretServiceProvider>> running;
    return running;
  }
};
// Registered while globals are set up, before the tests run. GoogleTest takes ownership of the
// environment and deletes it, so nothing here does.
[[maybe_unused]] ::testing::Environment* const kProviders =
    ::testing::AddGlobalTestEnvironment(new Providers);

// A provider that cannot start fails the test where scripts/test installed every provider, and
// skips it elsewhere.
#define REQUIRE_RUNNING(provider)                                                       \
  do {                                                                                  \
    if (!(provider).isRunning()) {                                                      \
      if (qEnvironmentVariableIsSet(kRequireKeyringVariable)) {                         \
        FAIL() << "the provider did not start: " << (provider).failure().toStdString(); \
      }                                                                                 \
      GTEST_SKIP() << (provider).failure().toStdString();                               \
    }                                                                                   \
  } while (false)

// Runs each of its tests once for each kind of provider. The tests share the provider process, so
// a test that locks or stops it has to bring it back, and one that writes must leave no item
// behind.
class SecretServiceProviderStoreTest
    : public ::testing::TestWithParam<SecretServiceProvider::Kind> {
 protected:
  void SetUp() override {
    provider_ = &Providers::get(GetParam());
    // The macro returns from SetUp when the provider is not running, so `store_` stays null;
    // TearDown relies on that.
    REQUIRE_RUNNING(*provider_);
    store_ = std::make_unique<SecretServiceStore>(provider_->bus());
  }
  void TearDown() override {
    if (!store_) return;
    // A test that failed halfway may have left the collection locked, and a removal would then be
    // refused. The comparison with true also skips the unlock when the state could not be read.
    if (collectionLocked(provider_->bus()) == true) provider_->unlock();
    removeNow(*store_, service_, account_);
  }

  SecretServiceProvider::Run secretTool(const QStringList& arguments,
                                        const QByteArray& input = {}) const {
    return provider_->secretTool(arguments, input);
  }
  // Names and values in turn, as secret-tool expects them on its command line. The schema is
  // passed as an ordinary attribute, which makes the tool's items match the store's.
  QStringList ourAttributes() const {
    return {QStringLiteral("xdg:schema"), QStringLiteral("com.velmora.corvane.GenericPassword"),
            QStringLiteral("service"),    service_,
            QStringLiteral("account"),    account_};
  }

  SecretServiceProvider* provider_ = nullptr;
  std::unique_ptr<SecretServiceStore> store_;
  const QString service_ = testService();
  const QString account_ = QStringLiteral("a");
};

TEST_P(SecretServiceProviderStoreTest, WritesReadsReplacesAndRemoves) {
  struct Row {
    const char* name;
    QByteArray first;
    QByteArray second;
  };
  // The rows cover values that a text conversion, a length taken up to a NUL or a leftover of the
  // old value would spoil. An empty value must read as found with no bytes, not as missing, both
  // when created and when it replaces another. The large row shrinks from 65536 bytes to 3, so
  // bytes left over would show.
  const Row rows[] = {
      {"text", "4a669f84-55de-5989-a4e4-40d8e9e7ff9e", "{\"accessToken\":\"t\"}"},
      {"zero bytes", QByteArray(), "x"},
      {"not UTF-8, with NUL", QByteArray("\xff\x00\xfe\x80", 4), QByteArray(16, 'b')},
      {"large, then small", QByteArray(64 * 1024, 'k'), QByteArray(3, 's')},
      {"emptied", "e", QByteArray()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row must begin with no item, as the one before it ends by removing its own; a leftover
    // would turn the first write into a replacement.
    EXPECT_EQ(readNow(*store_, service_, account_).status, Status::notFound);
    ASSERT_TRUE(replaceNow(*store_, service_, account_, row.first));
    auto read = readNow(*store_, service_, account_);
    EXPECT_EQ(read.status, Status::found);
    EXPECT_EQ(read.value, row.first);

    ASSERT_TRUE(replaceNow(*store_, service_, account_, row.second));
    read = readNow(*store_, service_, account_);
    EXPECT_EQ(read.status, Status::found);
    EXPECT_EQ(read.value, row.second);
    EXPECT_EQ(countItems(provider_->bus(), service_, account_), 1) << "replaced in place";

    EXPECT_EQ(removeNow(*store_, service_, account_), Status::found);
    EXPECT_EQ(readNow(*store_, service_, account_).status, Status::notFound);
    // The second removal shows that the first one really took the item away.
    EXPECT_EQ(removeNow(*store_, service_, account_), Status::notFound);
    EXPECT_EQ(countItems(provider_->bus(), service_, account_), 0);
  }
}

TEST_P(SecretServiceProviderStoreTest, SecretToolFindsWhatWeStore) {
  ASSERT_TRUE(replaceNow(*store_, service_, account_, "ours"));
  const auto lookup = secretTool(QStringList{QStringLiteral("lookup")} + ourAttributes());
  EXPECT_EQ(lookup.exitCode, 0) << lookup.err.toStdString();
  EXPECT_EQ(lookup.out, "ours");

  const auto listed =
      secretTool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("service"),
                  service_, QStringLiteral("account"), account_});
  EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
  // Both output streams are joined, so the checks do not depend on which of them carries a given
  // line.
  const QString text = QString::fromUtf8(listed.out + listed.err);
  EXPECT_TRUE(text.contains(QStringLiteral("label = Corvane (%1)").arg(service_)))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("schema = com.velmora.corvane.GenericPassword")))
      << text.toStdString();
  // The tool prints one label line for each item, so this counts the items it found.
  EXPECT_EQ(text.count(QStringLiteral("label = ")), 1) << text.toStdString();
}

TEST_P(SecretServiceProviderStoreTest, ReadsReplacesInPlaceAndRemovesWhatSecretToolStored) {
  // The tool reads the secret from its standard input. Its label differs from the one the store
  // writes, so the store must find the item by its attributes and not by its label.
  const auto stored =
      secretTool(QStringList{QStringLiteral("store"), QStringLiteral("--label=from secret-tool")} +
                     ourAttributes(),
                 "theirs");
  ASSERT_EQ(stored.exitCode, 0) << stored.err.toStdString();
  const auto read = readNow(*store_, service_, account_);
  EXPECT_EQ(read.status, Status::found);
  EXPECT_EQ(read.value, "theirs");

  ASSERT_TRUE(replaceNow(*store_, service_, account_, "ours now"));
  EXPECT_EQ(countItems(provider_->bus(), service_, account_), 1) << "the item was not doubled";
  // Looking the value up from outside shows that the new bytes reached the provider, not just that
  // the store returns what it was given.
  const auto lookup = secretTool(QStringList{QStringLiteral("lookup")} + ourAttributes());
  EXPECT_EQ(lookup.out, "ours now");

  EXPECT_EQ(removeNow(*store_, service_, account_), Status::found);
  EXPECT_EQ(countItems(provider_->bus(), service_, account_), 0);
}

// A caller that cannot look must never conclude that nothing is stored.
TEST_P(SecretServiceProviderStoreTest, LockedCollectionIsUnavailableNeverNotFound) {
  ASSERT_TRUE(replaceNow(*store_, service_, account_, "kept"));
  ASSERT_TRUE(provider_->lock()) << provider_->failure().toStdString();
  // One account has an item and the other never had one; the answers must be the same, because a
  // locked collection does not let the store know which is which.
  for (const QString& account : {account_, QStringLiteral("never-written")}) {
    SCOPED_TRACE(account.toStdString());
    EXPECT_EQ(readNow(*store_, service_, account).status, Status::unavailable);
    EXPECT_FALSE(replaceNow(*store_, service_, account, "new"));
    EXPECT_EQ(removeNow(*store_, service_, account), Status::unavailable);
  }
  EXPECT_EQ(collectionLocked(provider_->bus()), true) << "the store unlocked nothing by asking";
  // The same store works again once the user has unlocked the collection. (The item written
  // before may be gone: the harness locks KeePassXC by starting it again.)
  ASSERT_TRUE(provider_->unlock()) << provider_->failure().toStdString();
  // Writes a new value instead of reading "kept", so the check does not depend on what survived
  // the locking.
  ASSERT_TRUE(replaceNow(*store_, service_, account_, "after"));
  const auto read = readNow(*store_, service_, account_);
  EXPECT_EQ(read.status, Status::found);
  EXPECT_EQ(read.value, "after");
}

TEST_P(SecretServiceProviderStoreTest, CallsTakeEffectInTheOrderMadeAwaitedOrNot) {
  // None of the writes is awaited before the read is made.
  auto first = store_->replace(service_, account_, "1");
  auto removed = store_->remove(service_, account_);
  auto second = store_->replace(service_, account_, "2");
  auto third = store_->replace(service_, account_, "3");
  // This read is made last, so "3" shows that it waited for all four changes before it. "2" or
  // "not found" would mean that it overtook some of them.
  const auto read = readNow(*store_, service_, account_);
  EXPECT_EQ(read.status, Status::found);
  EXPECT_EQ(read.value, "3");
  EXPECT_TRUE(test::runSync(std::move(first)));
  // "Found" is possible only if the first write was carried out before the removal, and the
  // removal before it could matter to the later writes.
  EXPECT_EQ(test::runSync(std::move(removed)), Status::found);
  EXPECT_TRUE(test::runSync(std::move(second)));
  EXPECT_TRUE(test::runSync(std::move(third)));
  EXPECT_EQ(countItems(provider_->bus(), service_, account_), 1);
}

// Every read opens a session of its own: a provider that mis-derives one session key in some
// hundreds (KWallet) must still answer every read.
TEST_P(SecretServiceProviderStoreTest, ManyReadsAllSucceed) {
  const int reads = qEnvironmentVariableIsSet(kReadCountVariable)
                        ? qEnvironmentVariableIntValue(kReadCountVariable)
                        : kDefaultReadCount;
  ASSERT_TRUE(replaceNow(*store_, service_, account_, "loop"));
  // The outcomes are tallied instead of asserted inside the loop, so a rare failure does not end
  // the run and the printed line shows how often each result came.
  std::map<Status, int> outcomes;
  int wrongValues = 0;
  for (int index = 0; index < reads; ++index) {
    const auto read = readNow(*store_, service_, account_);
    ++outcomes[read.status];
    // A wrong value is counted separately from a failed read: a badly derived key could also yield
    // bytes that merely look valid.
    if (read.status == Status::found && read.value != "loop") ++wrongValues;
  }
  std::printf("%s: %d reads: found=%d notFound=%d unavailable=%d\n",
              SecretServiceProvider::name(GetParam()).toUtf8().constData(), reads,
              outcomes[Status::found], outcomes[Status::notFound], outcomes[Status::unavailable]);
  EXPECT_EQ(outcomes[Status::found], reads);
  EXPECT_EQ(wrongValues, 0);
}

// A provider that hangs (here stopped) keeps its name on the bus and answers nothing.
TEST_P(SecretServiceProviderStoreTest, ProviderThatNeverAnswersIsUnavailable) {
  ASSERT_TRUE(replaceNow(*store_, service_, account_, "kept"));
  // From here until cont() the provider does not answer. Both calls below are started before
  // either is awaited, so one of them has to cope with waiting behind the other.
  provider_->stop();
  auto read = store_->read(service_, account_);
  auto write = store_->replace(service_, account_, "new");
  const Status readStatus = test::runSync(std::move(read)).status;
  const bool written = test::runSync(std::move(write));
  // Resumed before the results are checked, because TearDown and the later tests use the same
  // provider process.
  provider_->cont();
  EXPECT_EQ(readStatus, Status::unavailable);
  EXPECT_FALSE(written);
}

TEST_P(SecretServiceProviderStoreTest, StoreMayGoWithCallsInFlight) {
  ASSERT_TRUE(replaceNow(*store_, service_, account_, "kept"));
  auto read = store_->read(service_, account_);
  auto write = store_->replace(service_, account_, "never");
  // Destroys the store while both calls are pending. Each must still complete, as unavailable and
  // as not written; one that never completed would leave its caller waiting.
  store_.reset();
  EXPECT_EQ(test::runSync(std::move(read)).status, Status::unavailable);
  EXPECT_FALSE(test::runSync(std::move(write)));
  // TearDown needs a store to remove the item: with a null one it returns early, and "kept" would
  // stay in the shared provider.
  store_ = std::make_unique<SecretServiceStore>(provider_->bus());
}

INSTANTIATE_TEST_SUITE_P(
    Providers, SecretServiceProviderStoreTest, ::testing::ValuesIn(SecretServiceProvider::all()),
    [](const ::testing::TestParamInfo<SecretServiceProvider::Kind>& info) {
      // GoogleTest allows no spaces in the names of parameterised tests, so they are taken out of
      // the provider's name.
      return SecretServiceProvider::name(info.param).remove(QLatin1Char(' ')).toStdString();
    });

// The bound is the service's silence, not the caller's: an event loop that is busy for longer
// (a launch loading its screens on a slow machine) while the answers come in loses nothing.
TEST(SecretServiceGnomeKeyringTest, ABusyEventLoopDoesNotUseUpTheBound) {
  SecretServiceProvider provider(SecretServiceProvider::Kind::gnomeKeyring);
  REQUIRE_RUNNING(provider);
  SecretServiceStore store(provider.bus());
  const QString service = testService();
  ASSERT_TRUE(replaceNow(store, service, QStringLiteral("a"), "kept"));
  auto first = store.read(service, QStringLiteral("a"));
  // Made before the pause as well, so that a call still waiting its turn is covered along with the
  // one under way.
  auto second = store.read(service, QStringLiteral("a"));
  // Sleeping blocks this thread without running its event loop, so replies that arrive meanwhile
  // are not handled until runSync. Waiting with the event loop would handle them at once and test
  // nothing.
  std::this_thread::sleep_for(6s);
  EXPECT_EQ(test::runSync(std::move(first)).status, Status::found);
  EXPECT_EQ(test::runSync(std::move(second)).status, Status::found);
}

// After a login KWallet has the wallet open, yet its collection reads locked until a client runs
// an unlock prompt (which then shows nothing): the store opens it on its own.
TEST(SecretServiceKWalletTest, OpensTheCollectionOfAWalletOpenedAtLogin) {
  // A provider started for this test alone: the first read below opens the collection, so a shared
  // one might have lost the state that the test needs.
  SecretServiceProvider provider(SecretServiceProvider::Kind::kWallet);
  REQUIRE_RUNNING(provider);
  // Both starting conditions are asserted, the wallet open and the collection locked. If either
  // did not hold, the reads below could succeed without the store having opened anything.
  ASSERT_TRUE(kWalletOpen(provider.bus())) << "as after a login";
  ASSERT_EQ(collectionLocked(provider.bus()), true) << "as after a login";
  SecretServiceStore store(provider.bus());
  const QString service = testService();
  // "Not found" instead of "unavailable" shows that the store got into the collection, and that a
  // read is enough to open it.
  EXPECT_EQ(readNow(store, service, QStringLiteral("a")).status, Status::notFound);
  EXPECT_EQ(collectionLocked(provider.bus()), false);
  EXPECT_TRUE(replaceNow(store, service, QStringLiteral("a"), "stored"));
  EXPECT_EQ(readNow(store, service, QStringLiteral("a")).value, "stored");
}

// --- Shapes no real provider shows on demand, from a scripted service in this process ---

// A Secret Service that answers as scripted and records every call it gets ("Interface.Method
// path"). Its one collection is empty; sessions open with Diffie-Hellman unless refused.
class ScriptedSecretService final : public QDBusVirtualObject {
 public:
  // The default values describe a service that refuses nothing; each test changes just the answer
  // it is about.
  struct Script {
    bool answers = true;          // false: takes every call and never answers
    QString openSessionError;     // an error name for OpenSession, or empty to open it
    bool locked = false;          // the collection; Unlock then returns a prompt
    bool promptCompletes = true;  // prompts complete when run, or never
    bool createNeedsPrompt = false;
  };

  ScriptedSecretService(QDBusConnection connection, Script script)
      : connection_(std::move(connection)), script_(std::move(script)) {
    // SubPath sends calls for all paths below the root to this one object, so the collection,
    // session and prompt need no objects of their own. The object is registered before the name,
    // so a client that sees the name finds something that answers.
    registered_ = connection_.registerVirtualObject(QString::fromLatin1(kSecretsPath), this,
                                                    QDBusConnection::SubPath) &&
                  connection_.registerService(QString::fromLatin1(kSecretsName));
  }
  ~ScriptedSecretService() override {
    // Gives up the name first, so that new calls stop before the object behind them is removed.
    connection_.unregisterService(QString::fromLatin1(kSecretsName));
    connection_.unregisterObject(QString::fromLatin1(kSecretsPath),
                                 QDBusConnection::UnregisterTree);
  }

  bool isRegistered() const { return registered_; }
  const QStringList& calls() const { return calls_; }
  // Matches the whole recorded text, the path included, so a call to another object does not
  // count.
  bool called(const QString& call) const { return calls_.contains(call); }

  QString introspect(const QString&) const override { return {}; }

  // Each call is recorded before it is decided how to answer, so unanswered ones can be checked
  // too. Returning true tells Qt that the call was handled: without a reply the client then keeps
  // waiting, while false would make Qt answer with an error.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    // Keeps the last part of the interface's name: "org.freedesktop.Secret.Service" with the
    // member "OpenSession" gives "Service.OpenSession", and the call's path is added after a
    // space.
    const QString method =
        message.interface().section(QLatin1Char('.'), -1) + QLatin1Char('.') + message.member();
    calls_ << method + QLatin1Char(' ') + message.path();
    if (!script_.answers) return true;
    const auto path = [](const char* text) {
      return QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(text)));
    };
    QVariantList reply;
    if (method == QLatin1String("Service.ReadAlias")) {
      reply = {path(kCollection)};
    } else if (method == QLatin1String("Properties.Get")) {
      // Answers a request for any property with the lock state.
      reply = {QVariant::fromValue(QDBusVariant(script_.locked))};
    } else if (method == QLatin1String("Service.SearchItems")) {
      // The two empty lists are the unlocked and the locked matches. Nothing that CreateItem
      // accepts is kept, so searches stay empty after a successful write.
      reply = {QVariant::fromValue(QList<QDBusObjectPath>()),
               QVariant::fromValue(QList<QDBusObjectPath>())};
    } else if (method == QLatin1String("Service.OpenSession")) {
      if (!script_.openSessionError.isEmpty()) {
        connection.send(message.createErrorReply(script_.openSessionError, "refused"));
        return true;
      }
      // The public key is a real one, since the client checks it and derives a session key from
      // it. This side never derives the key or looks at the secrets it is sent.
      reply = {QVariant::fromValue(QDBusVariant(exchange_.publicKey())), path(kSession)};
    } else if (method == QLatin1String("Service.Unlock")) {
      // The empty list says that nothing was unlocked at once; the prompt's path tells the client
      // what it would have to run.
      reply = {QVariant::fromValue(QList<QDBusObjectPath>()), path(kPrompt)};
    } else if (method == QLatin1String("Collection.CreateItem")) {
      // D-Bus has no null path, so "/" stands for "none": the reply names either a created item or
      // a prompt to run first.
      reply = script_.createNeedsPrompt ? QVariantList{path("/"), path(kPrompt)}
                                        : QVariantList{path(kItem), path("/")};
    } else if (method == QLatin1String("Prompt.Prompt")) {
      // The call is answered before the signal is sent, and the prompt may take its time in
      // between. Without a Completed signal the client knows that the prompt was started but not
      // how it ended.
      connection.send(message.createReply());
      if (script_.promptCompletes) {
        QDBusMessage completed = QDBusMessage::createSignal(
            message.path(), QStringLiteral("org.freedesktop.Secret.Prompt"),
            QStringLiteral("Completed"));
        // The first value says whether the prompt was dismissed, so false means that it was
        // carried out; the second is its result, the created item's path.
        completed << false << QVariant::fromValue(QDBusVariant(path(kItem)));
        connection.send(completed);
      }
      return true;
    }
    // Calls not named above, such as Prompt.Dismiss, get an empty reply, which is a success
    // without a result.
    connection.send(message.createReply(reply));
    return true;
  }

  static constexpr const char* kCollection = "/org/freedesktop/secrets/collection/scripted";
  static constexpr const char* kSession = "/org/freedesktop/secrets/session/1";
  static constexpr const char* kPrompt = "/org/freedesktop/secrets/prompt/1";
  static constexpr const char* kItem = "/org/freedesktop/secrets/collection/scripted/1";

 private:
  QDBusConnection connection_;
  Script script_;
  SecretServiceKeyExchange exchange_;
  bool registered_ = false;
  QStringList calls_;
};

class SecretServiceScriptedTest : public ::testing::Test {
 protected:
  // Starts the service with `script` and a store on its bus.
  void start(ScriptedSecretService::Script script) {
    ASSERT_TRUE(bus_.isRunning()) << "dbus-daemon did not start";
    store_.reset();
    // The old service must be gone before the new one is built. make_unique constructs the new
    // object before the assignment destroys the old one, so both would want the same bus name at
    // once.
    service_.reset();
    service_ = std::make_unique<ScriptedSecretService>(bus_.connect(), std::move(script));
    ASSERT_TRUE(service_->isRegistered());
    store_ = std::make_unique<SecretServiceStore>(bus_.connect());
  }

  // Members are destroyed in reverse order: the store goes first, then the service it talks to,
  // and the bus under both last.
  PrivateSessionBus bus_;
  std::unique_ptr<ScriptedSecretService> service_;
  std::unique_ptr<SecretServiceStore> store_;
  const QString name_ = testService();
  const QString account_ = QStringLiteral("a");
};

TEST_F(SecretServiceScriptedTest, ScriptedServiceWorksWhereNothingIsRefused) {
  // The control for the tests below: with nothing refused the same calls succeed, so their
  // failures come from the script and not from the imitation itself.
  start({});
  EXPECT_EQ(readNow(*store_, name_, account_).status, Status::notFound);
  EXPECT_TRUE(replaceNow(*store_, name_, account_, "v"));
  // "Not found" even after the write, because the scripted service keeps no items.
  EXPECT_EQ(removeNow(*store_, name_, account_), Status::notFound);
}

// Such a service cannot carry a secret encrypted, so it counts as none: "not found" would make a
// caller write, and the write could only fail.
TEST_F(SecretServiceScriptedTest, ServiceWithoutAnEncryptedSessionIsUnavailable) {
  struct Row {
    const char* name;
    const char* error;
  };
  const Row rows[] = {
      {"only plain", "org.freedesktop.DBus.Error.NotSupported"},
      {"no DH group (KWallet without QCA's OpenSSL plugin)",
       "org.freedesktop.DBus.Error.InvalidArgs"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScriptedSecretService::Script script;
    script.openSessionError = QString::fromLatin1(row.error);
    start(script);
    EXPECT_EQ(readNow(*store_, name_, account_).status, Status::unavailable);
    EXPECT_FALSE(replaceNow(*store_, name_, account_, "v"));
    EXPECT_EQ(removeNow(*store_, name_, account_), Status::unavailable);
    // Not even an attempt to create an item: a store that fell back to a plain session would send
    // the secret readable over the bus.
    EXPECT_FALSE(service_->called(QStringLiteral("Collection.CreateItem ") +
                                  QString::fromLatin1(ScriptedSecretService::kCollection)));
  }
}

TEST_F(SecretServiceScriptedTest, ServiceThatNeverAnswersIsUnavailable) {
  ScriptedSecretService::Script script;
  script.answers = false;
  // From here on each call to the service is recorded and left without a reply.
  start(script);
  // All made at once: those queued behind the first end with it, not one bound after another.
  auto read = store_->read(name_, account_);
  auto write = store_->replace(name_, account_, "v");
  auto removal = store_->remove(name_, account_);
  EXPECT_EQ(test::runSync(std::move(read)).status, Status::unavailable);
  EXPECT_FALSE(test::runSync(std::move(write)));
  EXPECT_EQ(test::runSync(std::move(removal)), Status::unavailable);
}

// An unlock prompt may ask for a password (GNOME Keyring, KeePassXC): it is dismissed unrun.
TEST_F(SecretServiceScriptedTest, UnlockPromptIsDismissedNeverRun) {
  ScriptedSecretService::Script script;
  script.locked = true;
  start(script);
  EXPECT_EQ(readNow(*store_, name_, account_).status, Status::unavailable);
  EXPECT_FALSE(replaceNow(*store_, name_, account_, "v"));
  const QString prompt = QString::fromLatin1(ScriptedSecretService::kPrompt);
  // The store may give its answer before the dismissal reaches the service, so the test waits for
  // it.
  EXPECT_TRUE(test::waitUntil([&] {
    return service_->called(QStringLiteral("Prompt.Dismiss ") + prompt);
  })) << service_->calls().join(QLatin1Char('\n')).toStdString();
  // Checked after the dismissal has arrived, when a prompt that had been run would already be on
  // record.
  EXPECT_FALSE(service_->called(QStringLiteral("Prompt.Prompt ") + prompt));
}

TEST_F(SecretServiceScriptedTest, WritePromptsAreRunAndDismissedWhenTheyNeverComplete) {
  struct Row {
    const char* name;
    bool completes;
  };
  for (const Row& row : {Row{"completes", true}, Row{"never completes", false}}) {
    SCOPED_TRACE(row.name);
    ScriptedSecretService::Script script;
    script.createNeedsPrompt = true;
    script.promptCompletes = row.completes;
    // A new service for each row, so its list of calls starts empty and the first row's prompt
    // does not count for the second.
    start(script);
    // The write succeeds exactly when the prompt completes; one that never does must end as a
    // failure and not wait for ever.
    EXPECT_EQ(replaceNow(*store_, name_, account_, "v"), row.completes);
    const QString prompt = QString::fromLatin1(ScriptedSecretService::kPrompt);
    EXPECT_TRUE(service_->called(QStringLiteral("Prompt.Prompt ") + prompt));
    // waitUntil returns whether the call was seen. After a completed prompt, 200 ms must pass
    // without a dismissal; otherwise one must arrive within 10 seconds.
    EXPECT_EQ(test::waitUntil(
                  [&] { return service_->called(QStringLiteral("Prompt.Dismiss ") + prompt); },
                  std::chrono::milliseconds(row.completes ? 200 : 10'000)),
              !row.completes);
  }
}

TEST_F(SecretServiceScriptedTest, StoreMayGoWhileAPromptRuns) {
  ScriptedSecretService::Script script;
  script.createNeedsPrompt = true;
  script.promptCompletes = false;
  start(script);
  const QString prompt = QString::fromLatin1(ScriptedSecretService::kPrompt);
  auto write = store_->replace(name_, account_, "v");
  // Waits until the prompt is running, so that the store is destroyed in that state and not at an
  // earlier step of the write.
  ASSERT_TRUE(
      test::waitUntil([&] { return service_->called(QStringLiteral("Prompt.Prompt ") + prompt); }));
  store_.reset();
  EXPECT_FALSE(test::runSync(std::move(write)));
  // The dismissal must still go out although the store no longer exists; a real service would
  // otherwise leave its dialog on the screen.
  EXPECT_TRUE(test::waitUntil(
      [&] { return service_->called(QStringLiteral("Prompt.Dismiss ") + prompt); }));
}

// Runs this program again with `scenario` in a changed environment; the child's outcome is the
// outcome of SecretStoreChildTest.
void runChild(const QString& scenario, const QString& program, const QStringList& arguments,
              const QProcessEnvironment& environment) {
  QProcess child;
  QProcessEnvironment childEnvironment = environment;
  // The variable selects the scenario, and its absence makes the child test skip in an ordinary
  // run.
  childEnvironment.insert(QString::fromLatin1(kChildVariable), scenario);
  child.setProcessEnvironment(childEnvironment);
  // Both streams go into one, so a failing check can show everything that the child printed.
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(program, arguments);
  // Also false if the program could not be started.
  ASSERT_TRUE(child.waitForFinished(kChildTimeoutMs)) << scenario.toStdString();
  const QByteArray output = child.readAll();
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  // Exit code 0 is not enough: GoogleTest returns it as well when the filter matches nothing or
  // the test is skipped. These two checks require that the scenario ran and passed.
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
  EXPECT_FALSE(output.contains("[  SKIPPED ]")) << output.toStdString();
}

// Limits the child to its one test; without the filter it would run the whole program, including
// the tests that start children.
QStringList childFilter() { return {QStringLiteral("--gtest_filter=SecretStoreChildTest.*")}; }

TEST(SecretServiceStoreUnavailableTest, NoSessionBusIsUnavailableNotNotFound) {
  QTemporaryDir runtime;
  struct Row {
    const char* name;
    std::optional<QString> busAddress;
  };
  // The first row leaves the address unset; the second names a socket in a new, empty directory,
  // so connecting to it fails.
  const Row rows[] = {
      {"no bus address", std::nullopt},
      {"bus address of nothing", QStringLiteral("unix:path=") + runtime.filePath("no-bus")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The inherited address has to go first, or the row without one would reach the real session
    // bus of whoever runs the tests.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("DISPLAY"));  // No X11 autolaunch of a bus.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());  // No user bus.
    if (row.busAddress) {
      environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), *row.busAddress);
    }
    runChild(QStringLiteral("noBus"), QCoreApplication::applicationFilePath(), childFilter(),
             environment);
  }
}

TEST(SecretServiceStoreUnavailableTest, LockedKeyringIsUnavailableNotNotFound) {
  const QString busRunner = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
  const QString keyring = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
  if (busRunner.isEmpty() || keyring.isEmpty()) {
    GTEST_SKIP() << "needs dbus-run-session and gnome-keyring-daemon";
  }
  // A private bus and keyring of its own, so that locking it disturbs nothing else.
  QTemporaryDir home;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // The home, runtime and data directories all lie in the temporary one, so the keyring's files
  // and sockets do not touch the user's own.
  environment.insert(QStringLiteral("HOME"), home.path());
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
  environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
  // The empty line on the first daemon's input is the password, so the keyring is created and
  // unlocked without a dialog. eval takes over the variables that the daemons print, and exec
  // replaces the shell with the test, whose exit code is then the one that is returned.
  const QString script = QStringLiteral(
      "eval \"$(printf '\\n' | gnome-keyring-daemon --unlock --components=secrets)\"; "
      "eval \"$(gnome-keyring-daemon --start --components=secrets)\"; "
      "exec \"$@\"");
  // The "sh" after the script becomes $0; the test program and its filter follow as "$@", which
  // the script runs at its end.
  runChild(QStringLiteral("locked"), busRunner,
           QStringList{QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                       QStringLiteral("sh"), QCoreApplication::applicationFilePath()} +
               childFilter(),
           environment);
}

TEST(SecretServiceStoreUnavailableTest, BusWithoutSecretServiceIsUnavailableNotNotFound) {
  const QString busRunner = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
  if (busRunner.isEmpty()) GTEST_SKIP() << "needs dbus-run-session";
  // A session bus that starts no service on demand, as on a desktop without a keyring.
  QTemporaryDir runtime;
  // The configuration names no service directories, so the bus cannot start a keyring when the
  // store asks for one. The policy lets clients talk freely, so a failure comes from the absent
  // service and not from a refused message.
  const QString config = runtime.filePath(QStringLiteral("session.conf"));
  QFile file(config);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QStringLiteral("<busconfig>\n"
                            "  <type>session</type>\n"
                            "  <listen>unix:dir=%1</listen>\n"
                            "  <auth>EXTERNAL</auth>\n"
                            "  <policy context=\"default\">\n"
                            "    <allow send_destination=\"*\"/>\n"
                            "    <allow receive_sender=\"*\"/>\n"
                            "    <allow own=\"*\"/>\n"
                            "  </policy>\n"
                            "</busconfig>\n")
                 .arg(runtime.path())
                 .toUtf8());
  // Closing writes the text out before the bus reads its configuration.
  file.close();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
  runChild(QStringLiteral("noService"), busRunner,
           QStringList{QStringLiteral("--config-file=") + config, QStringLiteral("--"),
                       QCoreApplication::applicationFilePath()} +
               childFilter(),
           environment);
}

// The scenarios above, run only inside the child process they start.
TEST(SecretStoreChildTest, Scenario) {
  const QString scenario = qEnvironmentVariable(kChildVariable);
  if (scenario.isEmpty()) GTEST_SKIP() << "runs only as a child of the tests above";
  // Made without a bus argument, so it uses the session bus of the environment that the parent set
  // up.
  SecretServiceStore store;
  const QString service = testService();
  const QString account = QStringLiteral("a");

  if (scenario == QLatin1String("locked")) {
    // The write and read must work before the lock; otherwise the failures below could come from a
    // keyring that never worked.
    ASSERT_TRUE(replaceNow(store, service, account, "kept"));
    ASSERT_EQ(readNow(store, service, account).status, Status::found);

    GError* error = nullptr;
    SecretService* connection = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    ASSERT_NE(connection, nullptr) << (error ? error->message : "");
    SecretCollection* collection = secret_collection_for_alias_sync(
        connection, "default", SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_NE(collection, nullptr) << (error ? error->message : "");
    // The list borrows the collection, so freeing it releases only its nodes and the collection is
    // released separately.
    GList* objects = g_list_append(nullptr, collection);
    // Returns the number of objects that were locked, which must be the one passed in; with 0 the
    // keyring would still be open and the checks below would mean nothing.
    const int locked = secret_service_lock_sync(connection, objects, nullptr, nullptr, &error);
    g_list_free(objects);
    g_object_unref(collection);
    g_object_unref(connection);
    ASSERT_EQ(locked, 1) << (error ? error->message : "");
  } else {
    // The other two scenarios need no preparation, as the environment alone makes them. A misspelt
    // name fails here instead of running the checks against an unintended setup.
    ASSERT_TRUE(scenario == QLatin1String("noBus") || scenario == QLatin1String("noService"))
        << scenario.toStdString();
  }

  // The item written before and one never written: a locked store cannot tell them apart, so
  // neither reads as "not found" (the caller would create an item it cannot store).
  for (const QString& asked : {account, QStringLiteral("never-written")}) {
    SCOPED_TRACE(asked.toStdString());
    EXPECT_EQ(readNow(store, service, asked).status, Status::unavailable);
    // The write must fail as well: reporting success here would make the caller believe that the
    // secret was stored.
    EXPECT_FALSE(replaceNow(store, service, asked, "new"));
    EXPECT_EQ(removeNow(store, service, asked), Status::unavailable);
    // Asking again does not turn the failure into "not found".
    EXPECT_EQ(readNow(store, service, asked).status, Status::unavailable);
  }
}

}  // namespace
}  // namespace corvane
