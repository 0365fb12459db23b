/*
 * Runs gtlsserver as a child process on a loopback UDP port and gathers its output. The
 * constructor picks the port, starts the process and blocks until the readiness text shows up;
 * log() goes on filling the buffer which that wait began.
 */
#include "support/QuicTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>

#include "support/RunSync.h"

namespace corvane::test {

namespace {

const QString kServer = QStringLiteral("/usr/sbin/gtlsserver");

}  // namespace

QuicTestServer::QuicTestServer(const TestCertificates& certificates) : port_(freeUdpPort()) {
  // With both streams merged, the readiness text is found whichever one it is printed on.
  process_.setProcessChannelMode(QProcess::MergedChannels);
  process_.start(
      kServer, {QStringLiteral("--timeout=5s"), QStringLiteral("127.0.0.1"), QString::number(port_),
                certificates.path("server.key"), certificates.path("server.pem")});
  started_ = process_.waitForStarted(5000);
  // It prints its document root once it is set up and listening.
  if (started_) {
    started_ = waitUntil([this] {
      process_.waitForReadyRead(10);
      log_ += process_.readAll();
      // Searches all output so far, because the text may arrive split over two reads.
      return log_.contains("document root");
    });
  }
}

QuicTestServer::~QuicTestServer() {
  process_.kill();
  process_.waitForFinished(5000);
}

bool QuicTestServer::isAvailable() { return QFile::exists(kServer); }

quint16 QuicTestServer::freeUdpPort() {
  quint16 port = 0;
  ::close(bindLoopbackUdp(port));
  return port;
}

int QuicTestServer::bindLoopbackUdp(quint16& port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  // The port was left at zero for the bind, so the kernel chose one; it comes back in network byte
  // order. Port 40000 (0x9C40) would read as 16540 (0x409C) on a little-endian machine without
  // ntohs.
  port = ntohs(address.sin_port);
  return fd;
}

QByteArray QuicTestServer::log() {
  process_.waitForReadyRead(200);
  log_ += process_.readAll();
  return log_;
}

}  // namespace corvane::test
