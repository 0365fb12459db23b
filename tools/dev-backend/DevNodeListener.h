#pragma once

#include <QHostAddress>
#include <QTcpServer>

namespace corvane::dev {

// Where the demo's nodes answer: a TCP listener that takes every connection and closes it again,
// so that the app's latency probes measure a real (small) connect time on this machine.
class DevNodeListener final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(DevNodeListener)

 public:
  explicit DevNodeListener(QObject* parent = nullptr);

  // Listens on `address` and a free port; false when that is not possible.
  bool listen(const QHostAddress& address);
  quint16 port() const { return server_.serverPort(); }

 private:
  void acceptAll();

  QTcpServer server_;
};

}  // namespace corvane::dev
