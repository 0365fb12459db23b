#pragma once

#include <QHash>
#include <QJsonObject>
#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "ProviderBehaviour.h"
#include "ProviderLog.h"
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
  };

  explicit TunnelProvider(Settings settings, QObject* parent = nullptr);

  // Creates the private runtime directory and listens. False (with a reason on stderr) when the
  // directory is not private to this user or the socket cannot be served.
  bool listen();

 private:
  struct Client {
    QPointer<QLocalSocket> socket;
    ProviderFrameReader reader;
  };

  void accept();
  void readFrames(QLocalSocket* socket);
  void handleFrame(QLocalSocket* socket, const QJsonObject& frame);
  void handleStart(const QJsonObject& frame);
  void handleStop(const QJsonObject& frame);
  void handleMessage(QLocalSocket* socket, const QJsonObject& frame);
  void handleControl(const QJsonObject& frame);
  void setTunnelStatus(const QString& status);
  void broadcast(const QJsonObject& frame);
  void record(const QJsonObject& frame) const;
  void dropClient(QLocalSocket* socket);

  Settings settings_;
  ProviderLog log_;
  QLocalServer server_;
  QHash<QLocalSocket*, Client> clients_;
  QString sessionId_;
  // The profile whose start made the running tunnel.
  QString profileId_;
  QString status_ = QStringLiteral("disconnected");
  QTimer connectTimer_;
  QTimer dropTimer_;
};

}  // namespace corvane::provider
