#pragma once

#include <QString>

namespace corvane {

// Where the product keeps its files. All under the XDG base directories, so a temporary HOME
// isolates a run. Demo builds use folders of their own ("Corvane-demo", "corvane-demo"), so a demo
// never touches a real installation's files.
namespace AppPaths {

QString configDirectory();       // $XDG_CONFIG_HOME/Corvane
QString preferencesFile();       // .../Corvane.conf
QString vpnProfilesFile();       // .../vpn-profiles.json
QString appGroupDirectory();     // $XDG_DATA_HOME/Corvane/group.com.velmora.corvane.vpn.tarnwick.macos
QString providerRuntimeDirectory();  // $XDG_RUNTIME_DIR/corvane
QString instanceDirectory();         // $XDG_RUNTIME_DIR/corvane-app: the running instance's lock

inline constexpr const char* kAppGroupIdentifier = "group.com.velmora.corvane.vpn.tarnwick.macos";

}  // namespace AppPaths

}  // namespace corvane
