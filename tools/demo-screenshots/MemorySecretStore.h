#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include "Keyring.h"
#include "platform/SecretStore.h"

namespace corvane::shots {

// Secrets of a screenshot run stay in memory: each shot starts without device, tokens or
// password, and the user's keyring is never touched.
class MemorySecretStore final : public SecretStore {
 public:
  explicit MemorySecretStore(Keyring keyring) : keyring_(keyring) {}

  // Every call answers at once.
  QCoro::Task<ReadResult> read(QString service, QString account) override;
  QCoro::Task<bool> replace(QString service, QString account, QByteArray value) override;
  QCoro::Task<Status> remove(QString service, QString account) override;

  // Drops every item of `account`, whatever its service, as a user clearing the keyring would.
  void forgetAccount(const QString& account);

 private:
  Keyring keyring_;
  QHash<QString, QByteArray> values_;
};

}  // namespace corvane::shots
