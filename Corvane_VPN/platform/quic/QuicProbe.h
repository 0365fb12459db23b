#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

struct gnutls_certificate_credentials_st;
struct gnutls_session_int;
struct ngtcp2_conn;
struct ngtcp2_crypto_conn_ref;

class QSocketNotifier;

namespace corvane {

// One QUIC (version 1) client handshake to one address, driven by the GUI thread's event loop:
// ALPN "h3" only, DATAGRAM frames of up to 1200 bytes announced, `serverName` sent as the TLS
// server name and checked against the server's certificate. When the handshake completes the
// connection is closed at once. It runs until finished() or until it is destroyed; it sets no
// time limit of its own. Part of the QUIC probe module, which alone links ngtcp2 and GnuTLS.
class QuicProbe final : public QObject {
  Q_OBJECT

 public:
  QuicProbe(QString serverName, QHostAddress address, quint16 port, QString interfaceName,
            std::shared_ptr<gnutls_certificate_credentials_st> credentials,
            QObject* parent = nullptr);
  ~QuicProbe() override;

  // Begins the handshake. finished() follows from the event loop, never from inside start().
  void start();

  // The TLS credentials that trust the system store and, when given, one more PEM file.
  static std::shared_ptr<gnutls_certificate_credentials_st> makeCredentials(
      const QString& extraCaFile);

 signals:
  // Emitted once: whether the handshake completed with "h3" and a trusted certificate.
  void finished(bool completed);

 private:
  void setUp();
  void readPackets();
  void onExpiry();
  bool writePackets();
  void armExpiryTimer();
  void closeAndFinish();
  void finish(bool completed);

  static int onHandshakeCompleted(ngtcp2_conn* conn, void* userData);

  QString serverName_;
  QHostAddress address_;
  quint16 port_;
  QString interfaceName_;
  QByteArray serverNameUtf8_;
  std::shared_ptr<gnutls_certificate_credentials_st> credentials_;

  int fd_ = -1;
  QByteArray localAddress_;
  QByteArray remoteAddress_;
  ngtcp2_conn* conn_ = nullptr;
  gnutls_session_int* session_ = nullptr;
  std::unique_ptr<ngtcp2_crypto_conn_ref> connRef_;
  std::unique_ptr<QSocketNotifier> notifier_;
  QTimer expiry_;
  bool handshakeCompleted_ = false;
  bool done_ = false;

  Q_DISABLE_COPY_MOVE(QuicProbe)
};

}  // namespace corvane
