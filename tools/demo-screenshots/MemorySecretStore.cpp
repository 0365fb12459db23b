/*
 * Keeps secrets in a hash and plays the keyring state chosen at construction: an unavailable one
 * fails every operation, and one that refuses writes still reads and removes. Each coroutine
 * finishes without suspending.
 */
#include "MemorySecretStore.h"

#include <iterator>

namespace corvane::shots {

QCoro::Task<SecretStore::ReadResult> MemorySecretStore::read(QString service, QString account) {
  if (keyring_ == Keyring::unavailable) co_return ReadResult{Status::unavailable, {}};
  // Service and account are joined by a newline into one key, which forgetAccount() relies on.
  const auto found = values_.constFind(service + u'\n' + account);
  if (found == values_.constEnd()) co_return ReadResult{Status::notFound, {}};
  co_return ReadResult{Status::found, *found};
}

QCoro::Task<bool> MemorySecretStore::replace(QString service, QString account, QByteArray value) {
  if (keyring_ != Keyring::open) co_return false;
  values_.insert(service + u'\n' + account, value);
  co_return true;
}

QCoro::Task<SecretStore::Status> MemorySecretStore::remove(QString service, QString account) {
  if (keyring_ == Keyring::unavailable) co_return Status::unavailable;
  co_return values_.remove(service + u'\n' + account) ? Status::found : Status::notFound;
}

void MemorySecretStore::forgetAccount(const QString& account) {
  for (auto item = values_.begin(); item != values_.end();) {
    // Including the newline makes the whole account match: "ann" does not drop "joann". Both
    // branches yield the next item, so erasing does not disturb the walk.
    item = item.key().endsWith(u'\n' + account) ? values_.erase(item) : std::next(item);
  }
}

}  // namespace corvane::shots
