#pragma once

#include <QString>
#include <exception>

#include "support/AppError.h"

namespace corvane {

// The failures of the tunnel control. Descriptions are English and never translated.
class VPNError final : public AppError {
 public:
  // Numbered in declaration order; the number is the error's code in diagnostics tags.
  enum class Kind { dnsResolutionFailed, profileNotFound, invalidConfig };

  // "DNS resolution failed: " followed by `detail`.
  static VPNError dnsResolutionFailed(const QString& detail);
  // "VPN profile not found."
  static VPNError profileNotFound();
  // "VPN config is invalid."
  static VPNError invalidConfig();

  Kind kind() const { return kind_; }
  int code() const { return static_cast<int>(kind_); }

 private:
  VPNError(Kind kind, QString description) : AppError(std::move(description)), kind_(kind) {}

  Kind kind_;
};

// The error tag of diagnostics lines: the error's type name, ":" and its numeric code (0 for
// errors that carry none). It never includes the description, so no server text, host or address
// reaches the log through it. The same error always gives the same tag.
QString describeError(const std::exception& error);

}  // namespace corvane
