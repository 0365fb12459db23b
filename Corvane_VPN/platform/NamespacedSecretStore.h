#pragma once

#include <QString>
#include <memory>

#include "platform/SecretStore.h"

namespace corvane {

// Another secret store whose items all carry `suffix` after their service name, so that a demo
// build's device, tokens and password never meet a real installation's items.
class NamespacedSecretStore final : public SecretStore {
 public:
  NamespacedSecretStore(std::shared_ptr<SecretStore> inner, QString suffix);
  Q_DISABLE_COPY_MOVE(NamespacedSecretStore)

  QCoro::Task<ReadResult> read(QString service, QString account) override;
  QCoro::Task<bool> replace(QString service, QString account, QByteArray value) override;
  QCoro::Task<Status> remove(QString service, QString account) override;

 private:
  std::shared_ptr<SecretStore> inner_;
  QString suffix_;
};

}  // namespace corvane
