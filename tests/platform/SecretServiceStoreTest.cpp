// clang-format off
// glib's headers use `signals` as an identifier, which Qt defines as a macro: include them first.
#include <libsecret/secret.h>
// clang-format on

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <optional>
#include <vector>

#include "platform/SecretServiceStore.h"

namespace corvane {
namespace {

using Status = SecretStore::Status;

// Set by scripts/test, which starts a keyring: there the tests must run, not skip.
constexpr const char* kRequireKeyringVariable = "CORVANE_REQUIRE_KEYRING";
// Names the scenario a child process runs (see SecretStoreChildTest).
constexpr const char* kChildVariable = "CORVANE_SECRET_STORE_CHILD";
constexpr int kChildTimeoutMs = 60'000;

// Services unique to each run, so that the tests never touch a real user's items.
QString testService() {
  return QStringLiteral("com.velmora.corvane.tests.") +
         QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The attributes "service" and "account" of any schema, borrowing the two texts' bytes.
GHashTable* serviceAndAccount(const QByteArray& service, const QByteArray& account) {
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
  SecretService* connection = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  if (!connection) {
    ADD_FAILURE() << (error ? error->message : "no Secret Service");
    if (error) g_error_free(error);
    return -1;
  }
  const QByteArray serviceText = service.toUtf8();
  const QByteArray accountText = account.toUtf8();
  GHashTable* attributes = serviceAndAccount(serviceText, accountText);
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
  g_list_free_full(items, g_object_unref);
  return count;
}

// Removes every item under (service, account), in any schema.
void removeAllItems(const QString& service, const QString& account) {
  const QByteArray serviceText = service.toUtf8();
  const QByteArray accountText = account.toUtf8();
  GHashTable* attributes = serviceAndAccount(serviceText, accountText);
  GError* error = nullptr;
  secret_service_clear_sync(nullptr, nullptr, attributes, nullptr, &error);
  g_hash_table_unref(attributes);
  if (error) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
  }
}

// The schema the app's libsecret-based versions stored their items with.
constexpr const char* kAppSchema = "com.velmora.corvane.GenericPassword";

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
  GError* error = nullptr;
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
    GHashTable* attributes = secret_attributes_build(&schema, "service", serviceText.constData(),
                                                     "account", accountText.constData(), nullptr);
    SecretValue* secret =
        secret_value_new(value.constData(), value.size(), "application/octet-stream");
    const QByteArray label = QStringLiteral("Corvane (%1)").arg(service).toUtf8();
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
    if (SecretValue* secret = secret_item_get_secret(item)) {
      gsize length = 0;
      const gchar* bytes = secret_value_get(secret, &length);
      read.value = QByteArray(bytes, static_cast<qsizetype>(length));
      secret_value_unref(secret);
    }
    gchar* label = secret_item_get_label(item);
    read.label = QString::fromUtf8(label);
    g_free(label);
    GHashTable* itemAttributes = secret_item_get_attributes(item);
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
    if (store_.read(service_, QStringLiteral("probe")).status == Status::unavailable) {
      if (qEnvironmentVariableIsSet(kRequireKeyringVariable)) {
        FAIL() << "the keyring that the test run started is not reachable";
      }
      GTEST_SKIP() << "no Secret Service reachable";
    }
  }
  void TearDown() override {
    for (const QString& account : {QStringLiteral("a"), QStringLiteral("b")}) {
      store_.remove(service_, account);
      store_.remove(otherService_, account);
    }
  }

  SecretServiceStore store_;
  const QString service_ = testService();
  const QString otherService_ = testService();
  const QString account_ = QStringLiteral("a");
};

TEST_F(SecretServiceStoreTest, WriteReadReplaceRemoveRoundTrip) {
  struct Row {
    const char* name;
    QByteArray first;
    QByteArray second;
  };
  const Row rows[] = {
      {"text", "4a669f84-55de-5989-a4e4-40d8e9e7ff9e", "{\"accessToken\":\"t\"}"},
      {"zero bytes", QByteArray(), "x"},
      {"not UTF-8, with NUL", QByteArray("\xff\x00\xfe\x80", 4), QByteArray()},
      {"large", QByteArray(64 * 1024, 'k'), QByteArray(3, 's')},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(store_.replace(service_, account_, row.first));
    auto read = store_.read(service_, account_);
    EXPECT_EQ(read.status, Status::found);
    EXPECT_EQ(read.value, row.first);

    ASSERT_TRUE(store_.replace(service_, account_, row.second));
    read = store_.read(service_, account_);
    EXPECT_EQ(read.status, Status::found);
    EXPECT_EQ(read.value, row.second);
    EXPECT_EQ(itemCount(service_, account_), 1) << "replaced in place, not added beside";

    EXPECT_EQ(store_.remove(service_, account_), Status::found);
    EXPECT_EQ(store_.read(service_, account_).status, Status::notFound);
    EXPECT_EQ(itemCount(service_, account_), 0);
  }
}

TEST_F(SecretServiceStoreTest, MissingItemIsNotFound) {
  EXPECT_EQ(store_.read(service_, account_).status, Status::notFound);
  EXPECT_EQ(store_.remove(service_, account_), Status::notFound);
}

