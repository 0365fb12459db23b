#include "platform/SecretServiceStore.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QLoggingCategory>
#include <memory>
#include <optional>

#include "platform/SecretServiceCipher.h"
#include "platform/SecretServiceKeyExchange.h"
#include "platform/SecretServiceSecret.h"

namespace corvane {

namespace {

Q_LOGGING_CATEGORY(lcSecretStore, "com.velmora.corvane.secrets")

constexpr const char* kServiceName = "org.freedesktop.secrets";
constexpr const char* kServicePath = "/org/freedesktop/secrets";
constexpr const char* kServiceInterface = "org.freedesktop.Secret.Service";
constexpr const char* kCollectionInterface = "org.freedesktop.Secret.Collection";
constexpr const char* kItemInterface = "org.freedesktop.Secret.Item";
constexpr const char* kSessionInterface = "org.freedesktop.Secret.Session";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* kLabelProperty = "org.freedesktop.Secret.Item.Label";
constexpr const char* kAttributesProperty = "org.freedesktop.Secret.Item.Attributes";
// The path that stands for "no object": no alias target, no prompt needed.
constexpr const char* kNoObject = "/";

constexpr const char* kAlgorithm = "dh-ietf1024-sha256-aes128-cbc-pkcs7";
constexpr const char* kDefaultCollectionAlias = "default";
constexpr const char* kContentType = "application/octet-stream";
// libsecret stores and searches the schema name under this attribute; items written by earlier
// versions of the app carry it, and they must keep matching.
constexpr const char* kSchemaAttribute = "xdg:schema";
constexpr const char* kSchemaName = "com.velmora.corvane.GenericPassword";

void logFailure(const char* operation, const QString& reason) {
  // The message names the D-Bus failure only; it never carries item contents.
  qCWarning(lcSecretStore) << operation << "failed:" << reason;
}

void logFailure(const char* operation, const QDBusError& error) {
  logFailure(operation, error.name() + QStringLiteral(": ") + error.message());
}

// The arguments of the service's answer to one method call, or empty after logging when the call
// failed or the answer has another signature than `replySignature`.
std::optional<QVariantList> call(const QDBusConnection& bus, const QString& path,
                                 const char* interface, const char* method,
                                 const QVariantList& arguments, const char* replySignature,
                                 const char* operation) {
  QDBusMessage message =
      QDBusMessage::createMethodCall(QString::fromLatin1(kServiceName), path,
                                     QString::fromLatin1(interface), QString::fromLatin1(method));
  message.setArguments(arguments);
  const QDBusMessage reply = bus.call(message, QDBus::Block);
  if (reply.type() != QDBusMessage::ReplyMessage) {
    logFailure(operation, QDBusError(reply));
    return std::nullopt;
  }
  if (reply.signature() != QLatin1String(replySignature)) {
    logFailure(operation, QStringLiteral("unexpected answer of type ") + reply.signature());
    return std::nullopt;
  }
  return reply.arguments();
}

bool isNoObject(const QDBusObjectPath& path) { return path.path() == QLatin1String(kNoObject); }

// The session bus, or empty after logging when there is none.
std::optional<QDBusConnection> connect() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    logFailure("connecting to the Secret Service", bus.lastError());
    return std::nullopt;
  }
  return bus;
}

// An encrypted session with the service, closed when this goes.
class Session final {
 public:
  Session(QDBusConnection bus, QDBusObjectPath path)
      : bus_(std::move(bus)), path_(std::move(path)) {}
  ~Session() {
    // Nothing waits for the answer. A service that went away is not started again to close it.
    QDBusMessage message = QDBusMessage::createMethodCall(
        QString::fromLatin1(kServiceName), path_.path(), QString::fromLatin1(kSessionInterface),
        QStringLiteral("Close"));
    message.setAutoStartService(false);
    bus_.send(message);
  }
  Q_DISABLE_COPY_MOVE(Session)

  const QDBusObjectPath& path() const { return path_; }
  // Set once the keys are agreed; openSession returns no session without it.
  void setCipher(std::unique_ptr<SecretServiceCipher> cipher) { cipher_ = std::move(cipher); }
  const SecretServiceCipher& cipher() const { return *cipher_; }

 private:
  QDBusConnection bus_;
  QDBusObjectPath path_;
  std::unique_ptr<SecretServiceCipher> cipher_;
};

