#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>

namespace corvane {

// One running application per user, as a desktop platform keeps one instance of an app: the first
// launch holds a lock in a user-only runtime directory and listens on a socket beside it; a later
// launch finds the lock held, asks the running instance to show itself, and ends.
class SingleInstance final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(SingleInstance)

 public:
  // `directory` is created user-only when it is missing.
  explicit SingleInstance(QString directory, QObject* parent = nullptr);
  ~SingleInstance() override;

  // True when this process is the instance: it keeps the lock and hears later launches. False
  // when another instance runs: it was asked to show itself (or could not be reached within
  // `handOverTimeout`, which is logged), and this process should end.
  bool claim(std::chrono::milliseconds handOverTimeout = std::chrono::seconds(3));

  static constexpr const char* kLockName = "instance.lock";
  static constexpr const char* kSocketName = "instance.sock";

 signals:
  // A later launch asked this instance to show itself.
  void activationRequested();

 private:
  void readRequests();

  QString directory_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer server_;
};

}  // namespace corvane
