#include "platform/NamespacedSecretStore.h"

namespace corvane {

NamespacedSecretStore::NamespacedSecretStore(std::shared_ptr<SecretStore> inner, QString suffix)
    : inner_(std::move(inner)), suffix_(std::move(suffix)) {}

// Each call hands its task over before anything suspends, so nothing here is touched once the
// inner store answers: this object may go while a call is in flight.

QCoro::Task<SecretStore::ReadResult> NamespacedSecretStore::read(QString service,
                                                                 QString account) {
  return inner_->read(service + suffix_, std::move(account));
}

QCoro::Task<bool> NamespacedSecretStore::replace(QString service, QString account,
                                                 QByteArray value) {
  return inner_->replace(service + suffix_, std::move(account), std::move(value));
}

QCoro::Task<SecretStore::Status> NamespacedSecretStore::remove(QString service, QString account) {
  return inner_->remove(service + suffix_, std::move(account));
}

}  // namespace corvane
