#include "platform/NamespacedSecretStore.h"

namespace corvane {

NamespacedSecretStore::NamespacedSecretStore(std::shared_ptr<SecretStore> inner, QString suffix)
    : inner_(std::move(inner)), suffix_(std::move(suffix)) {}

SecretStore::ReadResult NamespacedSecretStore::read(const QString& service,
                                                    const QString& account) {
  return inner_->read(service + suffix_, account);
}

bool NamespacedSecretStore::replace(const QString& service, const QString& account,
                                    const QByteArray& value) {
  return inner_->replace(service + suffix_, account, value);
}

SecretStore::Status NamespacedSecretStore::remove(const QString& service, const QString& account) {
  return inner_->remove(service + suffix_, account);
}

}  // namespace corvane
