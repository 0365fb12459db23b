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

  ReadResult read(const QString& service, const QString& account) override;
  bool replace(const QString& service, const QString& account, const QByteArray& value) override;
  Status remove(const QString& service, const QString& account) override;

  // Drops every item of `account`, whatever its service, as a user clearing the keyring would.
  void forgetAccount(const QString& account);

 private:
  Keyring keyring_;
  QHash<QString, QByteArray> values_;
};

}  // namespace corvane::shots
