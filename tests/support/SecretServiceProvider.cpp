#include "SecretServiceProvider.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <functional>
#include <optional>

#include "PrivateSessionBus.h"

namespace corvane::test {

using namespace std::chrono_literals;

namespace {

// Generous: a provider starts in well under a second, but the tests run in parallel under the
// sanitizers on a loaded machine.
constexpr auto kStartTimeout = 30s;
constexpr auto kStateTimeout = 15s;
constexpr auto kStopTimeout = 5s;
constexpr auto kSecretToolTimeout = 20s;
constexpr int kCallTimeoutMs = 5'000;
constexpr auto kPollInterval = 50ms;

const QString kService = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kCollectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString kPromptInterface = QStringLiteral("org.freedesktop.Secret.Prompt");
const QString kNoPrompt = QStringLiteral("/");

// GNOME Keyring takes everything on its stdin as the login password, the line break included (as a
// login that pipes an empty line gives it).
const QByteArray kGnomeKeyringPassword = QByteArrayLiteral("\n");

// KeePassXC: a database whose root group is the one exposed over the Secret Service.
const QByteArray kKeePassXCPassword = QByteArrayLiteral("corvane-test");
constexpr char kKeePassXCDatabaseXml[] = R"(<?xml version="1.0" encoding="utf-8" standalone="yes"?>
<KeePassFile>
  <Meta>
    <Generator>corvane-tests</Generator>
    <DatabaseName>test</DatabaseName>
    <CustomData>
      <Item>
        <Key>FDO_SECRETS_EXPOSED_GROUP</Key>
        <Value>{00000000-0000-0000-0000-000000000001}</Value>
      </Item>
    </CustomData>
  </Meta>
  <Root>
    <Group>
      <UUID>AAAAAAAAAAAAAAAAAAAAAQ==</UUID>
      <Name>Root</Name>
    </Group>
  </Root>
</KeePassFile>
)";
// Its Secret Service switched on, with no confirmation dialogs and no notifications; every change
// saved at once; several instances may run side by side.
constexpr char kKeePassXCConfig[] = R"([General]
SingleInstance=false
AutoSaveAfterEveryChange=true

[FdoSecrets]
Enabled=true
ConfirmAccessItem=false
ConfirmDeleteItem=false
ShowNotification=false
)";

// KWallet: the wallet a login opens, with its Secret Service API on.
const QString kKWalletName = QStringLiteral("kdewallet");
constexpr char kKWalletConfig[] = R"([Wallet]
Enabled=true
First Use=false
Default Wallet=kdewallet

[org.freedesktop.secrets]
apiEnabled=true
)";
// What pam_kwallet hands kwalletd at a login: a key derived from the login password, of this
// fixed size. Any value serves; the same one opens the wallet again.
constexpr int kKWalletHashBytes = 56;
const QByteArray kKWalletHash(kKWalletHashBytes, '\x5a');
constexpr int kKWalletSecretToolAttempts = 3;

// Variables of the caller's session a provider must not see: it would otherwise reach the
// caller's bus, display or keyring daemon.
const QStringList kForeignSessionVariables = {
    QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
    QStringLiteral("DBUS_STARTER_ADDRESS"),
    QStringLiteral("DBUS_STARTER_BUS_TYPE"),
    QStringLiteral("DISPLAY"),
    QStringLiteral("WAYLAND_DISPLAY"),
    QStringLiteral("GNOME_KEYRING_CONTROL"),
    QStringLiteral("SSH_AUTH_SOCK"),
    QStringLiteral("SESSION_MANAGER"),
    QStringLiteral("XAUTHORITY"),
    QStringLiteral("PAM_KWALLET5_LOGIN"),
};

