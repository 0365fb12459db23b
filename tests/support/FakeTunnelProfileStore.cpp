/*
 * Keeps tunnel profiles in a list and serves load, save, reload and remove from it, logging each
 * operation. A scripted failure is thrown before the list is touched, so a failing call leaves a
 * log entry and no other change. Seeding skips the log but draws identifiers from the same counter
 * as saving.
 */
#include "FakeTunnelProfileStore.h"

namespace corvane::test {

namespace {

TunnelConfigurationError staleProfile() {
  return TunnelConfigurationError(TunnelConfigurationError::Code::stale,
                                  QStringLiteral("The VPN profile is not stored."));
}

}  // namespace

QCoro::Task<QList<TunnelProfile>> FakeTunnelProfileStore::loadAll() {
  calls_.append(QStringLiteral("loadAll"));
  throwIfScripted(Operation::loadAll);
  // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return.
  co_return QList<TunnelProfile>(profiles_);
}

QCoro::Task<TunnelProfile> FakeTunnelProfileStore::save(TunnelProfile profile) {
  // A failing save is logged before an identifier is assigned, so it uses up no number: the next
  // new profile still gets the one this would have had.
  if (failures_.contains(Operation::save)) {
    calls_.append(profile.identifier.isEmpty() ? QStringLiteral("save new")
                                               : QStringLiteral("save ") + profile.identifier);
    throwIfScripted(Operation::save);
  }
  if (profile.identifier.isEmpty()) {
    profile.identifier = QStringLiteral("profile-%1").arg(nextIdentifier_++);
  }
  calls_.append(QStringLiteral("save ") + profile.identifier);
  auto existing = std::find_if(profiles_.begin(), profiles_.end(), [&](const TunnelProfile& p) {
    return p.identifier == profile.identifier;
  });
  // An update keeps the profile's place in the list; a new identifier goes to the end.
  if (existing != profiles_.end()) {
    *existing = profile;
  } else {
    profiles_.append(profile);
  }
  co_return profile;
}

QCoro::Task<TunnelProfile> FakeTunnelProfileStore::reload(QString identifier) {
  calls_.append(QStringLiteral("reload ") + identifier);
  throwIfScripted(Operation::reload);
  for (const TunnelProfile& profile : profiles_) {
    if (profile.identifier == identifier) co_return profile;
  }
  throw staleProfile();
}

QCoro::Task<void> FakeTunnelProfileStore::remove(QString identifier) {
  calls_.append(QStringLiteral("remove ") + identifier);
  throwIfScripted(Operation::remove);
  const qsizetype removed = profiles_.removeIf(
      [&](const TunnelProfile& profile) { return profile.identifier == identifier; });
  if (removed == 0) throw staleProfile();
  co_return;
}

FakeTunnelSession* FakeTunnelProfileStore::fakeSession(const QString& identifier) {
  // Indexing creates an empty slot for an unknown identifier. The store owns the session, so the
  // pointer stays the same between calls, and remove() does not end it.
  auto& slot = sessions_[identifier];
  if (!slot) slot = std::make_unique<FakeTunnelSession>();
  return slot.get();
}

TunnelProfile FakeTunnelProfileStore::seed(TunnelProfile profile) {
  if (profile.identifier.isEmpty()) {
    profile.identifier = QStringLiteral("profile-%1").arg(nextIdentifier_++);
  }
  profiles_.append(profile);
  return profile;
}

void FakeTunnelProfileStore::failNext(Operation operation, TunnelConfigurationError error) {
  // One failure is kept per operation: scripting another before the first is used replaces it.
  failures_.insert(operation, std::move(error));
}

void FakeTunnelProfileStore::throwIfScripted(Operation operation) {
  auto found = failures_.find(operation);
  if (found == failures_.end()) return;
  // Copied and erased before the throw, so the following call succeeds.
  TunnelConfigurationError error = found.value();
  failures_.erase(found);
  throw error;
}

}  // namespace corvane::test
