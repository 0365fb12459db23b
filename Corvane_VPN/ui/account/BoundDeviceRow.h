#pragma once

#include <QString>
#include <optional>

#include "session/AccountTypes.h"

namespace corvane {

// The texts one row of the bound-devices card derives from its device. Pure.
struct BoundDeviceRow {
  // The system symbol: a computer for Mac devices, a phone for every other platform; the filled
  // variant for the current device.
  static QString platformIcon(const BoundDevice& device);
  // "macOS", "Android", or "iOS" for any other or missing platform. Never translated.
  static QString platformName(const BoundDevice& device);
  // The OS version without its build suffix and platform prefix: "macOS Version 14.2 (Build
  // 23C64)" gives "14.2". None when absent or blank; may be empty after the cleaning.
  static std::optional<QString> osVersionText(const BoundDevice& device);
  // Platform name, OS version and "App " + app version, the empty ones left out, joined by " / ".
  static std::optional<QString> detailLine(const BoundDevice& device);
};

}  // namespace corvane
