#include "platform/SecretServiceStore.h"

#include <QCoroDBus>
#include <QCoroFuture>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFuture>
#include <QLoggingCategory>
#include <QPointer>
#include <QPromise>
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

#include "platform/SecretServiceCipher.h"
#include "platform/SecretServiceKeyExchange.h"
#include "platform/SecretServicePrompt.h"
#include "platform/SecretServiceSecret.h"

namespace corvane {

using namespace std::chrono_literals;

// What the operations of one store share; it outlives the store while they run.
struct SecretServiceStore::State {
  QDBusConnection bus;
  // Set when the store goes: running operations end as unavailable at their next step.
  bool gone = false;
  // Ends when the operation queued last has ended; the next one starts then.
  std::shared_ptr<QPromise<void>> lastQueued;
  // How many calls the service has left unanswered until their timeout.
  quint64 silences = 0;
  // The prompt the running operation waits for, abandoned when the store goes.
  QPointer<SecretServicePrompt> prompt;
};

namespace {

Q_LOGGING_CATEGORY(lcSecretStore, "com.velmora.corvane.secrets")

// One D-Bus call waits at most this long for its answer; a service that leaves a call unanswered
// that long ends the operation as unavailable, and with it every operation queued behind it, so
// a silent service costs a person one wait, not one per queued operation. The bound is counted by
// the bus connection, not on this thread: a busy event loop does not use it up.
constexpr auto kCallBound = 3s;
// A prompt that has been run completes within this, or is dismissed.
constexpr auto kPromptBound = 3s;
// KWallet refuses or derives wrongly the key of about one session in 130 (its bugs, not the
// key's): a step that meets such a session is tried again on a fresh one. One retry still fails
// about one read in 17,000; two make it about one in two million.
constexpr int kSessionAttempts = 3;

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

constexpr const char* kBusName = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
constexpr const char* kBusInterface = "org.freedesktop.DBus";
// KWallet's own interface, asked whether a wallet is open (which asks the user nothing).
constexpr const char* kKWalletName = "org.kde.kwalletd5";
constexpr const char* kKWalletPath = "/modules/kwalletd5";
constexpr const char* kKWalletInterface = "org.kde.KWallet";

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

bool isNoObject(const QDBusObjectPath& path) { return path.path() == QLatin1String(kNoObject); }

// What one operation needs at each step: the store's shared state.
struct Link {
  std::shared_ptr<SecretServiceStore::State> state;

  const QDBusConnection& bus() const { return state->bus; }
};

// How a D-Bus call ended.
enum class Outcome {
  answered,  // with a reply of the expected signature
  refused,   // with an error reply from the service: asking again may work
  failed,    // no usable answer: no service, no answer in time, a malformed reply, the store went
};

struct Answer {
  Outcome outcome = Outcome::failed;
  QVariantList arguments;

