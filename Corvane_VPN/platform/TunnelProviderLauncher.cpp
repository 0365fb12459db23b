#include "platform/TunnelProviderLauncher.h"

#include <QLoggingCategory>
#include <QProcess>

namespace corvane {

namespace {
Q_LOGGING_CATEGORY(lcLauncher, "com.velmora.corvane.tunnel-provider")
}

ProcessTunnelProviderLauncher::ProcessTunnelProviderLauncher(QString executable,
                                                             QString runtimeDirectory,
                                                             QString appGroupDirectory)
    : executable_(std::move(executable)),
      runtimeDirectory_(std::move(runtimeDirectory)),
      appGroupDirectory_(std::move(appGroupDirectory)) {}

bool ProcessTunnelProviderLauncher::launch() {
  QProcess process;
  process.setProgram(executable_);
  process.setArguments({QStringLiteral("--runtime-dir"), runtimeDirectory_,
                        QStringLiteral("--app-group-dir"), appGroupDirectory_});
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  qint64 pid = 0;
  if (!process.startDetached(&pid)) {
    qCWarning(lcLauncher) << "could not start the tunnel provider" << executable_;
    return false;
  }
  qCInfo(lcLauncher) << "started the tunnel provider, pid" << pid;
  return true;
}

}  // namespace corvane
