#include "platform/TunnelProviderLauncher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QLoggingCategory>
#include <QtConcurrent/QtConcurrentRun>
#include <cerrno>
#include <vector>

namespace corvane {

namespace {

Q_LOGGING_CATEGORY(lcLauncher, "com.velmora.corvane.tunnel-provider")

// Starts `executable` with `arguments` and waits for it to exit; whether it exited with 0.
// posix_spawn starts the child without copying the app's page tables, which fork() does while
// every other thread of the app (the GUI thread too) waits for its memory.
bool runToExit(const QByteArray& executable, const QList<QByteArray>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(executable.constData()));
  for (const QByteArray& argument : arguments) argv.push_back(const_cast<char*>(argument.data()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int error =
      ::posix_spawn(&pid, executable.constData(), &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (error != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool startDetached(const QString& executable, const QStringList& arguments) {
  // The provider leaves the process it was started as at once and goes on in a session of its
  // own: it outlives the app and is never the app's child to reap.
  QList<QByteArray> encoded{QByteArrayLiteral("--detach")};
  for (const QString& argument : arguments) encoded.append(argument.toLocal8Bit());
  if (!runToExit(QFile::encodeName(executable), encoded)) {
    qCWarning(lcLauncher) << "could not start the tunnel provider" << executable;
    return false;
  }
  qCInfo(lcLauncher) << "started the tunnel provider";
  return true;
}

}  // namespace

ProcessTunnelProviderLauncher::ProcessTunnelProviderLauncher(QString executable,
                                                             QString runtimeDirectory,
                                                             QString appGroupDirectory)
    : executable_(std::move(executable)),
      runtimeDirectory_(std::move(runtimeDirectory)),
      appGroupDirectory_(std::move(appGroupDirectory)) {}

QFuture<bool> ProcessTunnelProviderLauncher::launch() {
  // The start waits until the provider's exec has succeeded: tens of milliseconds on a busy
  // machine, too long for the GUI thread.
  return QtConcurrent::run(&startDetached, executable_,
                           QStringList{QStringLiteral("--runtime-dir"), runtimeDirectory_,
                                       QStringLiteral("--app-group-dir"), appGroupDirectory_});
}

}  // namespace corvane