// Opens an encrypted session, or returns null after logging. Never falls back to the "plain"
// algorithm.
std::unique_ptr<Session> openSession(const QDBusConnection& bus) {
  constexpr const char* kOperation = "opening an encrypted session";
  const SecretServiceKeyExchange exchange;
  if (!exchange.isValid()) {
    logFailure(kOperation, QStringLiteral("no key pair (libgcrypt)"));
    return nullptr;
  }
  const auto reply = call(bus, QString::fromLatin1(kServicePath), kServiceInterface, "OpenSession",
                          {QString::fromLatin1(kAlgorithm),
                           QVariant::fromValue(QDBusVariant(QVariant(exchange.publicKey())))},
                          "vo", kOperation);
  if (!reply) return nullptr;
  // From here on the session exists on the service's side and is closed on every way out.
  auto session = std::make_unique<Session>(bus, reply->at(1).value<QDBusObjectPath>());
  const QVariant output = reply->at(0).value<QDBusVariant>().variant();
  if (output.metaType() != QMetaType::fromType<QByteArray>()) {
    logFailure(kOperation, QStringLiteral("the service's key is not a byte array"));
    return nullptr;
  }
  auto cipher = exchange.cipherFor(output.toByteArray());
  if (!cipher) {
    logFailure(kOperation, QStringLiteral("the service's key is not acceptable"));
    return nullptr;
  }
  session->setCipher(std::move(cipher));
  return session;
}

SecretServiceAttributes attributes(const QString& service, const QString& account) {
  return {{QStringLiteral("service"), service},
          {QStringLiteral("account"), account},
          {QString::fromLatin1(kSchemaAttribute), QString::fromLatin1(kSchemaName)}};
}

struct Search {
  QList<QDBusObjectPath> unlocked;
  QList<QDBusObjectPath> locked;

  bool isEmpty() const { return unlocked.isEmpty() && locked.isEmpty(); }
};

// Every item of the schema under (service, account), locked ones included, without unlocking.
std::optional<Search> search(const QDBusConnection& bus, const QString& service,
                             const QString& account) {
  const auto reply = call(bus, QString::fromLatin1(kServicePath), kServiceInterface, "SearchItems",
                          {QVariant::fromValue(attributes(service, account))}, "aoao",
                          "searching the Secret Service");
  if (!reply) return std::nullopt;
  return Search{qdbus_cast<QList<QDBusObjectPath>>(reply->at(0)),
                qdbus_cast<QList<QDBusObjectPath>>(reply->at(1))};
}

// The collection items are written to, when it exists and is unlocked; empty otherwise. Never
// unlocks, so it never prompts.
std::optional<QDBusObjectPath> openDefaultCollection(const QDBusConnection& bus) {
  constexpr const char* kOperation = "opening the default collection";
  const auto alias = call(bus, QString::fromLatin1(kServicePath), kServiceInterface, "ReadAlias",
                          {QString::fromLatin1(kDefaultCollectionAlias)}, "o", kOperation);
  if (!alias) return std::nullopt;
  const QDBusObjectPath collection = alias->at(0).value<QDBusObjectPath>();
  if (isNoObject(collection)) {
    qCWarning(lcSecretStore) << "the Secret Service has no default collection";
    return std::nullopt;
  }
  const auto locked =
      call(bus, collection.path(), kPropertiesInterface, "Get",
           {QString::fromLatin1(kCollectionInterface), QStringLiteral("Locked")}, "v", kOperation);
  if (!locked) return std::nullopt;
  const QVariant value = locked->at(0).value<QDBusVariant>().variant();
  if (value.metaType() != QMetaType::fromType<bool>()) {
    logFailure(kOperation, QStringLiteral("its Locked property is not a boolean"));
    return std::nullopt;
  }
  if (value.toBool()) {
    qCWarning(lcSecretStore) << "the default collection is locked";
    return std::nullopt;
  }
  return collection;
}

// What an empty search means. A locked collection need not show its items to a search, so
// "nothing there" holds only while the collection items live in is open.
SecretStore::Status emptySearchStatus(const QDBusConnection& bus) {
  return openDefaultCollection(bus) ? SecretStore::Status::notFound
                                    : SecretStore::Status::unavailable;
}

}  // namespace

SecretServiceStore::SecretServiceStore() { SecretServiceSecret::registerDBusTypes(); }