QString lastLines(const QString& path, int count = 15) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QStringList lines = QString::fromLocal8Bit(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
  return lines.mid(qMax(0, lines.size() - count)).join(u'\n');
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  QDeadlineTimer deadline(timeout);
  while (true) {
    if (condition()) return true;
    if (deadline.hasExpired()) return false;
    QThread::msleep(std::chrono::milliseconds(kPollInterval).count());
  }
}

}  // namespace

struct SecretServiceProvider::State {
  Kind kind = Kind::gnomeKeyring;
  bool started = false;
  QTemporaryDir root;
  QString failure;
  QProcessEnvironment providerEnvironment;
  // Only the provider a test started can own the service name on it, never a keyring the system
  // would start on demand.
  std::unique_ptr<PrivateSessionBus> privateBus;
  QDBusConnection connection{QString()};
  std::unique_ptr<QProcess> provider;
  QDBusObjectPath collection;

  QString path(const QString& name) const { return root.filePath(name); }
  QString providerLog() const { return path(QStringLiteral("provider.log")); }
  QString busAddress() const { return privateBus ? privateBus->address() : QString(); }
  QDBusConnection bus() const { return connection; }

  // Starts `program` in a process group of its own (so that everything it starts goes with it),
  // its output appended to provider.log unless `readOutput`.
  std::unique_ptr<QProcess> spawn(const QString& program, const QStringList& arguments,
                                  bool readOutput = false,
                                  std::function<void()> inChild = {}) const {
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(arguments);
    process->setProcessEnvironment(providerEnvironment);
    process->setWorkingDirectory(root.path());
    if (!readOutput) process->setStandardOutputFile(providerLog(), QIODevice::Append);
    process->setStandardErrorFile(providerLog(), QIODevice::Append);
    process->setChildProcessModifier([inChild] {
      ::setpgid(0, 0);
      // Nothing outlives a test program that is killed before its destructors run.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (inChild) inChild();
    });
    process->start();
    process->waitForStarted();
    return process;
  }

