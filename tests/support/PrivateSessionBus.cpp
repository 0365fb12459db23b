#include "PrivateSessionBus.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QAtomicInt>
#include <QDeadlineTimer>
#include <QFile>
#include <chrono>

namespace corvane::test {

using namespace std::chrono_literals;

namespace {

// Generous: the daemon starts in milliseconds, but tests run in parallel under the sanitizers on
// a loaded machine.
constexpr auto kStartTimeout = 30s;
constexpr auto kStopTimeout = 5s;

// The policy of a desktop's session bus, with no service folders: nothing is activated.
constexpr char kConfig[] = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Connection names are per process: every bus's connections get names of their own.
QAtomicInt connectionCounter;

}  // namespace

PrivateSessionBus::PrivateSessionBus(const QProcessEnvironment& environment,
                                     const QString& logFile) {
  if (!directory_.isValid()) {
    failure_ = QStringLiteral("no temporary folder");
    return;
  }
  const QString config = directory_.filePath(QStringLiteral("bus.conf"));
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(
          QString::fromLatin1(kConfig).arg(directory_.filePath(QStringLiteral("bus"))).toUtf8()) <
          0) {
    failure_ = QStringLiteral("could not write %1").arg(config);
    return;
  }
  file.close();
  daemon_.setProgram(QStringLiteral("dbus-daemon"));
  daemon_.setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
  daemon_.setProcessEnvironment(environment);
  daemon_.setWorkingDirectory(directory_.path());
  if (!logFile.isEmpty()) daemon_.setStandardErrorFile(logFile, QIODevice::Append);
  daemon_.setChildProcessModifier([] {
    // A group of its own, killed as one; nothing outlives a program killed before its
    // destructors run.
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  });
  daemon_.start();
  if (!daemon_.waitForStarted()) {
    failure_ = QStringLiteral("dbus-daemon did not start: %1").arg(daemon_.errorString());
    return;
  }
  const QDeadlineTimer deadline(kStartTimeout);
  while (!daemon_.canReadLine() && !deadline.hasExpired() &&
         daemon_.state() != QProcess::NotRunning)
    daemon_.waitForReadyRead(100);
  address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
  if (address_.isEmpty()) failure_ = QStringLiteral("dbus-daemon did not print its address");
}

PrivateSessionBus::~PrivateSessionBus() {
  for (const QString& name : connectionNames_) QDBusConnection::disconnectFromBus(name);
  if (const qint64 group = daemon_.processId(); group > 0) {
    ::kill(-static_cast<pid_t>(group), SIGKILL);
    daemon_.waitForFinished(std::chrono::milliseconds(kStopTimeout).count());
  }
}

QDBusConnection PrivateSessionBus::connect() {
  connectionNames_
      << QStringLiteral("corvane-test-private-bus-%1").arg(connectionCounter.fetchAndAddRelaxed(1));
  return QDBusConnection::connectToBus(address_, connectionNames_.constLast());
}

}  // namespace corvane::test
