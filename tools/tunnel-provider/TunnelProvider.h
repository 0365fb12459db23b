#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "MeasurementQueue.h"
#include "ProviderBehaviour.h"
#include "ProviderLog.h"
#include "SocketListener.h"
#include "platform/ProviderFrameReader.h"

class QLocalSocket;

namespace corvane::provider {

// Serves the tunnel session socket: one tunnel at a time, whose status frames go to every
// connected client tagged with the id of the start that made it.
class TunnelProvider final : public QObject {
  Q_OBJECT

 public:
  struct Settings {
    QString runtimeDirectory;
    QString appGroupDirectory;
    QString recordFile;  // empty: starts are not recorded
    ProviderBehaviour behaviour;
    // Whether "control" frames change the behaviour (and are acknowledged); otherwise they are
    // ignored like any unknown frame. Only the tests' build of the provider serves them.
    bool serveControl = false;
    // What one same-user client may make the provider hold: clients beyond maxClients are
    // closed at once, a client whose incomplete frame has not completed (and no other frame has)
    // within partialFrameTimeout is closed, and so is one that leaves more than maxUnsentBytes of
    // answers unread.
    int maxClients = 32;
    std::chrono::milliseconds partialFrameTimeout{5000};
    qint64 maxUnsentBytes = 1'048'576;
    // Latency measurements: how many requests one client may have running or waiting (the app
    // sends one at a time), and how many probe sockets may be open in all.
    MeasurementQueue::Limits measurements;
  };

  explicit TunnelProvider(Settings settings, QObject* parent = nullptr);
  ~TunnelProvider() override;

  // Creates the private runtime directory and listens. False (with a reason on stderr) when the
  // directory is not private to this user or the socket cannot be served.
  bool listen();

 private:
  struct Client {
    QPointer<QLocalSocket> socket;
    ProviderFrameReader reader;
    // Runs while the reader holds part of a frame; owned by the socket.
    QTimer* partialFrameTimer = nullptr;
  };

  void accept(QLocalSocket* socket);
  void readFrames(QLocalSocket* socket);
  void handleFrame(QLocalSocket* socket, const QJsonObject& frame);
  void handleStart(const QJsonObject& frame);
  void handleStop(const QJsonObject& frame);
  void handleMessage(QLocalSocket* socket, const QJsonObject& frame);
  void handleControl(const QJsonObject& frame);
  void setTunnelStatus(const QString& status);
  void broadcast(const QJsonObject& frame);
  // Writes `bytes` to the client, closing it when it leaves too much unread.
  void send(QLocalSocket* socket, const QByteArray& bytes);
  void record(const QJsonObject& frame) const;
  void dropClient(QLocalSocket* socket);

  Settings settings_;
  ProviderLog log_;
  SocketListener listener_;
  MeasurementQueue measurements_;
  QHash<QLocalSocket*, Client> clients_;
  QString sessionId_;
  // The profile whose start made the running tunnel.
  QString profileId_;
  QString status_ = QStringLiteral("disconnected");
  QTimer connectTimer_;
  QTimer dropTimer_;
};

}  // namespace corvane::provider
