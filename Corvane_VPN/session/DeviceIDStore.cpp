#include "session/DeviceIDStore.h"

#include <QCryptographicHash>
#include <QStringDecoder>
#include <QStringList>
#include <QUuid>

#include "platform/HardwareIdentity.h"
#include "platform/SecretStore.h"
#include "session/AppSessionError.h"

namespace corvane {

namespace {

// Every device identifier depends on this text: it must never change.
constexpr char kNamespacePrefix[] = "corvane-desktop-device-ident-v1|";
static_assert(sizeof(kNamespacePrefix) - 1 == 32);

constexpr qsizetype kIdentifierBytes = 16;

}  // namespace

DeviceIDStore::DeviceIDStore(SecretStore& secrets, const HardwareIdentity& hardware,
                             QString bundleIdentifier)
    : secrets_(secrets), hardware_(hardware), bundleIdentifier_(std::move(bundleIdentifier)) {}

QCoro::Task<QString> DeviceIDStore::loadOrCreateDeviceID() {
  // A copy: QCoro 0.8 moves from an lvalue handed to co_return, which would empty the cache.
  if (*cachedDeviceID_) co_return QString(**cachedDeviceID_);
  // Runs at once, inside join: the hardware is asked only when a new load starts.
  auto start = [this] { return load(&secrets_, derivedDeviceID(), cachedDeviceID_); };
  QFuture<QString> flight = loading_.join(std::move(start));
  co_return co_await flight;
}

std::optional<QString> DeviceIDStore::expectedDeviceID() const {
  if (*cachedDeviceID_) return *cachedDeviceID_;
  return derivedDeviceID();
}

QCoro::Task<QString> DeviceIDStore::load(SecretStore* secrets, std::optional<QString> derived,
                                         Cache cache) {
  if (derived) {
    // Without a secret store at all (no Secret Service on this desktop, or a locked one), the
    // derived identifier is the value the item would hold: it serves the call, and nothing is
    // written. It is not cached either, so that the call after the store opens mirrors it. An
    // item that is there but unusable still fails the call.
    const SecretStore::ReadResult item =
        co_await secrets->read(QString::fromLatin1(kService), QString::fromLatin1(kAccount));
    if (item.status == SecretStore::Status::unavailable) co_return *derived;
    // The hardware value always wins over a stored one.
    if (storedText(item) != derived) co_await write(secrets, *derived);
    *cache = derived;
    co_return *derived;
  }

  QString identifier;
  if (const auto stored = co_await read(secrets)) {
    identifier = *stored;
  } else {
    identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    co_await write(secrets, identifier);
  }
  *cache = identifier;
  co_return identifier;
}

QCoro::Task<std::optional<QString>> DeviceIDStore::readStoredID() { return read(&secrets_); }

QCoro::Task<void> DeviceIDStore::writeStoredID(QString identifier) {
  return write(&secrets_, std::move(identifier));
}

QCoro::Task<std::optional<QString>> DeviceIDStore::read(SecretStore* secrets) {
  co_return storedText(
      co_await secrets->read(QString::fromLatin1(kService), QString::fromLatin1(kAccount)));
}

std::optional<QString> DeviceIDStore::storedText(const SecretStore::ReadResult& result) {
  switch (result.status) {
    case SecretStore::Status::notFound:
      return std::nullopt;
    case SecretStore::Status::unavailable:
      throw AppSessionError::keychainReadFailed();
    case SecretStore::Status::found:
      break;
  }
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(result.value);
  if (decoder.hasError() || text.isEmpty()) throw AppSessionError::keychainReadFailed();
  return text;
}

QCoro::Task<void> DeviceIDStore::write(SecretStore* secrets, QString identifier) {
  const bool stored = co_await secrets->replace(QString::fromLatin1(kService),
                                                QString::fromLatin1(kAccount), identifier.toUtf8());
  if (!stored) throw AppSessionError::keychainWriteFailed();
}

std::optional<QString> DeviceIDStore::derivedDeviceID() const {
  const auto serial = hardware_.hardwareSerial();
  if (!serial) return std::nullopt;
  if (bundleIdentifier_.toLower().isEmpty()) return std::nullopt;
  return deriveDeviceID(bundleIdentifier_, *serial);
}

QString DeviceIDStore::deriveDeviceID(const QString& bundleIdentifier, const QString& serial) {
  const QString name =
      QLatin1String(kNamespacePrefix) + bundleIdentifier.toLower() + QLatin1Char('|') + serial;
  QByteArray bytes =
      QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).left(kIdentifierBytes);
  bytes[6] = static_cast<char>((static_cast<quint8>(bytes[6]) & 0x0F) | 0x50);
  bytes[8] = static_cast<char>((static_cast<quint8>(bytes[8]) & 0x3F) | 0x80);
  const QString hex = QString::fromLatin1(bytes.toHex());
  const QStringList groups = {hex.mid(0, 8), hex.mid(8, 4), hex.mid(12, 4), hex.mid(16, 4),
                              hex.mid(20, 12)};
  return groups.join(QLatin1Char('-'));
}

}  // namespace corvane
