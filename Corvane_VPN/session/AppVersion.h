#pragma once

#include <QString>
#include <optional>

namespace corvane {

// The application's identifier. Device identifiers and the account-password item depend on it,
// so it must never change from build to build.
inline constexpr const char* kAppBundleIdentifier = "com.velmora.corvanevpn.tarnwick.macos";

// The version text sent with support tickets: "1.0 (42)", or "1.0" without a build number.
QString appVersionDisplayString();

// The rule behind it: the version, "1.0" when there is none; then " (build)" when the build
// number is not empty.
QString appVersionDisplayString(const std::optional<QString>& version,
                                const std::optional<QString>& build);

}  // namespace corvane
