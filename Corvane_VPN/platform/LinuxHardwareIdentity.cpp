#include "platform/LinuxHardwareIdentity.h"

#include <QFile>
#include <QRegularExpression>

namespace corvane {

namespace {

// A machine id file is one line of 32 hex digits; anything larger is not one.
constexpr qint64 kMaxMachineIDFileBytes = 4096;

}  // namespace

LinuxHardwareIdentity::LinuxHardwareIdentity()
    : LinuxHardwareIdentity(
          {QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")}) {}

LinuxHardwareIdentity::LinuxHardwareIdentity(QStringList machineIDFiles)
    : machineIDFiles_(std::move(machineIDFiles)) {}

std::optional<QString> LinuxHardwareIdentity::hardwareSerial() const {
  for (const QString& path : machineIDFiles_) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) continue;
    if (auto id = machineIDFromText(file.read(kMaxMachineIDFileBytes))) return id;
  }
  return std::nullopt;
}

std::optional<QString> LinuxHardwareIdentity::machineIDFromText(const QByteArray& text) {
  static const QRegularExpression kMachineID(QStringLiteral("^[0-9A-F]{32}$"));
  const QString value = QString::fromUtf8(text).trimmed().toUpper();
  if (!kMachineID.match(value).hasMatch()) return std::nullopt;
  return value;
}

}  // namespace corvane