  bool ok() const { return outcome == Outcome::answered; }
};

// Calls `method` and waits for the answer within kCallBound. A failure is logged under
// `operation`, unless that is null.
QCoro::Task<Answer> call(Link link, const char* destination, QString path, const char* interface,
                         const char* method, QVariantList arguments, const char* replySignature,
                         const char* operation) {
  if (link.state->gone) co_return Answer{};
  QDBusMessage message =
      QDBusMessage::createMethodCall(QString::fromLatin1(destination), path,
                                     QString::fromLatin1(interface), QString::fromLatin1(method));
  message.setArguments(arguments);
  const QDBusPendingCall pending = link.bus().asyncCall(
      message, static_cast<int>(std::chrono::milliseconds(kCallBound).count()));
  const QDBusMessage reply = co_await pending;
  // The store went while the call was out: nothing more is done for it.
  if (link.state->gone) co_return Answer{};
  if (reply.type() != QDBusMessage::ReplyMessage) {
    const QDBusError error(reply);
    if (operation)
      logFailure(operation, error.name() + QString::fromLatin1(": ") + error.message());
    const bool silent = error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout;
    if (silent) ++link.state->silences;
    const bool unanswered = silent || error.type() == QDBusError::Disconnected ||
                            error.type() == QDBusError::ServiceUnknown;
    co_return Answer{unanswered ? Outcome::failed : Outcome::refused, {}};
  }
  if (reply.signature() != QLatin1String(replySignature)) {
    if (operation) {
      logFailure(operation, QString::fromLatin1("unexpected answer of type ") + reply.signature());
    }
    co_return Answer{};
  }
  co_return Answer{Outcome::answered, reply.arguments()};
}

QCoro::Task<Answer> callService(Link link, QString path, const char* interface, const char* method,
                                QVariantList arguments, const char* replySignature,
                                const char* operation) {
  co_return co_await call(std::move(link), kServiceName, std::move(path), interface, method,
                          std::move(arguments), replySignature, operation);
}

// An encrypted session with the service, closed when this goes.
class Session final {
 public:
  Session(QDBusConnection bus, QDBusObjectPath path, std::unique_ptr<SecretServiceCipher> cipher)
      : bus_(std::move(bus)), path_(std::move(path)), cipher_(std::move(cipher)) {}
  ~Session() {
    // Nothing waits for the answer. A service that went away is not started again to close it.
    QDBusMessage message = QDBusMessage::createMethodCall(
        QString::fromLatin1(kServiceName), path_.path(), QString::fromLatin1(kSessionInterface),
        QString::fromLatin1("Close"));
    message.setAutoStartService(false);
    bus_.send(message);
  }
  Q_DISABLE_COPY_MOVE(Session)

  const QDBusObjectPath& path() const { return path_; }
  const SecretServiceCipher& cipher() const { return *cipher_; }

 private:
  QDBusConnection bus_;
  QDBusObjectPath path_;
  std::unique_ptr<SecretServiceCipher> cipher_;
};

// Closes a session the service opened but that cannot be used.
void closeSession(const QDBusConnection& bus, const QDBusObjectPath& path) {
  QDBusMessage message = QDBusMessage::createMethodCall(
      QString::fromLatin1(kServiceName), path.path(), QString::fromLatin1(kSessionInterface),
      QString::fromLatin1("Close"));
  message.setAutoStartService(false);
  bus.send(message);
}

// Opens an encrypted session, or returns null after logging. Never falls back to the "plain"
// algorithm. A key the service refuses, or one of the service's that is out of range, is tried
// again with a fresh key pair: KWallet refuses or mis-reads a small share of keys.
QCoro::Task<std::unique_ptr<Session>> openSession(Link link) {
  constexpr const char* kOperation = "opening an encrypted session";
  for (int attempt = 0; attempt < kSessionAttempts; ++attempt) {
    const SecretServiceKeyExchange exchange;
    if (!exchange.isValid()) {
      logFailure(kOperation, QString::fromLatin1("no key pair (libgcrypt)"));
      co_return std::unique_ptr<Session>();
    }
    QVariantList arguments{QString::fromLatin1(kAlgorithm),
                           QVariant::fromValue(QDBusVariant(QVariant(exchange.publicKey())))};
    const Answer reply =
        co_await callService(link, QString::fromLatin1(kServicePath), kServiceInterface,
                             "OpenSession", std::move(arguments), "vo", kOperation);
    if (reply.outcome == Outcome::refused) continue;
    if (!reply.ok()) co_return std::unique_ptr<Session>();
    const auto path = reply.arguments.at(1).value<QDBusObjectPath>();
    const QVariant output = reply.arguments.at(0).value<QDBusVariant>().variant();
    if (output.metaType() != QMetaType::fromType<QByteArray>()) {
      logFailure(kOperation, QString::fromLatin1("the service's key is not a byte array"));
      closeSession(link.bus(), path);
      co_return std::unique_ptr<Session>();
    }
    auto cipher = exchange.cipherFor(output.toByteArray());
    if (!cipher) {
      logFailure(kOperation, QString::fromLatin1("the service's key is not acceptable"));
      closeSession(link.bus(), path);
      continue;
    }
    co_return std::make_unique<Session>(link.bus(), path, std::move(cipher));
  }
  co_return std::unique_ptr<Session>();
}

SecretServiceAttributes attributes(const QString& service, const QString& account) {
  return {{QString::fromLatin1("service"), service},
          {QString::fromLatin1("account"), account},
          {QString::fromLatin1(kSchemaAttribute), QString::fromLatin1(kSchemaName)}};
}

struct Search {
  QList<QDBusObjectPath> unlocked;
  QList<QDBusObjectPath> locked;

