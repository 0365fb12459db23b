#include "platform/LinuxLatencyProbe.h"

#include <arpa/inet.h>
#include <gnutls/gnutls.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoroFuture>
#include <QHostAddress>
#include <QHostInfo>
#include <QPointer>
#include <QPromise>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <cstring>

#include "platform/QuicProbe.h"

namespace corvane {

namespace {

using namespace std::chrono_literals;

constexpr auto kProbeTimeout = 500ms;
constexpr qint64 kLowestPort = 1;
constexpr qint64 kHighestPort = 65535;

enum class ProbeKind { tcp, quic };

// One measurement: resolve, then try the addresses in order until one connects, all bounded by
// one time-out. Lives on the GUI thread and deletes itself once it has delivered its result;
// every path to the result goes through finish(), which delivers only the first.
class ProbeRun final : public QObject {
 public:
  ProbeRun(ProbeKind kind, QString host, quint16 port, NetworkInterface via,
           std::shared_ptr<gnutls_certificate_credentials_st> credentials, const Clock& clock)
      : clock_(clock),
        kind_(kind),
        host_(std::move(host)),
        port_(port),
        via_(std::move(via)),
        credentials_(std::move(credentials)) {
    promise_.start();
    timeout_.setSingleShot(true);
    timeout_.setTimerType(Qt::PreciseTimer);
    connect(&timeout_, &QTimer::timeout, this, [this] { finish(std::nullopt); });
  }

  ~ProbeRun() override {
    closeSocket();
    if (lookupId_ >= 0) QHostInfo::abortHostLookup(lookupId_);
  }

  QFuture<std::optional<qint64>> future() { return promise_.future(); }

  void start() {
    started_ = clock_.steadyNow();
    timeout_.start(kProbeTimeout);
    QHostAddress literal;
    if (literal.setAddress(host_)) {
      addresses_ = {literal};
      QMetaObject::invokeMethod(this, &ProbeRun::tryNextAddress, Qt::QueuedConnection);
      return;
    }
    lookupId_ = QHostInfo::lookupHost(host_, this, [this](const QHostInfo& info) {
      lookupId_ = -1;
      if (info.error() != QHostInfo::NoError) return finish(std::nullopt);
      addresses_ = info.addresses();
      tryNextAddress();
    });
  }

 private:
  void tryNextAddress() {
    if (finished_) return;
    closeSocket();
    if (next_ >= addresses_.size()) return finish(std::nullopt);
    const QHostAddress address = addresses_.at(next_++);
    if (kind_ == ProbeKind::quic) {
      quic_ = new QuicProbe(host_, address, port_, via_.name, credentials_, this);
      connect(quic_, &QuicProbe::finished, this, [this](bool completed) {
        if (completed) return finish(elapsed());
        tryNextAddress();
      });
      quic_->start();
      return;
    }
    connectTcp(address);
  }

  void connectTcp(const QHostAddress& address) {
    const int family = address.protocol() == QAbstractSocket::IPv6Protocol ? AF_INET6 : AF_INET;
    fd_ = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0 || !LinuxLatencyProbe::bindToInterface(fd_, family, via_.name)) {
      return deferNextAddress();
    }
    const QByteArray remote = LinuxLatencyProbe::socketAddress(address, port_);
    const int result = ::connect(fd_, reinterpret_cast<const sockaddr*>(remote.constData()),
                                 static_cast<socklen_t>(remote.size()));
    if (result != 0 && errno != EINPROGRESS) return deferNextAddress();
    // Also when connect() succeeded at once: the result is delivered from the event loop.
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Write, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
      int error = 0;
      socklen_t length = sizeof error;
      if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
      if (error == 0) return finish(elapsed());
      tryNextAddress();
    });
  }

  void deferNextAddress() {
    QMetaObject::invokeMethod(this, &ProbeRun::tryNextAddress, Qt::QueuedConnection);
  }

  qint64 elapsed() const {
    // duration_cast truncates toward zero: 123.9 ms is 123.
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_.steadyNow() - started_)
        .count();
  }

  void closeSocket() {
    if (notifier_ != nullptr) {
      notifier_->setEnabled(false);
      notifier_->deleteLater();
      notifier_ = nullptr;
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (quic_ != nullptr) {
      quic_->disconnect(this);
      quic_->deleteLater();
      quic_ = nullptr;
    }
  }

  void finish(std::optional<qint64> milliseconds) {
    if (finished_) return;
    finished_ = true;
    timeout_.stop();
    if (lookupId_ >= 0) QHostInfo::abortHostLookup(lookupId_);
    lookupId_ = -1;
    closeSocket();
    promise_.addResult(milliseconds);
    promise_.finish();
    deleteLater();
  }

  const Clock& clock_;
  ProbeKind kind_;
  QString host_;
  quint16 port_;
  NetworkInterface via_;
  std::shared_ptr<gnutls_certificate_credentials_st> credentials_;
  QPromise<std::optional<qint64>> promise_;
  QTimer timeout_;
  std::chrono::steady_clock::time_point started_;
  int lookupId_ = -1;
  QList<QHostAddress> addresses_;
  qsizetype next_ = 0;
  int fd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
  QuicProbe* quic_ = nullptr;
  bool finished_ = false;
};

