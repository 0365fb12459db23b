#pragma once

#include <QMap>
#include <QString>
#include <map>
#include <memory>
#include <optional>

#include "platform/TunnelProfileStore.h"
#include "support/SerialFileWork.h"

namespace corvane {

class SocketTunnelSession;
class TunnelProviderLauncher;

// The profiles as one JSON file readable only by the user (mode 0600), replaced atomically on
// every change, so a crash leaves either the old or the new set. A file damaged from outside is
// set aside under another name (and logged), and the store starts empty. The sessions speak to the
// tunnel provider in `providerRuntimeDirectory`, and start it through `providerLauncher` (when
// given) when it does not run. The file is read and written on a worker thread, one operation
// after the other in the order they were called, so each sees the changes of those before it; the
// operations still complete on the thread that called them. Pending writes complete before the
// store is gone.
class JsonTunnelProfileStore final : public TunnelProfileStore {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(JsonTunnelProfileStore)

 public:
  enum class Operation { loadAll, save, reload, remove };

  JsonTunnelProfileStore(QString profilesFile, QString providerRuntimeDirectory,
                         std::shared_ptr<TunnelProviderLauncher> providerLauncher = {},
                         QObject* parent = nullptr);
  ~JsonTunnelProfileStore() override;

  QCoro::Task<QList<TunnelProfile>> loadAll() override;
  QCoro::Task<TunnelProfile> save(TunnelProfile profile) override;
  QCoro::Task<TunnelProfile> reload(QString identifier) override;
  QCoro::Task<void> remove(QString identifier) override;
  TunnelSession* session(const QString& identifier) override;

  // The next call of `operation` fails with `error` and changes nothing (for tests: the system's
  // refusals, such as a user declining to add the VPN configuration, cannot be provoked here).
  void failNext(Operation operation, TunnelConfigurationError error);

 private:
  static QList<TunnelProfile> readProfiles(const QString& profilesFile);
  static QList<TunnelProfile> decodeProfiles(const QByteArray& bytes);
  static void writeProfiles(const QString& profilesFile, const QList<TunnelProfile>& profiles);
  void throwIfScripted(Operation operation);
  std::optional<TunnelProfile> storedProfile(const QString& identifier);

  QString profilesFile_;
  QString providerRuntimeDirectory_;
  std::shared_ptr<TunnelProviderLauncher> providerLauncher_;
  QMap<Operation, TunnelConfigurationError> failures_;
  std::map<QString, std::unique_ptr<SocketTunnelSession>> sessions_;
  // Declared last: gone first, so the store's members outlive the wait for its pending writes.
  SerialFileWork files_;
};

}  // namespace corvane
