#pragma once

#include <QMap>
#include <QStringList>
#include <memory>
#include <optional>

#include "FakeTunnelSession.h"
#include "platform/TunnelProfileStore.h"

namespace corvane::test {

// An in-memory profile store that records every operation and can be scripted to fail.
class FakeTunnelProfileStore final : public TunnelProfileStore {
  Q_OBJECT

 public:
  enum class Operation { loadAll, save, reload, remove };

  using TunnelProfileStore::TunnelProfileStore;

  QCoro::Task<QList<TunnelProfile>> loadAll() override;
  QCoro::Task<TunnelProfile> save(TunnelProfile profile) override;
  QCoro::Task<TunnelProfile> reload(QString identifier) override;
  QCoro::Task<void> remove(QString identifier) override;
  TunnelSession* session(const QString& identifier) override { return fakeSession(identifier); }

  // The fake behind `session(identifier)`, created on first use.
  FakeTunnelSession* fakeSession(const QString& identifier);

  // Stores `profile` directly (no operation recorded) and returns it with its identifier.
  TunnelProfile seed(TunnelProfile profile);
  // The stored profiles, in order.
  const QList<TunnelProfile>& profiles() const { return profiles_; }

  // The next call of `operation` fails with `error` (once) and changes nothing.
  void failNext(Operation operation, TunnelConfigurationError error);

  // Every operation in call order: "loadAll", "save <id>", "reload <id>", "remove <id>" (the id of
  // a profile saved for the first time is the one it receives, or "new" when that save failed).
  const QStringList& calls() const { return calls_; }

 private:
  void throwIfScripted(Operation operation);

  QList<TunnelProfile> profiles_;
  QMap<Operation, TunnelConfigurationError> failures_;
  std::map<QString, std::unique_ptr<FakeTunnelSession>> sessions_;
  QStringList calls_;
  int nextIdentifier_ = 1;
};

}  // namespace corvane::test
