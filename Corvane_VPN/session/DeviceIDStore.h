#pragma once

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

#include "platform/SecretStore.h"
#include "support/SharedTask.h"

namespace corvane {

class HardwareIdentity;

// This device's identifier: derived from the machine's hardware identity and mirrored in the
// secret store, or, on a machine without a usable hardware value, a random identifier kept in
// the secret store. Lives on the GUI thread; computed at most once per instance.
//
// The secret store must outlive this object. A call's task may outlive it: after the store
// answers, the task touches only what it owns.
class DeviceIDStore final {
 public:
  static constexpr const char* kService = "com.velmora.corvane.macos.device";
  static constexpr const char* kAccount = "device_id";

  DeviceIDStore(SecretStore& secrets, const HardwareIdentity& hardware, QString bundleIdentifier);
  Q_DISABLE_COPY_MOVE(DeviceIDStore)

  // The identifier: cached, else hardware-derived (the stored copy is rewritten when it differs;
  // with the storage unavailable it is used without being stored or cached, so a later call
  // stores it once the storage opens), else the stored one, else a new random one that is
  // stored. Fails with AppSessionError::keychainReadFailed when the stored item cannot be read
  // (also when the storage is unavailable and there is no derived identifier) and
  // keychainWriteFailed when it cannot be written; a failed call caches nothing. Calls made while
  // one is running share it, so that two callers never create two random identifiers.
  QCoro::Task<QString> loadOrCreateDeviceID();

  // What loadOrCreateDeviceID gives when it succeeds, where that is known without asking the
  // store: the cached identifier, else the hardware-derived one. Absent on a machine without a
  // hardware value until a load has succeeded.
  std::optional<QString> expectedDeviceID() const;

  // The stored identifier, or absent when there is none. Fails with keychainReadFailed when the
  // storage is unavailable or the item is empty or not UTF-8.
  QCoro::Task<std::optional<QString>> readStoredID();

  // Replaces the stored identifier. Fails with keychainWriteFailed.
  QCoro::Task<void> writeStoredID(QString identifier);

  // The hardware-derived identifier, or absent without a hardware value or bundle identifier.
  std::optional<QString> derivedDeviceID() const;

  // A name-based (version 5, RFC 4122 variant) identifier in lower-case 8-4-4-4-12 form from the
  // SHA-256 of the namespace prefix, the lower-cased bundle identifier, "|" and the serial.
  static QString deriveDeviceID(const QString& bundleIdentifier, const QString& serial);

 private:
  using Cache = std::shared_ptr<std::optional<QString>>;

  static QCoro::Task<QString> load(SecretStore* secrets, std::optional<QString> derived,
                                   Cache cache);
  static QCoro::Task<std::optional<QString>> read(SecretStore* secrets);
  static QCoro::Task<void> write(SecretStore* secrets, QString identifier);
  // The text of a read item; absent when there is none. Throws keychainReadFailed when the
  // storage was unavailable or the item is empty or not UTF-8.
  static std::optional<QString> storedText(const SecretStore::ReadResult& result);

  SecretStore& secrets_;
  const HardwareIdentity& hardware_;
  QString bundleIdentifier_;
  // Shared with the running load, which fills it on success even when this object has gone.
  Cache cachedDeviceID_ = std::make_shared<std::optional<QString>>();
  SharedTask<QString> loading_;
};

}  // namespace corvane
