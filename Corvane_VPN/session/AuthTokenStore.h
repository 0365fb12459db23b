#pragma once

#include <QCoroTask>
#include <optional>

#include "session/DeviceBootstrapTypes.h"

namespace corvane {

class SecretStore;

// The signed-in account's tokens as one secret-store item (the JSON of StoredAuthSession).
// Lives on the GUI thread. Each call goes to the store at once, so calls take effect in the order
// they were made, awaited or not; after the store answers, a call's task touches nothing of this
// object.
class AuthTokenStore final {
 public:
  static constexpr const char* kService = "com.velmora.corvane.macos.auth";
  static constexpr const char* kAccount = "supabase_session";

  struct LoadResult {
    // The stored session; absent when there is none, it does not decode, or the store is
    // unavailable.
    std::optional<StoredAuthSession> session;
    // The store could not be asked (locked keyring, no Secret Service). The tokens may well be
    // there: a caller must not treat this as signed out nor delete anything because of it.
    bool unavailable = false;
  };

  explicit AuthTokenStore(SecretStore& secrets);
  Q_DISABLE_COPY_MOVE(AuthTokenStore)

  // Never fails.
  QCoro::Task<LoadResult> load();

  // Replaces the item in place (a failed save keeps the earlier tokens). Fails with
  // AppSessionError::keychainWriteFailed.
  QCoro::Task<void> save(StoredAuthSession session);

  // Removes the item. Never fails; false when the store was unavailable and the item may remain.
  QCoro::Task<bool> remove();

 private:
  SecretStore& secrets_;
};

}  // namespace corvane
