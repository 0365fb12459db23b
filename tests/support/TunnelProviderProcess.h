#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace corvane::test {

// Runs the stand-in tunnel provider (tools/tunnel-provider) for a test, in a temporary runtime
// directory and app-group directory of its own, recording every start it receives. By default the
// tests' build of it, which serves control frames.
class TunnelProviderProcess final {
 public:
  explicit TunnelProviderProcess(QString executable = executablePath());
  ~TunnelProviderProcess();
  TunnelProviderProcess(const TunnelProviderProcess&) = delete;
  TunnelProviderProcess& operator=(const TunnelProviderProcess&) = delete;

  // Starts the provider with `arguments` (its behaviour flags, e.g. "--stay-connecting") and waits
  // until it serves its socket. False when it did not come up.
  bool start(const QStringList& arguments = {});
  // Starts the provider with `arguments` and returns at once, as a launcher does: it serves its
  // socket a moment later.
  void begin(const QStringList& arguments = {});
  // The limit of open files (RLIMIT_NOFILE, soft and hard) the next start runs the provider
  // under; 0 (the default) leaves this process's limit.
  void setOpenFileLimit(int files) { openFileLimit_ = files; }
  // The running provider's process id, or 0.
  qint64 processId() const;
  // Kills the provider at once (SIGKILL), as a crash would; its clients see the socket drop.
  void kill();
  bool isRunning() const;

  // Sends a control frame: `settings` change the behaviour (keys as the provider's behaviour
  // settings: "connectDelayMs", "stayConnecting", "refuseStart", "dropAfterMs", "replyDelayMs",
  // "garbleReplies", "probeTimeoutMs"); the command "drop" drops the running tunnel. Returns once
  // the provider has acknowledged it; false when it did not, or answered a query sent after it
  // without acknowledging it (a provider that does not serve control frames).
  bool control(const QJsonObject& settings, const QString& command = {});

  // The directory the sessions must be given.
  QString runtimeDirectory() const;
  // The directory of the shared diagnostics log the provider writes to.
  QString appGroupDirectory() const;
  // Every start received, in order: {"profile": …, "options": …}.
  QList<QJsonObject> recordedStarts() const;
  // The provider's own lines of the diagnostics log.
  QStringList providerLogLines() const;
  // What the provider wrote to stderr so far (for failure messages).
  QString errors() const;

  // The tests' provider executable (it serves control frames), found in the build tree.
  static QString executablePath();
  // The provider executable that is installed beside the app, found in the build tree.
  static QString installedExecutablePath();

 private:
  QString executable_;
  QTemporaryDir root_;
  std::unique_ptr<QProcess> process_;
  int openFileLimit_ = 0;
};

}  // namespace corvane::test
