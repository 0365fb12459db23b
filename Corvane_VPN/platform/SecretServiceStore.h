#pragma once

#include <QDBusConnection>
#include <QtGlobal>
#include <memory>

#include "platform/SecretStore.h"

namespace corvane {

// SecretStore on the freedesktop Secret Service (GNOME Keyring, KeePassXC, KWallet), spoken over
// D-Bus without ever blocking the calling thread: every call is asynchronous, each with a short
// timeout. A call the service leaves unanswered ends its operation as unavailable, and with it
// every operation queued behind it. Operations run one after another in the order they were made.
// Items carry the attributes "service", "account" and "xdg:schema" =
// "com.velmora.corvane.GenericPassword", as libsecret writes them for that schema, and new items
// go to the collection of the alias "default".
//
// Secrets cross the bus only inside a session of the algorithm
// "dh-ietf1024-sha256-aes128-cbc-pkcs7", opened for the operation that needs it and closed after.
// A service on which no such session opens counts as no service: every operation on it is
// unavailable, and no secret is ever sent in the clear.
//
// It never asks the user anything. The prompts a service returns for writing and removing items
// in an open collection are run (they complete without a window), bounded in time and dismissed
// when they do not complete. A locked collection is unlocked only where that shows nothing: KWallet
// reports the collection of a wallet that is open as locked until an unlock prompt has been run,
// which it completes at once. Every other locked collection or item is unavailable.
class SecretServiceStore final : public SecretStore {
 public:
  explicit SecretServiceStore(QDBusConnection bus = QDBusConnection::sessionBus());
  // Calls still in flight end as unavailable; a prompt they wait for is dismissed.
  ~SecretServiceStore() override;
  Q_DISABLE_COPY_MOVE(SecretServiceStore)

  QCoro::Task<ReadResult> read(QString service, QString account) override;
  QCoro::Task<bool> replace(QString service, QString account, QByteArray value) override;
  QCoro::Task<Status> remove(QString service, QString account) override;

  // What the operations in flight share with the store; defined in the source.
  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace corvane
