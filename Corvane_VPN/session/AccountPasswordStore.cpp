#include "session/AccountPasswordStore.h"

#include "session/AppSessionError.h"
#include "session/DeviceBootstrapTypes.h"
#include "support/StrictJsonError.h"

namespace corvane {

namespace {

const QString kAccountText = QString::fromLatin1(AccountPasswordStore::kAccount);

}  // namespace

AccountPasswordStore::AccountPasswordStore(SecretStore& secrets, const QString& bundleIdentifier)
    : secrets_(secrets),
      service_((bundleIdentifier.isEmpty() ? QString::fromLatin1(kFallbackBundleIdentifier)
                                           : bundleIdentifier) +
               QStringLiteral(".account-password")) {}

std::optional<QString> AccountPasswordStore::password(const QString& username) {
  const auto read = secrets_.read(service_, kAccountText);
  if (read.status != SecretStore::Status::found) return std::nullopt;
  try {
    const auto credential = AccountPasswordCredential::fromJson(read.value);
    if (credential.username != username) return std::nullopt;
    return credential.password;
  } catch (const StrictJsonError&) {
    return std::nullopt;
  }
}

void AccountPasswordStore::save(const QString& username, const QString& password) {
  const AccountPasswordCredential credential{.username = username, .password = password};
  if (!secrets_.replace(service_, kAccountText, credential.toJson())) {
    throw AppSessionError::keychainWriteFailed();
  }
}

SecretStore::Status AccountPasswordStore::remove() {
  return secrets_.remove(service_, kAccountText);
}

}  // namespace corvane