  // Hands `input` to a process's stdin and closes it. Without an event loop the data leaves only
  // while this waits for it.
  static void feed(QProcess& process, const QByteArray& input) {
    process.write(input);
    while (process.bytesToWrite() > 0 && process.waitForBytesWritten(1'000)) {
    }
    process.closeWriteChannel();
  }

  static void end(std::unique_ptr<QProcess>& process) {
    if (!process) return;
    const qint64 group = process->processId();
    if (group > 0) {
      ::kill(-static_cast<pid_t>(group), SIGKILL);
      process->waitForFinished(std::chrono::milliseconds(kStopTimeout).count());
    }
    process.reset();
  }

  QDBusMessage call(const QString& service, const QString& objectPath, const QString& interface,
                    const QString& method, const QVariantList& arguments = {}) const {
    QDBusMessage message = QDBusMessage::createMethodCall(service, objectPath, interface, method);
    message.setArguments(arguments);
    return bus().call(message, QDBus::Block, kCallTimeoutMs);
  }

  QDBusMessage callService(const QString& method, const QVariantList& arguments = {}) const {
    return call(kService, kServicePath, kServiceInterface, method, arguments);
  }

  // The "default" collection, or "/" when the service names none (or does not answer).
  QDBusObjectPath readDefaultAlias() const {
    const QDBusMessage reply =
        callService(QStringLiteral("ReadAlias"), {QStringLiteral("default")});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return {};
    return reply.arguments().constFirst().value<QDBusObjectPath>();
  }

  std::optional<bool> isLocked() const {
    const QDBusMessage reply =
        call(kService, collection.path(), QStringLiteral("org.freedesktop.DBus.Properties"),
             QStringLiteral("Get"), {kCollectionInterface, QStringLiteral("Locked")});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
  }

  bool waitForLocked(bool locked) const {
    return waitUntil([&] { return isLocked() == locked; }, kStateTimeout);
  }

  // Runs the prompt a Lock or Unlock returned, as a client does for a user, and waits until the
  // collection has the state it asked for; dismisses a prompt that does not get there.
  bool runPrompt(const QString& prompt, bool locked) const {
    if (prompt == kNoPrompt) return waitForLocked(locked);
    call(kService, prompt, kPromptInterface, QStringLiteral("Prompt"), {QString()});
    if (waitForLocked(locked)) return true;
    call(kService, prompt, kPromptInterface, QStringLiteral("Dismiss"));
    return false;
  }

  // Service.Lock or Service.Unlock of the collection, then its prompt. Empty when done.
  QString lockOrUnlock(bool locked) const {
    const QDBusMessage reply =
        callService(locked ? QStringLiteral("Lock") : QStringLiteral("Unlock"),
                    {QVariant::fromValue(QList{collection})});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
      return QStringLiteral("%1 failed: %2")
          .arg(locked ? QStringLiteral("Lock") : QStringLiteral("Unlock"), reply.errorMessage());
    const QString prompt = reply.arguments().at(1).value<QDBusObjectPath>().path();
    if (!runPrompt(prompt, locked))
      return QStringLiteral("the collection did not become %1 (prompt %2)")
          .arg(locked ? QStringLiteral("locked") : QStringLiteral("unlocked"), prompt);
    return {};
  }

  QDBusMessage callKWallet(const QString& method, const QVariantList& arguments) const {
    return call(QStringLiteral("org.kde.kwalletd5"), QStringLiteral("/modules/kwalletd5"),
                QStringLiteral("org.kde.KWallet"), method, arguments);
  }

  // Whether kwalletd5 has opened the wallet: it does so a moment after it serves its
  // collection, and until then an Unlock would ask for the password in a window.
  bool isKWalletOpen() const {
    const QDBusMessage reply = callKWallet(QStringLiteral("isOpen"), {kKWalletName});
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
  }

  bool providerRunning() const { return provider && provider->state() != QProcess::NotRunning; }

  QString startFailure(const QString& reason) const {
    const QString log = lastLines(providerLog());
    return log.isEmpty() ? reason : reason + QStringLiteral("; its output:\n") + log;
  }

  // Waits until the provider owns the service name and names a default collection; with
  // `wantUnlocked`, until that collection is also unlocked.
  QString waitUntilAnswering(bool wantUnlocked) {
    const bool answered = waitUntil(
        [&] {
          if (!providerRunning()) return true;
          const QDBusReply<bool> owned = bus().interface()->isServiceRegistered(kService);
          if (!owned.isValid() || !owned.value()) return false;
          collection = readDefaultAlias();
          if (collection.path().isEmpty() || collection.path() == kNoPrompt) return false;
          if (kind == Kind::kWallet && !isKWalletOpen()) return false;
          return !wantUnlocked || isLocked() == false;
        },
        kStartTimeout);
    if (!providerRunning())
      return startFailure(QStringLiteral("the provider exited (code %1)")
                              .arg(provider ? provider->exitCode() : -1));
    if (!answered)
      return startFailure(QStringLiteral("the provider did not answer with a%1 default collection "
                                         "within %2 s (ReadAlias gave \"%3\")")
                              .arg(wantUnlocked ? QStringLiteral("n unlocked") : QString())
                              .arg(std::chrono::seconds(kStartTimeout).count())
                              .arg(collection.path()));
    return {};
  }

  QString startBus() {
    privateBus = std::make_unique<PrivateSessionBus>(providerEnvironment, providerLog());
    if (!privateBus->isRunning()) return startFailure(privateBus->failure());
    providerEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress());
    connection = privateBus->connect();
    if (!connection.isConnected())
      return QStringLiteral("could not connect to the private bus %1: %2")
          .arg(busAddress(), connection.lastError().message());
    return {};
  }

  QString startGnomeKeyring() {
    // --unlock creates the login keyring with the password read from stdin (here empty) and
    // unlocks it, as a login does.
    provider = spawn(QStringLiteral("gnome-keyring-daemon"),
                     {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                      QStringLiteral("--components=secrets")});
    feed(*provider, kGnomeKeyringPassword);
    return waitUntilAnswering(true);
  }

