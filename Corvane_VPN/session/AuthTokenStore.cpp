/*
 * Keeps the session's tokens as one item of the secret store: load() reads and decodes it, save()
 * writes new JSON over it and remove() deletes it. All three address the item by the same two
 * texts, so a changed text would no longer find tokens stored before. save() reports a failure by
 * throwing, the other two through their result.
 */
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

QCoro::Task<AuthTokenStore::LoadResult> AuthTokenStore::load() {
  const SecretStore::ReadResult read = co_await secrets_.read(kServiceText, kAccountText);
  switch (read.status) {
    case SecretStore::Status::notFound:
      co_return LoadResult{};
    case SecretStore::Status::unavailable:
      co_return LoadResult{.session = std::nullopt, .unavailable = true};
    case SecretStore::Status::found:
      break;
  }
  LoadResult result;
  try {
    // If decoding throws, the assignment never happens and `result` equals the notFound answer.
    result.session = StoredAuthSession::fromJson(read.value);
  } catch (const StrictJsonError&) {
    // An item that does not decode counts as none.
  }
  co_return result;
}

QCoro::Task<void> AuthTokenStore::save(StoredAuthSession session) {
  const bool stored = co_await secrets_.replace(kServiceText, kAccountText, session.toJson());
  if (!stored) throw AppSessionError::keychainWriteFailed();
}

QCoro::Task<bool> AuthTokenStore::remove() {
  const SecretStore::Status removed = co_await secrets_.remove(kServiceText, kAccountText);
  // notFound counts as success, since no item is left.
  co_return removed != SecretStore::Status::unavailable;
}

}  // namespace corvane
