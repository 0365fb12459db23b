/*
 * Keeps one credential in the secret store and maps the store's answers: a failed read becomes an
 * absent password, a failed write an exception, and a removal hands the status on.
 */
#include "session/AccountPasswordStore.h"

#include "session/AppSessionError.h"
#include "session/DeviceBootstrapTypes.h"
#include "support/StrictJsonError.h"

namespace corvane {

namespace {

const QString kAccountText = QString::fromLatin1(AccountPasswordStore::kAccount);

}  // namespace

// The service name is fixed here once, so reading, saving and removing address the same item;
// `secrets` is held by reference and must outlive this object.
AccountPasswordStore::AccountPasswordStore(SecretStore& secrets, const QString& bundleIdentifier)
    : secrets_(secrets),
      service_((bundleIdentifier.isEmpty() ? QString::fromLatin1(kFallbackBundleIdentifier)
                                           : bundleIdentifier) +
               QStringLiteral(".account-password")) {}

QCoro::Task<std::optional<QString>> AccountPasswordStore::password(QString username) {
  const SecretStore::ReadResult read = co_await secrets_.read(service_, kAccountText);
  if (read.status != SecretStore::Status::found) co_return std::nullopt;
  std::optional<QString> password;
  try {
    const auto credential = AccountPasswordCredential::fromJson(read.value);
    // The item holds a single account, so a password saved under another user name stays hidden.
    if (credential.username == username) password = credential.password;
  } catch (const StrictJsonError&) {
    // An item that does not decode counts as none.
  }
  co_return password;
}

QCoro::Task<void> AccountPasswordStore::save(QString username, QString password) {
  const AccountPasswordCredential credential{.username = username, .password = password};
  const bool stored = co_await secrets_.replace(service_, kAccountText, credential.toJson());
  if (!stored) throw AppSessionError::keychainWriteFailed();
}

// Not a coroutine: the store's own task is passed on.
QCoro::Task<SecretStore::Status> AccountPasswordStore::remove() {
  return secrets_.remove(service_, kAccountText);
}

}  // namespace corvane
