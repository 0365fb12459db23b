// clang-format off
// glib's headers use `signals` as an identifier, which Qt defines as a macro: include them first.
#include <libsecret/secret.h>
// clang-format on

#include "platform/LibsecretSecretStore.h"

#include <QLoggingCategory>
#include <memory>

namespace corvane {

namespace {

Q_LOGGING_CATEGORY(lcSecretStore, "com.velmora.corvane.secrets")

constexpr const char* kContentType = "application/octet-stream";
constexpr const char* kDefaultCollectionAlias = "default";

const SecretSchema* schema() {
  static const SecretSchema kSchema = [] {
    SecretSchema schema{};
    schema.name = "com.velmora.corvane.GenericPassword";
    schema.flags = SECRET_SCHEMA_NONE;
    schema.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return schema;
  }();
  return &kSchema;
}

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct GHashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct SecretValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct ItemListFree {
  void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};

using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using ServicePtr = std::unique_ptr<SecretService, GObjectUnref>;
using CollectionPtr = std::unique_ptr<SecretCollection, GObjectUnref>;
using ItemPtr = std::unique_ptr<SecretItem, GObjectUnref>;
using AttributesPtr = std::unique_ptr<GHashTable, GHashTableUnref>;
using ValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;
using ItemListPtr = std::unique_ptr<GList, ItemListFree>;

void logFailure(const char* operation, GError* error) {
  // The message names the D-Bus failure only; it never carries item contents.
  qCWarning(lcSecretStore) << operation << "failed:"
                           << (error ? QString::fromUtf8(error->message) : QStringLiteral("?"));
}

// The shared connection to the Secret Service, or null when there is none. libsecret keeps the
// connection once it succeeded; a failure is tried again on the next call.
ServicePtr connect() {
  GError* rawError = nullptr;
  ServicePtr service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &rawError));
  ErrorPtr error(rawError);
  if (!service) logFailure("connecting to the Secret Service", error.get());
  return service;
}

AttributesPtr attributes(const QString& service, const QString& account) {
  AttributesPtr table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
  g_hash_table_insert(table.get(), g_strdup("service"), g_strdup(service.toUtf8().constData()));
  g_hash_table_insert(table.get(), g_strdup("account"), g_strdup(account.toUtf8().constData()));
  return table;
}

struct Search {
  bool ok = false;
  ItemListPtr items;
};

// Every item of the schema under (service, account), locked ones included, without unlocking.
Search search(SecretService* service, const QString& serviceName, const QString& account,
              bool loadSecrets) {
  const int flags = SECRET_SEARCH_ALL | (loadSecrets ? SECRET_SEARCH_LOAD_SECRETS : 0);
  GError* rawError = nullptr;
  GList* found =
      secret_service_search_sync(service, schema(), attributes(serviceName, account).get(),
                                 static_cast<SecretSearchFlags>(flags), nullptr, &rawError);
  ErrorPtr error(rawError);
  Search result;
  result.items.reset(found);
  if (error) {
    logFailure("searching the Secret Service", error.get());
    return result;
  }
  result.ok = true;
  return result;
}

// The collection items are written to, when it exists and is unlocked; null otherwise. Never
// unlocks, so it never prompts.
CollectionPtr openDefaultCollection(SecretService* service) {
  GError* rawError = nullptr;
  CollectionPtr collection(secret_collection_for_alias_sync(
      service, kDefaultCollectionAlias, SECRET_COLLECTION_NONE, nullptr, &rawError));
  ErrorPtr error(rawError);
  if (!collection) {
    if (error)
      logFailure("opening the default collection", error.get());
    else
      qCWarning(lcSecretStore) << "the Secret Service has no default collection";
    return nullptr;
  }
  if (secret_collection_get_locked(collection.get())) {
    qCWarning(lcSecretStore) << "the default collection is locked";
    return nullptr;
  }
  return collection;
}

// What an empty search means. A locked collection need not show its items to a search, so
// "nothing there" holds only while the collection items live in is open.
SecretStore::Status emptySearchStatus(SecretService* service) {
  return openDefaultCollection(service) ? SecretStore::Status::notFound
                                        : SecretStore::Status::unavailable;
}

}  // namespace

SecretStore::ReadResult LibsecretSecretStore::read(const QString& service, const QString& account) {
  const ServicePtr connection = connect();
  if (!connection) return {Status::unavailable, {}};
  const Search found = search(connection.get(), service, account, /*loadSecrets=*/true);
  if (!found.ok) return {Status::unavailable, {}};
  if (!found.items) return {emptySearchStatus(connection.get()), {}};
  for (GList* node = found.items.get(); node; node = node->next) {
    auto* item = static_cast<SecretItem*>(node->data);
    if (secret_item_get_locked(item)) continue;
    const ValuePtr value(secret_item_get_secret(item));
    if (!value) continue;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return {Status::found, QByteArray(bytes, static_cast<qsizetype>(length))};
  }
  // Items exist but none could be read: locked, or their secrets did not load.
  return {Status::unavailable, {}};
}

bool LibsecretSecretStore::replace(const QString& service, const QString& account,
                                   const QByteArray& value) {
  const ServicePtr connection = connect();
  if (!connection) return false;

  const CollectionPtr collection = openDefaultCollection(connection.get());
  if (!collection) return false;

  const ValuePtr secret(secret_value_new(value.constData(), value.size(), kContentType));
  const QByteArray label = QStringLiteral("Corvane (%1)").arg(service).toUtf8();
  // REPLACE makes the service overwrite the secret of a matching item in one step, so the old
  // value is never gone before the new one is stored.
  GError* rawError = nullptr;
  const ItemPtr item(secret_item_create_sync(
      collection.get(), schema(), attributes(service, account).get(), label.constData(),
      secret.get(), SECRET_ITEM_CREATE_REPLACE, nullptr, &rawError));
  const ErrorPtr error(rawError);
  if (!item) {
    logFailure("storing a secret", error.get());
    return false;
  }
  return true;
}

SecretStore::Status LibsecretSecretStore::remove(const QString& service, const QString& account) {
  const ServicePtr connection = connect();
  if (!connection) return Status::unavailable;
  const Search found = search(connection.get(), service, account, /*loadSecrets=*/false);
  if (!found.ok) return Status::unavailable;
  if (!found.items) return emptySearchStatus(connection.get());
  bool complete = true;
  for (GList* node = found.items.get(); node; node = node->next) {
    auto* item = static_cast<SecretItem*>(node->data);
    if (secret_item_get_locked(item)) {
      complete = false;
      continue;
    }
    GError* rawError = nullptr;
    const bool deleted = secret_item_delete_sync(item, nullptr, &rawError);
    ErrorPtr error(rawError);
    if (!deleted) {
      logFailure("removing a secret", error.get());
      complete = false;
    }
  }
  return complete ? Status::found : Status::unavailable;
}

}  // namespace corvane
