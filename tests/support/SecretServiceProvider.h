#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <memory>

namespace corvane::test {

// A real Secret Service running headless on a private D-Bus session bus of its own (its own
// dbus-daemon, which activates nothing, so no other provider can answer in its place), with a
// home and XDG folders of its own in a temporary folder. The provider and its bus are stopped,
// with every process they started, when this goes.
class SecretServiceProvider final {
 public:
  enum class Kind { gnomeKeyring, keePassXC, kWallet };
  // "GNOME Keyring", "KeePassXC", "KWallet".
  static QString name(Kind kind);
  static QList<Kind> all();

  // Starts the bus and the provider and waits until the provider answers ReadAlias("default")
  // with its collection in the state a login leaves it: unlocked for GNOME Keyring and KeePassXC;
  // for KWallet the wallet is open but its collection reads locked until a client calls
  // Service.Unlock and runs the prompt it returns (which completes without a window). When it
  // does not answer (not installed, did not come up in time), isRunning() is false and failure()
  // says why.
  explicit SecretServiceProvider(Kind kind);
  ~SecretServiceProvider();
  Q_DISABLE_COPY_MOVE(SecretServiceProvider)

  bool isRunning() const;
  // Why the provider could not start, or why the last lock()/unlock() failed (for GTEST_SKIP or
  // a failure message). Empty when nothing failed.
  QString failure() const;
  QString busAddress() const;
  // This process's connection to the provider's bus.
  QDBusConnection bus() const;

  // Locks the "default" collection as a user would (KWallet: closes the wallet); true once its
  // Locked property reads true. Its items stay.
  bool lock();
  // Unlocks it as the user would by answering the provider's password request; true once its
  // Locked property reads false. Headless, GNOME Keyring takes the password over its own
  // interface, KWallet the login's key; KeePassXC is started again with its password (calls
  // waiting on the locked database then end with an error).
  bool unlock();
  // SIGSTOP / SIGCONT the provider: while stopped its name stays on the bus and it never answers.
  void stop();
  void cont();

  struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
  };
  // Runs secret-tool against the provider with `input` on its stdin (bounded in time; a run that
  // had to be killed has exitCode -1). Against KWallet a failed run is repeated up to twice: its
  // encrypted sessions fail about 1 % of libsecret's runs at random.
  Run secretTool(const QStringList& arguments, const QByteArray& input = {}) const;
  // The environment for a child program that is to use this provider: the bus address, and the
  // system environment otherwise.
  QProcessEnvironment environment() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace corvane::test