  QString startKeePassXC() {
    const QString xml = path(QStringLiteral("database.xml"));
    const QString database = path(QStringLiteral("test.kdbx"));
    const QString config = path(QStringLiteral("keepassxc.ini"));
    for (const auto& [file, text] :
         {std::pair{xml, kKeePassXCDatabaseXml}, std::pair{config, kKeePassXCConfig}}) {
      QFile out(file);
      if (!out.open(QIODevice::WriteOnly) || out.write(text) < 0)
        return QStringLiteral("could not write %1").arg(file);
    }
    // The import asks for the new password twice. A short key derivation keeps every open fast.
    auto import =
        spawn(QStringLiteral("keepassxc-cli"),
              {QStringLiteral("import"), QStringLiteral("--set-password"),
               QStringLiteral("--decryption-time"), QStringLiteral("100"), xml, database});
    feed(*import, kKeePassXCPassword + '\n' + kKeePassXCPassword + '\n');
    if (!import->waitForFinished(std::chrono::milliseconds(kStartTimeout).count()) ||
        import->exitStatus() != QProcess::NormalExit || import->exitCode() != 0) {
      end(import);
      return startFailure(QStringLiteral("keepassxc-cli import failed"));
    }
    return launchKeePassXC(true);
  }

  // Starts KeePassXC on the database, unlocked with its password on stdin, or locked.
  QString launchKeePassXC(bool unlocked) {
    QStringList arguments = {QStringLiteral("--config"), path(QStringLiteral("keepassxc.ini")),
                             QStringLiteral("--localconfig"),
                             path(QStringLiteral("keepassxc-local.ini")),
                             path(QStringLiteral("test.kdbx"))};
    if (unlocked) arguments.prepend(QStringLiteral("--pw-stdin"));
    provider = spawn(QStringLiteral("keepassxc"), arguments);
    feed(*provider, unlocked ? kKeePassXCPassword + '\n' : QByteArray());
    return waitUntilAnswering(unlocked);
  }

  // Starts kwalletd5 the way pam_kwallet does at a login: the key derived from the password
  // through a pipe, then the session's environment through a socket. It creates the default
  // wallet if there is none and opens it.
  QString launchKWallet() {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return QStringLiteral("pipe failed");
    const QString socketPath = path(QStringLiteral("kwallet.socket"));
    QFile::remove(socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPathBytes = QFile::encodeName(socketPath);
    if (socketPathBytes.size() >= qsizetype(sizeof(address.sun_path))) {
      ::close(pipeFds[0]);
      ::close(pipeFds[1]);
      return QStringLiteral("socket path too long: %1").arg(socketPath);
    }
    std::copy(socketPathBytes.begin(), socketPathBytes.end(), address.sun_path);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
        ::listen(listener, 1)) {
      if (listener >= 0) ::close(listener);
      ::close(pipeFds[0]);
      ::close(pipeFds[1]);
      return QStringLiteral("could not listen on %1").arg(socketPath);
    }
    const int pipeRead = pipeFds[0];
    providerEnvironment.insert(QStringLiteral("PAM_KWALLET5_LOGIN"), socketPath);
    provider =
        spawn(QStringLiteral("kwalletd5"),
              {QStringLiteral("--pam-login"), QString::number(pipeRead), QString::number(listener)},
              false, [pipeRead, listener] {
                ::fcntl(pipeRead, F_SETFD, 0);
                ::fcntl(listener, F_SETFD, 0);
              });
    providerEnvironment.remove(QStringLiteral("PAM_KWALLET5_LOGIN"));
    ::close(pipeRead);
    ::close(listener);
    const bool hashSent =
        ::write(pipeFds[1], kKWalletHash.constData(), kKWalletHash.size()) == kKWalletHash.size();
    ::close(pipeFds[1]);
    if (!hashSent) return startFailure(QStringLiteral("kwalletd5 did not take the login key"));
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const QByteArray environment = "DBUS_SESSION_BUS_ADDRESS=" + busAddress().toUtf8() + '\n';
    const bool environmentSent =
        client >= 0 &&
        ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::write(client, environment.constData(), environment.size()) == environment.size();
    if (client >= 0) ::close(client);
    if (!environmentSent)
      return startFailure(QStringLiteral("kwalletd5 did not take the session's environment"));
    return {};
  }

