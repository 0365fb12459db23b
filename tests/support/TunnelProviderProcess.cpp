#include "TunnelProviderProcess.h"

#include <sys/resource.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QProcessEnvironment>

#include "RunSync.h"
#include "platform/ProviderFrame.h"
#include "platform/ProviderFrameReader.h"

namespace corvane::test {

namespace {

constexpr auto kStartTimeout = std::chrono::seconds(10);

// The executable `name` in <build>/bin. Test programs live in <build>/tests (or deeper), or in
// <build>/tools/...; the providers beside the app in <build>/bin.
QString builtExecutable(const QString& name) {
  QDir directory(QCoreApplication::applicationDirPath());
  for (int level = 0; level < 4; ++level) {
    const QString candidate = directory.absoluteFilePath(QStringLiteral("bin/") + name);
    if (QFileInfo(candidate).isExecutable()) return candidate;
    if (!directory.cdUp()) break;
  }
  return {};
}

}  // namespace

TunnelProviderProcess::TunnelProviderProcess(QString executable)
    : executable_(std::move(executable)) {}

TunnelProviderProcess::~TunnelProviderProcess() { kill(); }

QString TunnelProviderProcess::executablePath() {
  return builtExecutable(QStringLiteral("corvane-tunnel-provider-scripted"));
}

QString TunnelProviderProcess::installedExecutablePath() {
  return builtExecutable(QStringLiteral("corvane-tunnel-provider"));
}

void TunnelProviderProcess::begin(const QStringList& arguments) {
  kill();
  process_ = std::make_unique<QProcess>();
  process_->setProgram(executable_);
  process_->setArguments(QStringList{QStringLiteral("--runtime-dir"), runtimeDirectory(),
                                     QStringLiteral("--app-group-dir"), appGroupDirectory(),
                                     QStringLiteral("--record"),
                                     root_.filePath(QStringLiteral("starts.jsonl"))} +
                         arguments);
  // The provider always ends by SIGKILL, so no leak check runs in it; the slow, full stack walk on
  // every allocation (for the leak reports' stacks) would only make it answer late under load.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  if (environment.contains(QStringLiteral("ASAN_OPTIONS"))) {
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) +
                           QStringLiteral(":fast_unwind_on_malloc=1"));
    process_->setProcessEnvironment(environment);
  }
  if (openFileLimit_ > 0) {
    const rlim_t files = rlim_t(openFileLimit_);
    // Runs in the child between fork and exec: only async-signal-safe calls.
    process_->setChildProcessModifier([files] {
      const rlimit limit{files, files};
      ::setrlimit(RLIMIT_NOFILE, &limit);
    });
  }
  process_->start();
}

bool TunnelProviderProcess::start(const QStringList& arguments) {
  begin(arguments);
  bool ready = false;
  QObject::connect(process_.get(), &QProcess::readyReadStandardOutput, [this, &ready] {
    if (process_->readAllStandardOutput().contains("ready")) ready = true;
  });
  const bool started =
      waitUntil([&] { return ready || process_->state() == QProcess::NotRunning; }, kStartTimeout);
  process_->disconnect();
  return started && ready;
}

void TunnelProviderProcess::kill() {
  if (!process_) return;
  if (process_->state() != QProcess::NotRunning) {
    process_->kill();
    process_->waitForFinished(5000);
  }
}

bool TunnelProviderProcess::isRunning() const {
  return process_ && process_->state() == QProcess::Running;
}

bool TunnelProviderProcess::control(const QJsonObject& settings, const QString& command) {
  QLocalSocket socket;
  socket.connectToServer(runtimeDirectory() + QLatin1Char('/') +
                         QLatin1String(ProviderFrame::kSocketName));
  if (!socket.waitForConnected(5000)) return false;
  QJsonObject frame{{"type", "control"}, {"settings", settings}};
  if (!command.isEmpty()) frame.insert("command", command);
  socket.write(ProviderFrame::encode(frame));
  // The provider handles a connection's frames in order and acknowledges a control frame as it
  // handles it, so the answer to a query sent next comes after the acknowledgement, or alone
  // when the provider does not serve control frames.
  socket.write(ProviderFrame::encode(QJsonObject{{"type", "query"}}));
  // Wait for the acknowledgement, so the change holds before any frame the test sends next.
  ProviderFrameReader reader;
  QDeadlineTimer deadline(5000);
  while (!deadline.hasExpired()) {
    if (!socket.waitForReadyRead(int(deadline.remainingTime()))) return false;
    reader.append(socket.readAll());
    // Status frames broadcast meanwhile come first on this connection too; skip them.
    while (auto answer = reader.next()) {
      const QString type = answer->value("type").toString();
      if (type == QLatin1String("controlled")) return true;
      if (type == QLatin1String("state")) return false;
    }
  }
  return false;
}

qint64 TunnelProviderProcess::processId() const { return isRunning() ? process_->processId() : 0; }

QString TunnelProviderProcess::runtimeDirectory() const {
  return root_.filePath(QStringLiteral("runtime/corvane"));
}

QString TunnelProviderProcess::appGroupDirectory() const {
  return root_.filePath(QStringLiteral("group"));
}

QList<QJsonObject> TunnelProviderProcess::recordedStarts() const {
  QFile file(root_.filePath(QStringLiteral("starts.jsonl")));
  QList<QJsonObject> starts;
  if (!file.open(QIODevice::ReadOnly)) return starts;
  while (!file.atEnd()) {
    const QByteArray line = file.readLine().trimmed();
    if (!line.isEmpty()) starts.append(QJsonDocument::fromJson(line).object());
  }
  return starts;
}

QStringList TunnelProviderProcess::providerLogLines() const {
  QFile file(appGroupDirectory() + QStringLiteral("/CorvaneVPNDiagnostics.log"));
  QStringList lines;
  if (!file.open(QIODevice::ReadOnly)) return lines;
  for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
    if (line.contains(QLatin1String(" provider: "))) lines.append(line);
  }
  return lines;
}

QString TunnelProviderProcess::errors() const {
  return process_ ? QString::fromLocal8Bit(process_->readAllStandardError()) : QString();
}

}  // namespace corvane::test
