/*
 * Decides at launch whether this process becomes the running instance. claim() tries a lock file:
 * the holder listens on a local socket, while any other process connects to that socket, writes
 * one request line and gets false. In the holder, readRequests() takes the connections, and a
 * matching line ends in activationRequested(). The lock alone decides who runs; the socket only
 * carries requests, so claim() returns true even when listening fails.
 */
#include "platform/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <thread>

namespace corvane {

namespace {

Q_LOGGING_CATEGORY(lcInstance, "com.velmora.corvane.instance")

constexpr auto kRetryInterval = std::chrono::milliseconds(50);
constexpr int kRequestWaitMs = 1000;
constexpr qint64 kLargestRequestBytes = 64;
const QByteArray kShowRequest = QByteArrayLiteral("show\n");

}  // namespace

SingleInstance::SingleInstance(QString directory, QObject* parent)
    : QObject(parent), directory_(std::move(directory)) {
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::readRequests);
}

SingleInstance::~SingleInstance() {
  // Closing the server removes its socket file, so it comes before the unlock: the other way
  // round, a new instance could already be listening and lose its file to this close.
  server_.close();
  if (lock_) lock_->unlock();
}

bool SingleInstance::claim(std::chrono::milliseconds handOverTimeout) {
  if (!QDir(directory_).exists()) {
    QDir().mkpath(directory_);
    QFile::setPermissions(directory_,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  const QString socketPath = directory_ + QLatin1Char('/') + QLatin1String(kSocketName);
  lock_ = std::make_unique<QLockFile>(directory_ + QLatin1Char('/') + QLatin1String(kLockName));

  // The running instance may still be starting up: until it listens, keep trying both ways (its
  // lock also goes stale when it has died).
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    if (lock_->tryLock(0)) {
      // With the lock held, a socket file found here is a leftover, and listen() would fail on it
      // as an address in use.
      QLocalServer::removeServer(socketPath);
      server_.setSocketOptions(QLocalServer::UserAccessOption);
      if (!server_.listen(socketPath)) {
        qCWarning(lcInstance) << "cannot hear later launches:" << server_.errorString();
      }
      return true;
    }
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (socket.waitForConnected(kRequestWaitMs)) {
      socket.write(kShowRequest);
      socket.waitForBytesWritten(kRequestWaitMs);
      socket.disconnectFromServer();
      qCInfo(lcInstance) << "Corvane VPN is already running; it was asked to show itself";
      return false;
    }
    if (std::chrono::milliseconds(waited.elapsed()) >= handOverTimeout) break;
    std::this_thread::sleep_for(kRetryInterval);
  }
  qCWarning(lcInstance) << "Corvane VPN is already running but does not answer";
  lock_.reset();
  return false;
}

void SingleInstance::readRequests() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      // A request may arrive in pieces: without a full line nothing is read and the next readyRead
      // looks again, until more than 64 bytes have gathered.
      if (socket->canReadLine()) {
        const QByteArray request = socket->readLine(kLargestRequestBytes);
        socket->disconnectFromServer();
        if (request == kShowRequest) emit activationRequested();
      } else if (socket->bytesAvailable() > kLargestRequestBytes) {
        socket->abort();
      }
    });
  }
}

}  // namespace corvane
