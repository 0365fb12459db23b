#pragma once

#include <QString>
#include <optional>

namespace corvane {

// Where the application, its tunnel provider and its QUIC probe module live. Installed, they sit
// under one prefix in the GNU directories: "<prefix>/bin/corvane-vpn",
// "<prefix>/libexec/corvane-vpn/corvane-tunnel-provider" and
// "<prefix>/lib/corvane-vpn/libcorvane-quic-probe.so" (the build's own directory names). A build
// tree keeps the provider beside the application instead, and the module where an install puts it
// relative to the application's directory. Paths are resolved through symbolic links first, so a
// link to an installed executable counts as installed.
class InstallLocation final {
 public:
  // `executablePath` is the application's executable (or a link to it).
  explicit InstallLocation(const QString& executablePath);

  // The prefix the executable is installed under; none when it does not sit in an installed tree
  // (not in the prefix's bin directory, or without the provider where an install puts it).
  std::optional<QString> installPrefix() const { return prefix_; }
  bool isInstalled() const { return prefix_.has_value(); }

  // Where the provider is looked for: its installed place, or beside the executable.
  QString providerPath() const;

  // Where the QUIC probe module is looked for: under the prefix, or under the directory that holds
  // the application's directory (the build tree). Empty when the executable does not exist.
  QString quicProbeModulePath() const;

  // The provider's place relative to the prefix.
  static QString installedProviderRelativePath();

  // The QUIC probe module's place relative to the prefix.
  static QString installedQuicProbeModuleRelativePath();

  // The running application's.
  static InstallLocation ofThisApplication();

 private:
  QString directory_;
  std::optional<QString> prefix_;
};

}  // namespace corvane
