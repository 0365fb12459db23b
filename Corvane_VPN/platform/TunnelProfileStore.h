#pragma once

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <optional>
#include <variant>

#include "platform/TunnelSession.h"
#include "support/AppError.h"

namespace corvane {

// One value of a provider configuration. Integers and texts stay apart: a stored "2" is never the
// integer 2, so a reader can tell a profile written by another version from a current one.
using ProviderConfigurationValue = std::variant<qint64, QString>;

// The provider configuration: text keys, read by the tunnel provider as they are stored.
using ProviderConfiguration = QMap<QString, ProviderConfigurationValue>;

// The tunnel-provider protocol of a profile.
struct TunnelProviderProtocol {
  QString providerBundleIdentifier;
  QString serverAddress;
  // None when the profile was stored without a provider configuration.
  std::optional<ProviderConfiguration> providerConfiguration;

  bool operator==(const TunnelProviderProtocol&) const = default;
};

// A VPN profile as the store keeps it.
struct TunnelProfile {
  // Assigned by the store on the first save; empty for a profile that was never saved.
  QString identifier;
  QString localizedDescription;
  bool enabled = false;
  // None when the stored profile carries no tunnel-provider protocol.
  std::optional<TunnelProviderProtocol> protocolConfiguration;

  bool operator==(const TunnelProfile&) const = default;
};

// A failure of the profile store: a domain, a code and a description, like the configuration
// errors of a system VPN framework, so that callers classify every store failure alike.
class TunnelConfigurationError final : public AppError {
 public:
  enum class Code {
    invalid = 1,           // the profile cannot be stored as given
    disabled = 2,          // the profile exists but is not enabled
    stale = 4,             // the profile was removed or changed by someone else
    readWriteFailed = 5,   // the profiles file could not be read or written
    permissionDenied = 6,  // the user or the system refused the change
  };

  // The domain every store failure carries.
  static constexpr const char* kDomain = "NEConfigurationErrorDomain";

  TunnelConfigurationError(Code code, QString description)
      : AppError(std::move(description)), code_(code) {}

  QString domain() const { return QString::fromLatin1(kDomain); }
  Code code() const { return code_; }
  int numericCode() const { return static_cast<int>(code_); }

 private:
  Code code_;
};

// The stored VPN profiles of the application and the tunnel session of each. Lives on the GUI
// thread; every operation completes there.
class TunnelProfileStore : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~TunnelProfileStore() override = default;

  // Every stored profile, in a stable order: the order in which they were first saved. The session
  // of each shows by then the status of a tunnel the provider already runs for it. Fails with
  // TunnelConfigurationError when the stored profiles cannot be read.
  virtual QCoro::Task<QList<TunnelProfile>> loadAll() = 0;

  // Stores `profile` and returns it as stored. A profile without an identifier is appended and
  // gets a new identifier; one with an identifier replaces that profile in place (a removed one is
  // appended again). Nothing is stored when it fails with TunnelConfigurationError.
  virtual QCoro::Task<TunnelProfile> save(TunnelProfile profile) = 0;

  // The stored profile with `identifier` as it is now. Fails with TunnelConfigurationError
  // (`stale`) when there is none, or when the stored profiles cannot be read.
  virtual QCoro::Task<TunnelProfile> reload(QString identifier) = 0;

  // Removes the profile with `identifier`; removing one that is not stored fails with
  // TunnelConfigurationError (`stale`). Its session stays valid and is not stopped.
  virtual QCoro::Task<void> remove(QString identifier) = 0;

  // The tunnel session of the profile with `identifier`: the same object for the same identifier
  // for the life of the store, owned by the store, never null. Starting the session of a profile
  // that is not stored fails.
  virtual TunnelSession* session(const QString& identifier) = 0;
};

}  // namespace corvane
