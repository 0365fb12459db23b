#include "support/FakeSecretStore.h"

#include <algorithm>

namespace corvane::test {

SecretStore::ReadResult FakeSecretStore::read(const QString& service, const QString& account) {
  calls_.append({Operation::read, service, account, {}});
  if (unavailable_[static_cast<int>(Operation::read)] ||
      unreadable_.contains(Address{service, account})) {
    return {Status::unavailable, {}};
  }
  const auto it = items_.constFind({service, account});
  if (it == items_.constEnd()) return {Status::notFound, {}};
  return {Status::found, *it};
}

bool FakeSecretStore::replace(const QString& service, const QString& account,
                              const QByteArray& value) {
  calls_.append({Operation::replace, service, account, value});
  if (unavailable_[static_cast<int>(Operation::replace)]) return false;
  items_.insert({service, account}, value);
  return true;
}

SecretStore::Status FakeSecretStore::remove(const QString& service, const QString& account) {
  calls_.append({Operation::remove, service, account, {}});
  if (unavailable_[static_cast<int>(Operation::remove)]) return Status::unavailable;
  return items_.remove({service, account}) > 0 ? Status::found : Status::notFound;
}

void FakeSecretStore::setUnavailable(Operation operation, bool unavailable) {
  unavailable_[static_cast<int>(operation)] = unavailable;
}

void FakeSecretStore::setAllUnavailable(bool unavailable) {
  for (bool& flag : unavailable_) flag = unavailable;
}

void FakeSecretStore::put(const QString& service, const QString& account, const QByteArray& value) {
  items_.insert({service, account}, value);
}

std::optional<QByteArray> FakeSecretStore::value(const QString& service,
                                                 const QString& account) const {
  const auto it = items_.constFind({service, account});
  if (it == items_.constEnd()) return std::nullopt;
  return *it;
}

qsizetype FakeSecretStore::callCount(Operation operation) const {
  return std::count_if(calls_.begin(), calls_.end(),
                       [operation](const Call& call) { return call.operation == operation; });
}

void FakeSecretStore::setUnreadable(const QString& service, const QString& account,
                                    bool unreadable) {
  unreadable_.removeAll(Address{service, account});
  if (unreadable) unreadable_.append(Address{service, account});
}

}  // namespace corvane::test
