/*
 * Accepts probe connections and closes them at once without reading or writing.
 */
#include "DevNodeListener.h"

#include <QTcpSocket>

namespace corvane::dev {

DevNodeListener::DevNodeListener(QObject* parent) : QObject(parent) {
  connect(&server_, &QTcpServer::newConnection, this, &DevNodeListener::acceptAll);
}

bool DevNodeListener::listen(const QHostAddress& address) { return server_.listen(address, 0); }

void DevNodeListener::acceptAll() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    socket->disconnectFromHost();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // With nothing left to send, the socket may have closed before the connect above; its signal
    // is then past, so it is freed here.
    if (socket->state() == QAbstractSocket::UnconnectedState) socket->deleteLater();
  }
}

}  // namespace corvane::dev
