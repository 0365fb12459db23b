#include "MemorySecretStore.h"

#include <iterator>

namespace corvane::shots {

SecretStore::ReadResult MemorySecretStore::read(const QString& service, const QString& account) {
  if (keyring_ == Keyring::unavailable) return {Status::unavailable, {}};
  const auto found = values_.find(service + u'\n' + account);
  if (found == values_.end()) return {Status::notFound, {}};
  return {Status::found, *found};
}

bool MemorySecretStore::replace(const QString& service, const QString& account,
                                const QByteArray& value) {
  if (keyring_ != Keyring::open) return false;
  values_.insert(service + u'\n' + account, value);
  return true;
}

SecretStore::Status MemorySecretStore::remove(const QString& service, const QString& account) {
  if (keyring_ == Keyring::unavailable) return Status::unavailable;
  return values_.remove(service + u'\n' + account) ? Status::found : Status::notFound;
}

void MemorySecretStore::forgetAccount(const QString& account) {
  for (auto item = values_.begin(); item != values_.end();) {
    item = item.key().endsWith(u'\n' + account) ? values_.erase(item) : std::next(item);
  }
}

}  // namespace corvane::shots