  bool isEmpty() const { return unlocked.isEmpty() && locked.isEmpty(); }
};

// Every item of the schema under (service, account), locked ones included, without unlocking.
QCoro::Task<std::optional<Search>> search(Link link, QString service, QString account) {
  QVariantList arguments{QVariant::fromValue(attributes(service, account))};
  const Answer reply = co_await callService(link, QString::fromLatin1(kServicePath),
                                            kServiceInterface, "SearchItems", std::move(arguments),
                                            "aoao", "searching the Secret Service");
  if (!reply.ok()) co_return std::nullopt;
  co_return Search{qdbus_cast<QList<QDBusObjectPath>>(reply.arguments.at(0)),
                   qdbus_cast<QList<QDBusObjectPath>>(reply.arguments.at(1))};
}

// A property of `path`'s `interface`, empty after logging when it cannot be read or is not a T.
template <typename T>
QCoro::Task<std::optional<T>> property(Link link, QString path, const char* interface,
                                       const char* name, const char* operation) {
  QVariantList arguments{QString::fromLatin1(interface), QString::fromLatin1(name)};
  const Answer reply = co_await callService(link, path, kPropertiesInterface, "Get",
                                            std::move(arguments), "v", operation);
  if (!reply.ok()) co_return std::nullopt;
  const QVariant value = reply.arguments.at(0).value<QDBusVariant>().variant();
  if (value.metaType() != QMetaType::fromType<T>()) {
    if (operation) {
      logFailure(operation, QString::fromLatin1("its %1 property has another type").arg(name));
    }
    co_return std::nullopt;
  }
  co_return value.value<T>();
}

// Runs `prompt` within kPromptBound; the prompt's result once it completed, empty
// after logging otherwise. The store abandons the wait when it goes.
QCoro::Task<std::optional<QVariant>> runPrompt(Link link, QDBusObjectPath path) {
  if (link.state->gone) {
    SecretServicePrompt::dismiss(link.bus(), path);
    co_return std::nullopt;
  }
  auto prompt = std::make_unique<SecretServicePrompt>(link.bus(), path);
  link.state->prompt = prompt.get();
  std::optional<QVariant> result = co_await prompt->run(QDeadlineTimer(kPromptBound));
  if (link.state->gone) co_return std::nullopt;
  co_return result;
}

// Whether the collection, which the service reports locked, opens without showing anything.
// KWallet reports the collection of an open wallet as locked until an unlock prompt has run,
// and that prompt then completes at once; for a closed wallet it asks for the password. Other
// services ask the user in their unlock prompts.
QCoro::Task<bool> unlocksWithoutAsking(Link link, QDBusObjectPath collection) {
  QVariantList secretsName{QString::fromLatin1(kServiceName)};
  const Answer secretsOwner =
      co_await call(link, kBusName, QString::fromLatin1(kBusPath), kBusInterface, "GetNameOwner",
                    std::move(secretsName), "s", nullptr);
  QVariantList kwalletName{QString::fromLatin1(kKWalletName)};
  const Answer kwalletOwner =
      co_await call(link, kBusName, QString::fromLatin1(kBusPath), kBusInterface, "GetNameOwner",
                    std::move(kwalletName), "s", nullptr);
  if (!secretsOwner.ok() || !kwalletOwner.ok() ||
      secretsOwner.arguments.at(0).toString() != kwalletOwner.arguments.at(0).toString()) {
    co_return false;
  }
  // KWallet names each collection after its wallet.
  const std::optional<QString> wallet = co_await property<QString>(
      link, collection.path(), kCollectionInterface, "Label", "opening the default collection");
  if (!wallet) co_return false;
  QVariantList arguments{*wallet};
  const Answer open = co_await call(link, kKWalletName, QString::fromLatin1(kKWalletPath),
                                    kKWalletInterface, "isOpen", std::move(arguments), "b",
                                    "asking KWallet whether its wallet is open");
  if (!open.ok()) co_return false;
  if (!open.arguments.at(0).toBool()) {
    qCWarning(lcSecretStore) << "KWallet's wallet" << *wallet << "is closed";
    co_return false;
  }
  co_return true;
}

// Unlocks the locked `collection` where that asks the user nothing; false after logging
// otherwise. A prompt that would ask is dismissed unrun.
QCoro::Task<bool> unlockWithoutAsking(Link link, QDBusObjectPath collection) {
  constexpr const char* kOperation = "unlocking the default collection";
  QVariantList arguments{QVariant::fromValue(QList<QDBusObjectPath>{collection})};
  const Answer reply =
      co_await callService(link, QString::fromLatin1(kServicePath), kServiceInterface, "Unlock",
                           std::move(arguments), "aoo", kOperation);
  if (!reply.ok()) co_return false;
  if (qdbus_cast<QList<QDBusObjectPath>>(reply.arguments.at(0)).contains(collection)) {
    co_return true;
  }
  const auto prompt = reply.arguments.at(1).value<QDBusObjectPath>();
  if (isNoObject(prompt)) co_return false;
  if (!co_await unlocksWithoutAsking(link, collection)) {
    // Running it could put a password dialog in front of the user.
    logFailure(kOperation, QString::fromLatin1("the service would ask the user"));
    SecretServicePrompt::dismiss(link.bus(), prompt);
    co_return false;
  }
  if (!co_await runPrompt(link, prompt)) co_return false;
  const std::optional<bool> locked =
      co_await property<bool>(link, collection.path(), kCollectionInterface, "Locked", kOperation);
  co_return locked && !*locked;
}

// The collection of the alias "default", unlocked; empty after logging when there is none or it
// stays locked.
QCoro::Task<std::optional<QDBusObjectPath>> openDefaultCollection(Link link) {
  constexpr const char* kOperation = "opening the default collection";
  QVariantList arguments{QString::fromLatin1(kDefaultCollectionAlias)};
  const Answer alias =
      co_await callService(link, QString::fromLatin1(kServicePath), kServiceInterface, "ReadAlias",
                           std::move(arguments), "o", kOperation);
  if (!alias.ok()) co_return std::nullopt;
  const auto collection = alias.arguments.at(0).value<QDBusObjectPath>();
  if (isNoObject(collection)) {
    qCWarning(lcSecretStore) << "the Secret Service has no default collection";
    co_return std::nullopt;
  }
  const std::optional<bool> locked =
      co_await property<bool>(link, collection.path(), kCollectionInterface, "Locked", kOperation);
  if (!locked) co_return std::nullopt;
  if (*locked && !co_await unlockWithoutAsking(link, collection)) {
    qCWarning(lcSecretStore) << "the default collection is locked";
    co_return std::nullopt;
  }
  co_return collection;
}

// What an empty search means in the open default collection: "not found" only where a session
// opens. A service that cannot carry a secret encrypted counts as no service at all, so that a
// caller never writes after a "not found" that can only fail.
QCoro::Task<SecretStore::Status> emptySearchStatus(Link link) {
  const std::unique_ptr<Session> session = co_await openSession(link);
  co_return session ? SecretStore::Status::notFound : SecretStore::Status::unavailable;
}

using ReadResult = SecretStore::ReadResult;
using Status = SecretStore::Status;

QCoro::Task<ReadResult> readItem(Link link, QString service, QString account) {
  constexpr const char* kOperation = "reading a secret";
  if (!co_await openDefaultCollection(link)) co_return ReadResult{Status::unavailable, {}};
  const std::optional<Search> found = co_await search(link, service, account);
  if (!found) co_return ReadResult{Status::unavailable, {}};
  if (found->isEmpty()) {
    const Status status = co_await emptySearchStatus(link);
    co_return ReadResult{status, {}};
  }
  if (found->unlocked.isEmpty()) {
    logFailure(kOperation, QString::fromLatin1("every item that matches is locked"));
    co_return ReadResult{Status::unavailable, {}};
  }
  // A secret that does not decrypt was most likely sent under a session key the service derived
  // wrongly (KWallet does so now and then): a fresh session reads it. The padding check lets such
  // a secret through one time in 256, as garbage, and the algorithm has no MAC: so a value counts
  // only once two sessions, each with keys of its own, give the same bytes.
  std::optional<QByteArray> candidate;
  for (int attempt = 0; attempt < kSessionAttempts + 1; ++attempt) {
    const std::unique_ptr<Session> session = co_await openSession(link);
    if (!session) break;
    QVariantList arguments{QVariant::fromValue(found->unlocked),
                           QVariant::fromValue(session->path())};
    const Answer reply =
        co_await callService(link, QString::fromLatin1(kServicePath), kServiceInterface,
                             "GetSecrets", std::move(arguments), "a{o(oayays)}", kOperation);
    if (!reply.ok()) break;
    const auto secrets = qdbus_cast<SecretServiceSecrets>(reply.arguments.at(0));
    bool undecryptable = false;
    for (const QDBusObjectPath& item : found->unlocked) {
      const auto secret = secrets.constFind(item);
      if (secret == secrets.cend()) continue;
      if (secret->session != session->path()) {
        logFailure(kOperation, QString::fromLatin1("it came for another session"));
        continue;
      }
      std::optional<QByteArray> value =
          session->cipher().decrypt(secret->parameters, secret->value);
      if (!value) {
        // Not a failure yet: the next session is asked.
        qCInfo(lcSecretStore) << kOperation << "on a fresh session: it did not decrypt";
        undecryptable = true;
        continue;
      }
      if (candidate == value) co_return ReadResult{Status::found, std::move(*value)};
      if (candidate) {
        qCInfo(lcSecretStore) << kOperation << "on a fresh session: two sessions disagreed on it";
      }
      candidate = std::move(value);
      undecryptable = true;  // this session's value waits for another session's to agree
      break;
    }
    if (!undecryptable) break;
  }
  // Items exist but none could be read: their secrets did not come or did not decrypt.
  logFailure(kOperation, QString::fromLatin1("no session gave a value two sessions agree on"));
  co_return ReadResult{Status::unavailable, {}};
}

// Sets the secret of each of `items`, or creates the item in `collection` when there are none.
QCoro::Task<Outcome> writeSecret(Link link, const Session* session, QDBusObjectPath collection,
                                 QList<QDBusObjectPath> items, QString service, QString account,
                                 QByteArray value) {
  constexpr const char* kOperation = "storing a secret";
  auto encrypted = session->cipher().encrypt(value);
  if (!encrypted) {
    logFailure(kOperation, QString::fromLatin1("it did not encrypt"));
    co_return Outcome::failed;
  }
  const SecretServiceSecret secret{session->path(), std::move(encrypted->iv),
                                   std::move(encrypted->data), QString::fromLatin1(kContentType)};
  // An existing item gets its new secret in place: its old value stays until the new one is
  // stored. (KeePassXC never completes the prompt it returns for CreateItem over an existing
  // item.)
  for (const QDBusObjectPath& item : items) {
    QVariantList arguments{QVariant::fromValue(secret)};
    const Answer reply = co_await callService(link, item.path(), kItemInterface, "SetSecret",
                                              std::move(arguments), "", kOperation);
    if (!reply.ok()) co_return reply.outcome;
  }
  if (!items.isEmpty()) co_return Outcome::answered;

  const QVariantMap properties{
      {QString::fromLatin1(kLabelProperty), QString::fromLatin1("Corvane (%1)").arg(service)},
      {QString::fromLatin1(kAttributesProperty), QVariant::fromValue(attributes(service, account))},
  };
  // replace = true: an item that appeared since the search is overwritten, not doubled.
  QVariantList arguments{properties, QVariant::fromValue(secret), true};
  const Answer reply = co_await callService(link, collection.path(), kCollectionInterface,
                                            "CreateItem", std::move(arguments), "oo", kOperation);
  if (!reply.ok()) co_return reply.outcome;
  const auto prompt = reply.arguments.at(1).value<QDBusObjectPath>();
  if (!isNoObject(prompt)) {
    // KeePassXC asks through a prompt for every new item, and completes it without a window.
    co_return co_await runPrompt(link, prompt) ? Outcome::answered : Outcome::failed;
  }
  if (isNoObject(reply.arguments.at(0).value<QDBusObjectPath>())) {
    logFailure(kOperation, QString::fromLatin1("no item was made"));
    co_return Outcome::failed;
  }
  co_return Outcome::answered;
}

QCoro::Task<bool> replaceItem(Link link, QString service, QString account, QByteArray value) {
  constexpr const char* kOperation = "storing a secret";
  const std::optional<QDBusObjectPath> collection = co_await openDefaultCollection(link);
  if (!collection) co_return false;
  const std::optional<Search> found = co_await search(link, service, account);
  if (!found) co_return false;
  if (found->unlocked.isEmpty() && !found->locked.isEmpty()) {
    logFailure(kOperation, QString::fromLatin1("every item that matches is locked"));
    co_return false;
  }
  // A secret the service cannot decrypt is refused (KWallet answers that the session does not
  // exist): a fresh session stores it.
  for (int attempt = 0; attempt < kSessionAttempts; ++attempt) {
    const std::unique_ptr<Session> session = co_await openSession(link);
    if (!session) co_return false;
    const Outcome outcome = co_await writeSecret(link, session.get(), *collection, found->unlocked,
                                                 service, account, value);
    if (outcome != Outcome::refused) co_return outcome == Outcome::answered;
  }
  co_return false;
}

QCoro::Task<Status> removeItem(Link link, QString service, QString account) {
  constexpr const char* kOperation = "removing a secret";
  if (!co_await openDefaultCollection(link)) co_return Status::unavailable;
  const std::optional<Search> found = co_await search(link, service, account);
  if (!found) co_return Status::unavailable;
  if (found->isEmpty()) co_return co_await emptySearchStatus(link);
  bool complete = true;
  if (!found->locked.isEmpty()) {
    logFailure(kOperation, QString::fromLatin1("some items that match are locked"));
    complete = false;
  }
  for (const QDBusObjectPath& item : found->unlocked) {
    const Answer reply = co_await callService(link, item.path(), kItemInterface, "Delete",
                                              QVariantList(), "o", kOperation);
    if (!reply.ok()) {
      complete = false;
      continue;
    }
    const auto prompt = reply.arguments.at(0).value<QDBusObjectPath>();
    // KeePassXC asks through a prompt for every removal, and completes it without a window.
    if (!isNoObject(prompt) && !co_await runPrompt(link, prompt)) complete = false;
  }
  co_return complete ? Status::found : Status::unavailable;
}

// One operation's place in the store's queue: it starts when `previous` has ended and ends
// `own` when it ends, however it ends.
struct Turn {
  std::shared_ptr<QPromise<void>> previous;
  std::shared_ptr<QPromise<void>> own;
  // The service's silences when the operation was queued.
  quint64 silences = 0;
};

class TurnEnd final {
 public:
  explicit TurnEnd(std::shared_ptr<QPromise<void>> own) : own_(std::move(own)) {}
  ~TurnEnd() { own_->finish(); }
  Q_DISABLE_COPY_MOVE(TurnEnd)