TEST_F(SecretServiceStoreTest, ServiceAndAccountAddressSeparateItems) {
  const QString b = QStringLiteral("b");
  ASSERT_TRUE(store_.replace(service_, account_, "one"));
  ASSERT_TRUE(store_.replace(service_, b, "two"));
  ASSERT_TRUE(store_.replace(otherService_, account_, "three"));

  EXPECT_EQ(store_.read(service_, account_).value, "one");
  EXPECT_EQ(store_.read(service_, b).value, "two");
  EXPECT_EQ(store_.read(otherService_, account_).value, "three");
  EXPECT_EQ(store_.read(service_, QStringLiteral("A")).status, Status::notFound)
      << "accounts match exactly";

  EXPECT_EQ(store_.remove(service_, account_), Status::found);
  EXPECT_EQ(store_.read(service_, b).value, "two");
  EXPECT_EQ(store_.read(otherService_, account_).value, "three");
}

// Items in users' keyrings were written through libsecret; both versions of the app must keep
// finding each other's items, attribute for attribute.
TEST_F(SecretServiceStoreTest, ReadsReplacesAndRemovesWhatLibsecretStored) {
  const QByteArray earlier("\x01\x00libsecret", 11);
  ASSERT_TRUE(libsecretStore(kAppSchema, service_, account_, earlier));
  const auto read = store_.read(service_, account_);
  EXPECT_EQ(read.status, Status::found);
  EXPECT_EQ(read.value, earlier);

  ASSERT_TRUE(store_.replace(service_, account_, "later"));
  EXPECT_EQ(itemCount(service_, account_), 1) << "the libsecret item is replaced, not joined";
  const std::vector<LibsecretItem> found = libsecretSearch(service_, account_);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].value, "later");

  EXPECT_EQ(store_.remove(service_, account_), Status::found);
  EXPECT_TRUE(libsecretSearch(service_, account_).empty());
}

TEST_F(SecretServiceStoreTest, StoresWhatLibsecretFinds) {
  const QByteArray value("\xffstored\x00here", 12);
  ASSERT_TRUE(store_.replace(service_, account_, value));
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
  EXPECT_EQ(store_.read(service_, account_).status, Status::notFound);
  ASSERT_TRUE(store_.replace(service_, account_, "ours"));
  EXPECT_EQ(store_.read(service_, account_).value, "ours");
  EXPECT_EQ(itemCount(service_, account_), 2) << "the other schema's item stays as it was";
  EXPECT_EQ(store_.remove(service_, account_), Status::found);
  EXPECT_EQ(itemCount(service_, account_), 1);
  removeAllItems(service_, account_);
}

// Runs this program again with `scenario` in a changed environment; the child's outcome is the
// outcome of SecretStoreChildTest.
void runChild(const QString& scenario, const QString& program, const QStringList& arguments,
              const QProcessEnvironment& environment) {
  QProcess child;
  QProcessEnvironment childEnvironment = environment;
  childEnvironment.insert(QString::fromLatin1(kChildVariable), scenario);
  child.setProcessEnvironment(childEnvironment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(program, arguments);
  ASSERT_TRUE(child.waitForFinished(kChildTimeoutMs)) << scenario.toStdString();
  const QByteArray output = child.readAll();
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
  EXPECT_FALSE(output.contains("[  SKIPPED ]")) << output.toStdString();
}

QStringList childFilter() { return {QStringLiteral("--gtest_filter=SecretStoreChildTest.*")}; }

TEST(SecretServiceStoreUnavailableTest, NoSessionBusIsUnavailableNotNotFound) {
  QTemporaryDir runtime;
  struct Row {
    const char* name;
    std::optional<QString> busAddress;
  };
  const Row rows[] = {
      {"no bus address", std::nullopt},
      {"bus address of nothing", QStringLiteral("unix:path=") + runtime.filePath("no-bus")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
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
  environment.insert(QStringLiteral("HOME"), home.path());
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
  environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
  const QString script = QStringLiteral(
      "eval \"$(printf '\\n' | gnome-keyring-daemon --unlock --components=secrets)\"; "
      "eval \"$(gnome-keyring-daemon --start --components=secrets)\"; "
      "exec \"$@\"");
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
  SecretServiceStore store;
  const QString service = testService();
  const QString account = QStringLiteral("a");

  if (scenario == QLatin1String("locked")) {
    ASSERT_TRUE(store.replace(service, account, "kept"));
    ASSERT_EQ(store.read(service, account).status, Status::found);

    GError* error = nullptr;
    SecretService* connection = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    ASSERT_NE(connection, nullptr) << (error ? error->message : "");
    SecretCollection* collection = secret_collection_for_alias_sync(
        connection, "default", SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_NE(collection, nullptr) << (error ? error->message : "");
    GList* objects = g_list_append(nullptr, collection);
    const int locked = secret_service_lock_sync(connection, objects, nullptr, nullptr, &error);
    g_list_free(objects);
    g_object_unref(collection);
    g_object_unref(connection);
    ASSERT_EQ(locked, 1) << (error ? error->message : "");
  } else {
    ASSERT_TRUE(scenario == QLatin1String("noBus") || scenario == QLatin1String("noService"))
        << scenario.toStdString();
  }

  // The item written before and one never written: a locked store cannot tell them apart, so
  // neither reads as "not found" (the caller would create an item it cannot store).
  for (const QString& asked : {account, QStringLiteral("never-written")}) {
    SCOPED_TRACE(asked.toStdString());
    EXPECT_EQ(store.read(service, asked).status, Status::unavailable);
    EXPECT_FALSE(store.replace(service, asked, "new"));
    EXPECT_EQ(store.remove(service, asked), Status::unavailable);
    // Asking again does not turn the failure into "not found".
    EXPECT_EQ(store.read(service, asked).status, Status::unavailable);
  }
}

}  // namespace
}  // namespace corvane
