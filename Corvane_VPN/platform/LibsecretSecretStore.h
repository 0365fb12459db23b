#pragma once

#include <QtGlobal>

#include "platform/SecretStore.h"

namespace corvane {

// SecretStore on the freedesktop Secret Service (GNOME Keyring, KWallet) through libsecret's
// synchronous calls. Items carry one schema whose attributes are "service" and "account" and
// are written to the default collection.
//
// It never prompts: a locked collection or item, a missing default collection, a missing session
// bus and every D-Bus error read as `unavailable`, so a call never blocks on the user.
class LibsecretSecretStore final : public SecretStore {
 public:
  LibsecretSecretStore() = default;
  Q_DISABLE_COPY_MOVE(LibsecretSecretStore)

  ReadResult read(const QString& service, const QString& account) override;
  bool replace(const QString& service, const QString& account, const QByteArray& value) override;
  Status remove(const QString& service, const QString& account) override;
};

}  // namespace corvane
