#pragma once

#include <QString>
#include <optional>

#include "platform/SecretStore.h"

namespace corvane {

// The user name and password of the last sign-in as one secret-store item (the JSON of
// AccountPasswordCredential), so that the profile screen can show the password again. Lives on
// the GUI thread.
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
  std::optional<QString> password(const QString& username);

  // Stores the credential, replacing the earlier one in place. Throws
  // AppSessionError::keychainWriteFailed.
  void save(const QString& username, const QString& password);

  // Removes the item: `found` when one was removed, `notFound` when there was none,
  // `unavailable` when the store could not be asked (the item may remain).
  SecretStore::Status remove();

 private:
  SecretStore& secrets_;
  QString service_;
};

}  // namespace corvane