 private:
  std::shared_ptr<QPromise<void>> own_;
};

Turn queueTurn(SecretServiceStore::State& state) {
  auto own = std::make_shared<QPromise<void>>();
  own->start();
  Turn turn{std::move(state.lastQueued), own, state.silences};
  state.lastQueued = std::move(own);
  return turn;
}

// Waits until the operations queued before have ended; false after logging when the operation
// cannot run any more (the store went, or the service left a call unanswered meanwhile).
QCoro::Task<bool> waitForTurn(Link link, Turn turn, const char* operation) {
  if (turn.previous) {
    const QFuture<void> before = turn.previous->future();
    if (!before.isFinished()) co_await before;
  }
  if (link.state->gone) co_return false;
  if (link.state->silences != turn.silences) {
    logFailure(operation, QString::fromLatin1("the Secret Service did not answer in time"));
    co_return false;
  }
  if (!link.bus().isConnected()) {
    logFailure(operation,
               QString::fromLatin1("no session bus: ") + link.bus().lastError().message());
    co_return false;
  }
  co_return true;
}

QCoro::Task<ReadResult> queuedRead(Link link, Turn turn, QString service, QString account) {
  const TurnEnd end(turn.own);
  if (!co_await waitForTurn(link, turn, "reading a secret")) {
    co_return ReadResult{Status::unavailable, {}};
  }
  ReadResult result = co_await readItem(link, std::move(service), std::move(account));
  if (link.state->gone) co_return ReadResult{Status::unavailable, {}};
  co_return result;
}

QCoro::Task<bool> queuedReplace(Link link, Turn turn, QString service, QString account,
                                QByteArray value) {
  const TurnEnd end(turn.own);
  if (!co_await waitForTurn(link, turn, "storing a secret")) co_return false;
  const bool stored =
      co_await replaceItem(link, std::move(service), std::move(account), std::move(value));
  co_return stored && !link.state->gone;
}

QCoro::Task<Status> queuedRemove(Link link, Turn turn, QString service, QString account) {
  const TurnEnd end(turn.own);
  if (!co_await waitForTurn(link, turn, "removing a secret")) {
    co_return Status::unavailable;
  }
  const Status status = co_await removeItem(link, std::move(service), std::move(account));
  co_return link.state->gone ? Status::unavailable : status;
}

Link newOperation(const std::shared_ptr<SecretServiceStore::State>& state) { return Link{state}; }

}  // namespace

SecretServiceStore::SecretServiceStore(QDBusConnection bus)
    : state_(std::make_shared<State>(State{std::move(bus), false, nullptr, 0, nullptr})) {
  SecretServiceSecret::registerDBusTypes();
}

SecretServiceStore::~SecretServiceStore() {
  state_->gone = true;
  if (state_->prompt) state_->prompt->abandon();
}

// Each call takes its place in the queue before it returns, so calls take effect in the order
// they were made, awaited or not.

QCoro::Task<SecretStore::ReadResult> SecretServiceStore::read(QString service, QString account) {
  return queuedRead(newOperation(state_), queueTurn(*state_), std::move(service),
                    std::move(account));
}

QCoro::Task<bool> SecretServiceStore::replace(QString service, QString account, QByteArray value) {
  return queuedReplace(newOperation(state_), queueTurn(*state_), std::move(service),
                       std::move(account), std::move(value));
}

QCoro::Task<SecretStore::Status> SecretServiceStore::remove(QString service, QString account) {
  return queuedRemove(newOperation(state_), queueTurn(*state_), std::move(service),
                      std::move(account));
}

}  // namespace corvane