  QString startKWallet() {
    const QString configDirectory = providerEnvironment.value(QStringLiteral("XDG_CONFIG_HOME"));
    QFile config(QDir(configDirectory).filePath(QStringLiteral("kwalletrc")));
    if (!config.open(QIODevice::WriteOnly) || config.write(kKWalletConfig) < 0)
      return QStringLiteral("could not write %1").arg(config.fileName());
    config.close();
    // kwalletd5 builds its Secret Service collections from the wallets that exist when it
    // starts: the first start creates the wallet, the second serves it. The wallet is written to
    // its file only when it is closed; killed before, the file stays unreadable.
    if (QString error = launchKWallet(); !error.isEmpty()) return error;
    if (!waitUntil([&] { return isKWalletOpen() || !providerRunning(); }, kStartTimeout) ||
        !providerRunning())
      return startFailure(QStringLiteral("kwalletd5 did not create and open its wallet"));
    const QDBusMessage closed = callKWallet(QStringLiteral("close"), {kKWalletName, true});
    if (closed.type() != QDBusMessage::ReplyMessage ||
        !waitUntil([&] { return !isKWalletOpen(); }, kStateTimeout))
      return startFailure(
          QStringLiteral("kwalletd5 did not close its new wallet: %1").arg(closed.errorMessage()));
    end(provider);
    if (QString error = launchKWallet(); !error.isEmpty()) return error;
    // After a login the wallet is open but its collection reads locked until a client unlocks it
    // (which then needs no window): left that way, as a user's session has it.
    return waitUntilAnswering(false);
  }

