#include "session/AuthTokenStore.h"

#include "platform/SecretStore.h"
#include "session/AppSessionError.h"
#include "support/StrictJsonError.h"

namespace corvane {

namespace {

const QString kServiceText = QString::fromLatin1(AuthTokenStore::kService);
const QString kAccountText = QString::fromLatin1(AuthTokenStore::kAccount);

}  // namespace

AuthTokenStore::AuthTokenStore(SecretStore& secrets) : secrets_(secrets) {}

AuthTokenStore::LoadResult AuthTokenStore::load() {
  const auto read = secrets_.read(kServiceText, kAccountText);
  switch (read.status) {
    case SecretStore::Status::notFound:
      return {};
    case SecretStore::Status::unavailable:
      return {.session = std::nullopt, .unavailable = true};
    case SecretStore::Status::found:
      break;
  }
  try {
    return {.session = StoredAuthSession::fromJson(read.value), .unavailable = false};
  } catch (const StrictJsonError&) {
    return {};
  }
}

void AuthTokenStore::save(const StoredAuthSession& session) {
  if (!secrets_.replace(kServiceText, kAccountText, session.toJson())) {
    throw AppSessionError::keychainWriteFailed();
  }
}

bool AuthTokenStore::remove() {
  return secrets_.remove(kServiceText, kAccountText) != SecretStore::Status::unavailable;
}

}  // namespace corvane
