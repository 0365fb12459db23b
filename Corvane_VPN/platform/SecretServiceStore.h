#pragma once

#include <QtGlobal>

#include "platform/SecretStore.h"

namespace corvane {

// SecretStore on the freedesktop Secret Service (GNOME Keyring, KWallet), spoken over the D-Bus
// session bus with blocking calls. Items carry the attributes "service", "account" and
// "xdg:schema" = "com.velmora.corvane.GenericPassword", as libsecret writes them for that schema,
// and are written to the collection of the alias "default".
//
// Secrets cross the bus only inside a session of the algorithm
// "dh-ietf1024-sha256-aes128-cbc-pkcs7", opened for the one call that needs it and closed after.
// A service that does not offer it is unavailable: no secret is ever sent in the clear.
//
// It never prompts: a locked collection or item, a missing default collection, a missing session
// bus, a service that wants to ask the user and every D-Bus error read as `unavailable`, so a
// call never blocks on the user.
class SecretServiceStore final : public SecretStore {
 public:
  SecretServiceStore();
  Q_DISABLE_COPY_MOVE(SecretServiceStore)

  QCoro::Task<ReadResult> read(QString service, QString account) override;
  QCoro::Task<bool> replace(QString service, QString account, QByteArray value) override;
  QCoro::Task<Status> remove(QString service, QString account) override;

 private:
  // Blocking forms (interim).
  ReadResult readNow(const QString& service, const QString& account);
  bool replaceNow(const QString& service, const QString& account, const QByteArray& value);
  Status removeNow(const QString& service, const QString& account);
};

}  // namespace corvane