SecretStore::ReadResult SecretServiceStore::readNow(const QString& service, const QString& account) {
  const auto bus = connect();
  if (!bus) return {Status::unavailable, {}};
  const auto found = search(*bus, service, account);
  if (!found) return {Status::unavailable, {}};
  if (found->isEmpty()) return {emptySearchStatus(*bus), {}};
  // Only locked items: none can be read without unlocking.
  if (found->unlocked.isEmpty()) return {Status::unavailable, {}};

  const std::unique_ptr<Session> session = openSession(*bus);
  if (!session) return {Status::unavailable, {}};
  const auto reply =
      call(*bus, QString::fromLatin1(kServicePath), kServiceInterface, "GetSecrets",
           {QVariant::fromValue(found->unlocked), QVariant::fromValue(session->path())},
           "a{o(oayays)}", "reading a secret");
  if (!reply) return {Status::unavailable, {}};
  const auto secrets = qdbus_cast<SecretServiceSecrets>(reply->at(0));
  for (const QDBusObjectPath& item : found->unlocked) {
    const auto secret = secrets.constFind(item);
    if (secret == secrets.cend()) continue;
    if (secret->session != session->path()) {
      logFailure("reading a secret", QStringLiteral("it came for another session"));
      continue;
    }
    std::optional<QByteArray> value = session->cipher().decrypt(secret->parameters, secret->value);
    if (!value) {
      logFailure("reading a secret", QStringLiteral("it did not decrypt"));
      continue;
    }
    return {Status::found, std::move(*value)};
  }
  // Items exist but none could be read: locked, or their secrets did not come or decrypt.
  return {Status::unavailable, {}};
}

bool SecretServiceStore::replaceNow(const QString& service, const QString& account,
                                    const QByteArray& value) {
  constexpr const char* kOperation = "storing a secret";
  const auto bus = connect();
  if (!bus) return false;
  const auto collection = openDefaultCollection(*bus);
  if (!collection) return false;
  const std::unique_ptr<Session> session = openSession(*bus);
  if (!session) return false;

  auto encrypted = session->cipher().encrypt(value);
  if (!encrypted) {
    logFailure(kOperation, QStringLiteral("it did not encrypt"));
    return false;
  }
  const SecretServiceSecret secret{session->path(), std::move(encrypted->iv),
                                   std::move(encrypted->data), QString::fromLatin1(kContentType)};
  const QVariantMap properties{
      {QString::fromLatin1(kLabelProperty), QStringLiteral("Corvane (%1)").arg(service)},
      {QString::fromLatin1(kAttributesProperty), QVariant::fromValue(attributes(service, account))},
  };
  // replace = true makes the service overwrite the secret of a matching item in one step, so the
  // old value is never gone before the new one is stored.
  const auto reply = call(*bus, collection->path(), kCollectionInterface, "CreateItem",
                          {properties, QVariant::fromValue(secret), true}, "oo", kOperation);
  if (!reply) return false;
  if (!isNoObject(reply->at(1).value<QDBusObjectPath>())) {
    logFailure(kOperation, QStringLiteral("the Secret Service wants to ask the user"));
    return false;
  }
  if (isNoObject(reply->at(0).value<QDBusObjectPath>())) {
    logFailure(kOperation, QStringLiteral("no item was made"));
    return false;
  }
  return true;
}

SecretStore::Status SecretServiceStore::removeNow(const QString& service, const QString& account) {
  const auto bus = connect();
  if (!bus) return Status::unavailable;
  const auto found = search(*bus, service, account);
  if (!found) return Status::unavailable;
  if (found->isEmpty()) return emptySearchStatus(*bus);
  bool complete = found->locked.isEmpty();
  for (const QDBusObjectPath& item : found->unlocked) {
    const auto reply =
        call(*bus, item.path(), kItemInterface, "Delete", {}, "o", "removing a secret");
    if (!reply) {
      complete = false;
    } else if (!isNoObject(reply->at(0).value<QDBusObjectPath>())) {
      logFailure("removing a secret", QStringLiteral("the Secret Service wants to ask the user"));
      complete = false;
    }
  }
  return complete ? Status::found : Status::unavailable;
}

QCoro::Task<SecretStore::ReadResult> SecretServiceStore::read(QString service, QString account) {
  co_return readNow(service, account);
}

QCoro::Task<bool> SecretServiceStore::replace(QString service, QString account, QByteArray value) {
  co_return replaceNow(service, account, value);
}

QCoro::Task<SecretStore::Status> SecretServiceStore::remove(QString service, QString account) {
  co_return removeNow(service, account);
}

}  // namespace corvane
