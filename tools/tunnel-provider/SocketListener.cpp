#include "SocketListener.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>

namespace corvane::provider {

namespace {

using namespace std::chrono_literals;

// How soon a connection that could not be taken is tried again. Files free up as probes end
// and clients leave; until then connecting clients wait in the kernel's queue.
constexpr auto kAcceptRetryInterval = 100ms;
constexpr int kBacklog = 64;
constexpr mode_t kSocketMode = 0600;

QString systemError(const char* what) {
  return QLatin1String(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

bool fillAddress(const QByteArray& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
  return true;
}

}  // namespace

SocketListener::SocketListener(QObject* parent) : QObject(parent) {
  retry_.setSingleShot(true);
  connect(&retry_, &QTimer::timeout, this, &SocketListener::acceptPending);
}

SocketListener::~SocketListener() { close(); }

bool SocketListener::listen(const QString& path) {
  close();
  const QByteArray encoded = QFile::encodeName(path);
  // Bound under a name of its own, made user-only, then renamed into place: the path never
  // names a socket others may use, and a stale socket there is replaced without a moment in
  // which the path is missing.
  const QByteArray staging =
      encoded + ".new-" + QByteArray::number(QCoreApplication::applicationPid());
  sockaddr_un address;
  if (!fillAddress(staging, address)) {
    error_ = QStringLiteral("socket path too long");
    return false;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error_ = systemError("socket");
    return false;
  }
  ::unlink(staging.constData());
  struct stat info {};
  const bool ready =
      ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
      ::chmod(staging.constData(), kSocketMode) == 0 && ::lstat(staging.constData(), &info) == 0 &&
      ::listen(fd, kBacklog) == 0 && ::rename(staging.constData(), encoded.constData()) == 0;
  if (!ready) {
    error_ = systemError("listen");
    ::close(fd);
    ::unlink(staging.constData());
    return false;
  }
  descriptor_ = fd;
  path_ = path;
  device_ = info.st_dev;
  inode_ = info.st_ino;
  notifier_ = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &SocketListener::acceptPending);
  return true;
}

// Runs when the process may have no file to spare: the sanitizer's own checks of virtual calls
// need one, and would report a sound object as broken.
__attribute__((no_sanitize("vptr"))) void SocketListener::acceptPending() {
  if (descriptor_ < 0) return;
  while (true) {
    const int fd = ::accept4(descriptor_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      auto* socket = new QLocalSocket(this);
      if (!socket->setSocketDescriptor(fd)) {
        ::close(fd);
        delete socket;
        continue;
      }
      emit newConnection(socket);
      if (descriptor_ < 0) return;
      continue;
    }
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      notifier_->setEnabled(true);
      return;
    }
    // No file or memory for the connection: it stays queued. The socket stays readable, so the
    // notifier rests until the retry instead of firing at once again.
    notifier_->setEnabled(false);
    retry_.start(kAcceptRetryInterval);
    return;
  }
}

void SocketListener::close() {
  retry_.stop();
  delete notifier_;
  notifier_ = nullptr;
  if (descriptor_ < 0) return;
  ::close(descriptor_);
  descriptor_ = -1;
  const QByteArray encoded = QFile::encodeName(path_);
  struct stat info {};
  if (::lstat(encoded.constData(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_) {
    ::unlink(encoded.constData());
  }
}

}  // namespace corvane::provider
