#pragma once

namespace corvane {

// The packet-tunnel provider every profile and activation request is about.
inline constexpr char kSystemExtensionBundleIdentifier[] =
    "com.velmora.corvanevpn.tarnwick.macos.systemextension";

}  // namespace corvane
