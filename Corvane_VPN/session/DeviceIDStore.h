#pragma once

#include <QString>
#include <optional>

#include "platform/SecretStore.h"

namespace corvane {

class HardwareIdentity;

// This device's identifier: derived from the machine's hardware identity and mirrored in the
// secret store, or, on a machine without a usable hardware value, a random identifier kept in
// the secret store. Lives on the GUI thread; computed at most once per instance.
class DeviceIDStore final {
 public:
  static constexpr const char* kService = "com.velmora.corvane.macos.device";
  static constexpr const char* kAccount = "device_id";

  DeviceIDStore(SecretStore& secrets, const HardwareIdentity& hardware, QString bundleIdentifier);
  Q_DISABLE_COPY_MOVE(DeviceIDStore)

  // The identifier: cached, else hardware-derived (the stored copy is rewritten when it differs;
  // with the storage unavailable it is used without being stored or cached, so a later call
  // stores it once the storage opens), else the stored one, else a new random one that is
  // stored. Throws AppSessionError::keychainReadFailed when the stored item cannot be read (also
  // when the storage is unavailable and there is no derived identifier) and keychainWriteFailed
  // when it cannot be written; a failed call caches nothing.
  QString loadOrCreateDeviceID();

  // The stored identifier, or absent when there is none. Throws keychainReadFailed when the
  // storage is unavailable or the item is empty or not UTF-8.
  std::optional<QString> readStoredID();

  // Replaces the stored identifier. Throws keychainWriteFailed.
  void writeStoredID(const QString& identifier);

  // The hardware-derived identifier, or absent without a hardware value or bundle identifier.
  std::optional<QString> derivedDeviceID() const;

  // A name-based (version 5, RFC 4122 variant) identifier in lower-case 8-4-4-4-12 form from the
  // SHA-256 of the namespace prefix, the lower-cased bundle identifier, "|" and the serial.
  static QString deriveDeviceID(const QString& bundleIdentifier, const QString& serial);

 private:
  // The text of a read item; absent when there is none. Throws keychainReadFailed when the
  // storage was unavailable or the item is empty or not UTF-8.
  static std::optional<QString> storedText(const SecretStore::ReadResult& result);

  SecretStore& secrets_;
  const HardwareIdentity& hardware_;
  QString bundleIdentifier_;
  std::optional<QString> cachedDeviceID_;
};

}  // namespace corvane
