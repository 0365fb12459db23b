#include "platform/LinuxHardwareIdentity.h"

#include <QFile>
#include <algorithm>

namespace corvane {

namespace {

// A machine id file is one line of 32 hex digits; anything larger is not one.
constexpr qint64 kMaxMachineIDFileBytes = 4096;
constexpr qsizetype kMachineIDLength = 32;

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
  // Checked by hand rather than by a regular expression: this runs at every start, and the
  // expression engine would be loaded for it alone.
  const QString value = QString::fromUtf8(text).trimmed().toUpper();
  const auto isHexDigit = [](QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F');
  };
  if (value.size() != kMachineIDLength || !std::all_of(value.begin(), value.end(), isHexDigit)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace corvane