QCoro::Task<std::optional<qint64>> runProbe(
    ProbeKind kind, QString host, qint64 port, NetworkInterface via,
    std::shared_ptr<gnutls_certificate_credentials_st> credentials, const Clock& clock) {
  if (port < kLowestPort || port > kHighestPort) co_return std::nullopt;
  auto* run = new ProbeRun(kind, std::move(host), static_cast<quint16>(port), std::move(via),
                           std::move(credentials), clock);
  QFuture<std::optional<qint64>> result = run->future();
  run->start();
  co_return co_await result;
}

}  // namespace

LinuxLatencyProbe::LinuxLatencyProbe(const QString& extraCaFile, const Clock& clock)
    : extraCaFile_(extraCaFile), clock_(clock) {}

LinuxLatencyProbe::~LinuxLatencyProbe() = default;

QCoro::Task<std::optional<qint64>> LinuxLatencyProbe::tcpConnectTime(QString host, qint64 port,
                                                                     NetworkInterface via) {
  return runProbe(ProbeKind::tcp, std::move(host), port, std::move(via), nullptr, clock_);
}

QCoro::Task<std::optional<qint64>> LinuxLatencyProbe::quicHandshakeTime(QString host, qint64 port,
                                                                        NetworkInterface via) {
  if (credentials_ == nullptr) credentials_ = QuicProbe::makeCredentials(extraCaFile_);
  return runProbe(ProbeKind::quic, std::move(host), port, std::move(via), credentials_, clock_);
}

QByteArray LinuxLatencyProbe::socketAddress(const QHostAddress& address, quint16 port) {
  if (address.protocol() == QAbstractSocket::IPv6Protocol) {
    sockaddr_in6 ipv6{};
    ipv6.sin6_family = AF_INET6;
    ipv6.sin6_port = htons(port);
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    std::memcpy(&ipv6.sin6_addr, &bytes, sizeof ipv6.sin6_addr);
    // A link-local address names its link by number or by interface name ("fe80::1%eth0").
    const QString scope = address.scopeId();
    if (!scope.isEmpty()) {
      bool numeric = false;
      ipv6.sin6_scope_id = scope.toUInt(&numeric);
      if (!numeric) ipv6.sin6_scope_id = ::if_nametoindex(scope.toLocal8Bit().constData());
    }
    return QByteArray(reinterpret_cast<const char*>(&ipv6), sizeof ipv6);
  }
  sockaddr_in ipv4{};
  ipv4.sin_family = AF_INET;
  ipv4.sin_port = htons(port);
  ipv4.sin_addr.s_addr = htonl(address.toIPv4Address());
  return QByteArray(reinterpret_cast<const char*>(&ipv4), sizeof ipv4);
}

bool LinuxLatencyProbe::bindToInterface(int fd, int family, const QString& interfaceName) {
  const QByteArray name = interfaceName.toLocal8Bit();
  if (name.isEmpty() || name.size() >= IFNAMSIZ) return false;
  if (::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, name.constData(),
                   static_cast<socklen_t>(name.size())) == 0) {
    return true;
  }
  // Without the privilege for SO_BINDTODEVICE, the interface's own address as the source
  // address keeps the route on it in the usual configurations.
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  bool bound = false;
  for (ifaddrs* entry = list; entry != nullptr && !bound; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != family) continue;
    if (name != entry->ifa_name) continue;
    if (family == AF_INET6) {
      sockaddr_in6 local{};
      std::memcpy(&local, entry->ifa_addr, sizeof local);
      // A link-local source cannot reach beyond the link.
      if (IN6_IS_ADDR_LINKLOCAL(&local.sin6_addr)) continue;
      local.sin6_port = 0;
      bound = ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    } else {
      sockaddr_in local{};
      std::memcpy(&local, entry->ifa_addr, sizeof local);
      local.sin_port = 0;
      bound = ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    }
  }
  ::freeifaddrs(list);
  return bound;
}

}  // namespace corvane
