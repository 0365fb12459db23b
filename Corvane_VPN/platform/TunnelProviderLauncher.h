#pragma once

#include <QFuture>
#include <QString>

namespace corvane {

// Starts the tunnel provider the way the system starts a packet-tunnel extension when a tunnel is
// started: on demand, as a process of its own that outlives the application.
class TunnelProviderLauncher {
 public:
  virtual ~TunnelProviderLauncher() = default;

  // Starts the provider detached (its own session, no terminal output) without holding up the
  // calling thread. The future gives whether the process was started; whether it serves its socket
  // is for the caller to see. The start goes on, and the future finishes, even when the launcher
  // is destroyed meanwhile.
  virtual QFuture<bool> launch() = 0;

 protected:
  TunnelProviderLauncher() = default;
};

// The provider executable, told where its socket and the shared diagnostics log live.
class ProcessTunnelProviderLauncher final : public TunnelProviderLauncher {
 public:
  ProcessTunnelProviderLauncher(QString executable, QString runtimeDirectory,
                                QString appGroupDirectory);
  Q_DISABLE_COPY_MOVE(ProcessTunnelProviderLauncher)

  QFuture<bool> launch() override;

 private:
  QString executable_;
  QString runtimeDirectory_;
  QString appGroupDirectory_;
};

}  // namespace corvane
