#pragma once

#include <QStringList>

#include "platform/HardwareIdentity.h"

namespace corvane {

// Linux offers no serial number to an unprivileged process (the DMI files are root-only and often
// hold vendor placeholders), so the platform UUID is the systemd/D-Bus machine id: the first of
// the candidate files that holds a usable one.
class LinuxHardwareIdentity final : public HardwareIdentity {
 public:
  // "/etc/machine-id", else "/var/lib/dbus/machine-id".
  LinuxHardwareIdentity();
  explicit LinuxHardwareIdentity(QStringList machineIDFiles);
  Q_DISABLE_COPY_MOVE(LinuxHardwareIdentity)

  std::optional<QString> hardwareSerial() const override;

  // The file's content trimmed and upper-cased, or absent when it is empty, "UNKNOWN" in any case,
  // or not a machine id of 32 hexadecimal digits (such as systemd's "uninitialized").
  static std::optional<QString> machineIDFromText(const QByteArray& text);

 private:
  QStringList machineIDFiles_;
};

}  // namespace corvane
