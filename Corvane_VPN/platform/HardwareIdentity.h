#pragma once

#include <QString>
#include <optional>

namespace corvane {

// A value that identifies this machine and stays the same across reinstalls of the application.
class HardwareIdentity {
 public:
  virtual ~HardwareIdentity() = default;

  // The machine's serial number, else its platform UUID: trimmed and upper-cased. Absent when the
  // machine offers neither, or only a placeholder shared by many machines.
  virtual std::optional<QString> hardwareSerial() const = 0;

 protected:
  HardwareIdentity() = default;
};

}  // namespace corvane
