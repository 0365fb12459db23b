#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

namespace corvane::test {

// A D-Bus session bus of its own: a dbus-daemon, in a temporary folder, that activates nothing,
// so that only a process on it can own a name there, never a service the system would start on
// demand. The daemon runs in a process group of its own and dies with this process; it is killed,
// and every connection connect() opened is closed, when this goes.
class PrivateSessionBus final {
 public:
  // The daemon gets `environment`; its error output is appended to `logFile` when one is given.
  explicit PrivateSessionBus(
      const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
      const QString& logFile = {});
  ~PrivateSessionBus();
  Q_DISABLE_COPY_MOVE(PrivateSessionBus)

  bool isRunning() const { return !address_.isEmpty(); }
  // Why the daemon did not start; empty when it runs.
  QString failure() const { return failure_; }
  // The address clients reach it at, as DBUS_SESSION_BUS_ADDRESS takes it.
  QString address() const { return address_; }
  // A new connection of this process to the bus, under a name of its own.
  QDBusConnection connect();

 private:
  QTemporaryDir directory_;
  QProcess daemon_;
  QString address_;
  QString failure_;
  QStringList connectionNames_;
};

}  // namespace corvane::test
