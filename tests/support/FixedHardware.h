#pragma once

#include <QString>
#include <optional>

#include "platform/HardwareIdentity.h"

namespace corvane::test {

// A machine whose serial number is always "SERIAL-1".
class FixedHardware final : public HardwareIdentity {
 public:
  std::optional<QString> hardwareSerial() const override { return QStringLiteral("SERIAL-1"); }
};

}  // namespace corvane::test