  QString start() {
    const QString program = kind == Kind::gnomeKeyring ? QStringLiteral("gnome-keyring-daemon")
                            : kind == Kind::keePassXC  ? QStringLiteral("keepassxc")
                                                       : QStringLiteral("kwalletd5");
    for (const QString& needed : {QStringLiteral("dbus-daemon"), program})
      if (QStandardPaths::findExecutable(needed).isEmpty())
        return QStringLiteral("%1 is not installed").arg(needed);
    if (!root.isValid()) return QStringLiteral("no temporary folder");

    providerEnvironment = QProcessEnvironment::systemEnvironment();
    for (const QString& variable : kForeignSessionVariables) providerEnvironment.remove(variable);
    for (const auto& [variable, folder] :
         {std::pair{"HOME", "home"}, std::pair{"XDG_CONFIG_HOME", "home/.config"},
          std::pair{"XDG_DATA_HOME", "home/.local/share"},
          std::pair{"XDG_CACHE_HOME", "home/.cache"}, std::pair{"XDG_RUNTIME_DIR", "runtime"}}) {
      const QString directory = path(QString::fromLatin1(folder));
      QDir().mkpath(directory);
      providerEnvironment.insert(QString::fromLatin1(variable), directory);
    }
    QFile::setPermissions(path(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The Qt-based providers put their windows (KeePassXC's main window, any dialog) nowhere.
    providerEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    if (QString error = startBus(); !error.isEmpty()) return error;
    switch (kind) {
      case Kind::gnomeKeyring:
        return startGnomeKeyring();
      case Kind::keePassXC:
        return startKeePassXC();
      case Kind::kWallet:
        return startKWallet();
    }
    return QStringLiteral("unknown provider");
  }

  // GNOME Keyring asks for the password in a system prompt a test cannot answer; it takes the same
  // password over its own interface, which is what that prompt hands it.
  QString unlockGnomeKeyring() const {
    const QDBusMessage session =
        callService(QStringLiteral("OpenSession"),
                    {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
    if (session.type() != QDBusMessage::ReplyMessage || session.arguments().size() != 2)
      return QStringLiteral("OpenSession failed: %1").arg(session.errorMessage());
    const auto sessionPath = session.arguments().at(1).value<QDBusObjectPath>();
    QDBusArgument password;
    password.beginStructure();
    password << sessionPath << QByteArray() << kGnomeKeyringPassword
             << QStringLiteral("text/plain");
    password.endStructure();
    const QDBusMessage reply =
        call(kService, kServicePath,
             QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
             QStringLiteral("UnlockWithMasterPassword"),
             {QVariant::fromValue(collection), QVariant::fromValue(password)});
    call(kService, sessionPath.path(), QStringLiteral("org.freedesktop.Secret.Session"),
         QStringLiteral("Close"));
    if (reply.type() != QDBusMessage::ReplyMessage)
      return QStringLiteral("UnlockWithMasterPassword failed: %1").arg(reply.errorMessage());
    return waitForLocked(false) ? QString() : QStringLiteral("the collection stayed locked");
  }

  // KeePassXC is locked as its lock button does; it saves the database first.
  QString lockKeePassXC() const {
    const QDBusMessage reply = callKeePassXC(QStringLiteral("lockAllDatabases"), {});
    if (reply.type() != QDBusMessage::ReplyMessage)
      return QStringLiteral("lockAllDatabases failed: %1").arg(reply.errorMessage());
    return waitForLocked(true) ? QString() : QStringLiteral("the database stayed open");
  }

  QDBusMessage callKeePassXC(const QString& method, const QVariantList& arguments) const {
    return call(QStringLiteral("org.keepassxc.KeePassXC.MainWindow"), QStringLiteral("/keepassxc"),
                QStringLiteral("org.keepassxc.KeePassXC.MainWindow"), method, arguments);
  }

  // KeePassXC asks for the database password in a window. It is started again with the password
  // instead: a search made while the database was locked waits for that window, and once such a
  // search waits, KeePassXC no longer locks (nor does the window go when the database is opened
  // over its own interface). Nothing is lost: a locked database holds no unsaved change.
  QString unlockKeePassXC() {
    end(provider);
    return launchKeePassXC(true);
  }

  // Lock closes KWallet's wallet, but refuses a collection that reads locked already, as it does
  // after a login while the wallet is open: the wallet is then closed as its manager does.
  QString lockKWallet() const {
    if (isLocked() == false) return lockOrUnlock(true);
    const QDBusMessage reply = callKWallet(QStringLiteral("close"), {kKWalletName, true});
    if (reply.type() != QDBusMessage::ReplyMessage)
      return QStringLiteral("closing the wallet failed: %1").arg(reply.errorMessage());
    return waitForLocked(true) ? QString() : QStringLiteral("the collection did not read locked");
  }

  // KWallet asks for the wallet password in its own window. A login opens the wallet with the key
  // derived from the password instead; the collection then unlocks without a window.
  QString unlockKWallet() const {
    const QDBusMessage reply =
        callKWallet(QStringLiteral("pamOpen"), {kKWalletName, kKWalletHash, 0});
    if (reply.type() != QDBusMessage::ReplyMessage)
      return QStringLiteral("pamOpen failed: %1").arg(reply.errorMessage());
    return lockOrUnlock(false);
  }
};

QString SecretServiceProvider::name(Kind kind) {
  switch (kind) {
    case Kind::gnomeKeyring:
      return QStringLiteral("GNOME Keyring");
    case Kind::keePassXC:
      return QStringLiteral("KeePassXC");
    case Kind::kWallet:
      return QStringLiteral("KWallet");
  }
  return {};
}

QList<SecretServiceProvider::Kind> SecretServiceProvider::all() {
  return {Kind::gnomeKeyring, Kind::keePassXC, Kind::kWallet};
}

SecretServiceProvider::SecretServiceProvider(Kind kind) : state_(std::make_unique<State>()) {
  state_->kind = kind;
  state_->failure = state_->start();
  state_->started = state_->failure.isEmpty();
  if (!state_->started) {
    State::end(state_->provider);
    state_->failure = name(kind) + QStringLiteral(": ") + state_->failure;
  }
}

SecretServiceProvider::~SecretServiceProvider() {
  State::end(state_->provider);
  // Closes this process's connection, then kills the daemon.
  state_->privateBus.reset();
}

bool SecretServiceProvider::isRunning() const {
  return state_->started && state_->providerRunning();
}

QString SecretServiceProvider::failure() const { return state_->failure; }

QString SecretServiceProvider::busAddress() const { return state_->busAddress(); }

QDBusConnection SecretServiceProvider::bus() const { return state_->bus(); }

bool SecretServiceProvider::lock() {
  switch (state_->kind) {
    case Kind::gnomeKeyring:
      state_->failure = state_->lockOrUnlock(true);
      break;
    case Kind::keePassXC:
      state_->failure = state_->lockKeePassXC();
      break;
    case Kind::kWallet:
      state_->failure = state_->lockKWallet();
      break;
  }
  if (!state_->failure.isEmpty()) state_->failure = name(state_->kind) + ": " + state_->failure;
  return state_->failure.isEmpty();
}

bool SecretServiceProvider::unlock() {
  switch (state_->kind) {
    case Kind::gnomeKeyring:
      state_->failure = state_->unlockGnomeKeyring();
      break;
    case Kind::keePassXC:
      state_->failure = state_->unlockKeePassXC();
      break;
    case Kind::kWallet:
      state_->failure = state_->unlockKWallet();
      break;
  }
  if (!state_->failure.isEmpty()) state_->failure = name(state_->kind) + ": " + state_->failure;
  return state_->failure.isEmpty();
}

void SecretServiceProvider::stop() {
  if (state_->providerRunning())
    ::kill(-static_cast<pid_t>(state_->provider->processId()), SIGSTOP);
}

void SecretServiceProvider::cont() {
  if (state_->providerRunning())
    ::kill(-static_cast<pid_t>(state_->provider->processId()), SIGCONT);
}

SecretServiceProvider::Run SecretServiceProvider::secretTool(const QStringList& arguments,
                                                             const QByteArray& input) const {
  // libsecret meets KWallet's faults in the encrypted session (a public key refused for its
  // length, about 1 session in 256 keyed differently on the two sides) in about 1 % of its runs:
  // such a run fails at once and is repeated, so that a test sees what secret-tool itself does.
  const int attempts = state_->kind == Kind::kWallet ? kKWalletSecretToolAttempts : 1;
  Run run;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    run = {};
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(QStringLiteral("secret-tool"), arguments);
    if (!process.waitForStarted()) {
      run.err = process.errorString().toUtf8();
      return run;
    }
    State::feed(process, input);
    if (!process.waitForFinished(std::chrono::milliseconds(kSecretToolTimeout).count())) {
      process.kill();
      process.waitForFinished();
      run.err = "secret-tool did not finish in time\n" + process.readAllStandardError();
      return run;
    }
    if (process.exitStatus() == QProcess::NormalExit) run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    if (run.exitCode == 0) break;
  }
  return run;
}

QProcessEnvironment SecretServiceProvider::environment() const {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("DBUS_STARTER_ADDRESS"));
  environment.remove(QStringLiteral("DBUS_STARTER_BUS_TYPE"));
  environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), state_->busAddress());
  return environment;
}

}  // namespace corvane::test
