#pragma once

#include <sys/types.h>

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>

class QLocalSocket;
class QSocketNotifier;

namespace corvane::provider {

// Serves a Unix-domain stream socket at a path, reachable by this user only (mode 0600), and
// keeps serving it for as long as it lives. When a connection cannot be taken for want of files
// (EMFILE, ENFILE) or memory, it stays queued in the kernel and is taken as soon as a retry
// succeeds; the socket is never closed and its path never removed on such a failure.
class SocketListener final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(SocketListener)

 public:
  explicit SocketListener(QObject* parent = nullptr);
  // Closes the socket and removes its path, unless another socket has replaced it there.
  ~SocketListener() override;

  // Binds a socket at `path` (replacing whatever socket was there in one step) and listens.
  // False when it cannot; errorString() then says why.
  bool listen(const QString& path);
  QString errorString() const { return error_; }

 signals:
  // A new connection, already open; the receiver takes it over (it is a child of this
  // listener until reparented or deleted).
  void newConnection(QLocalSocket* socket);

 private:
  void acceptPending();
  void close();

  int descriptor_ = -1;
  QString path_;
  // Identifies the socket file this listener made, so that closing removes no other.
  dev_t device_ = 0;
  ino_t inode_ = 0;
  QSocketNotifier* notifier_ = nullptr;
  QTimer retry_;
  QString error_;
};

}  // namespace corvane::provider
