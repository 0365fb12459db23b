#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

#include "platform/SecretStore.h"

namespace corvane {

// The user name and password of the last sign-in as one secret-store item (the JSON of
// AccountPasswordCredential), so that the profile screen can show the password again. Lives on
// the GUI thread. Each call goes to the store at once, so calls take effect in the order they
// were made, awaited or not; after the store answers, a call's task touches nothing of this
// object.
class AccountPasswordStore final {
 public:
  static constexpr const char* kAccount = "current-account";
  static constexpr const char* kFallbackBundleIdentifier = "com.velmora.corvanevpn.tarnwick.macos";

  AccountPasswordStore(SecretStore& secrets, const QString& bundleIdentifier);
  Q_DISABLE_COPY_MOVE(AccountPasswordStore)

  // The bundle identifier followed by ".account-password".
  const QString& service() const { return service_; }

  // The stored password when the stored user name equals `username` exactly (case-sensitive);
  // absent otherwise, also when the item is missing, does not decode or cannot be read.
  QCoro::Task<std::optional<QString>> password(QString username);

  // Stores the credential, replacing the earlier one in place. Fails with
  // AppSessionError::keychainWriteFailed.
  QCoro::Task<void> save(QString username, QString password);

  // Removes the item: `found` when one was removed, `notFound` when there was none,
  // `unavailable` when the store could not be asked (the item may remain).
  QCoro::Task<SecretStore::Status> remove();

 private:
  SecretStore& secrets_;
  QString service_;
};

}  // namespace corvane
