/*
 * Times how long a TCP connection or QUIC handshake to a host takes over one interface. Each call
 * checks the port, then creates a ProbeRun and awaits its future. The run resolves the host and
 * tries its addresses one at a time, with success, failure and time-out all ending in finish(),
 * which releases the resources, delivers the result and schedules the run's deletion. The run
 * holds at most one live attempt, so closeSocket() precedes each new address.
 */
#include "platform/LinuxLatencyProbe.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCoroFuture>
#include <QHostAddress>
#include <QHostInfo>
#include <QPointer>
#include <QPromise>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <chrono>

#include "platform/InstallLocation.h"
#include "platform/InterfaceSocket.h"

namespace corvane {

namespace {

using namespace std::chrono_literals;

// One budget for the lookup and all addresses together: if the first address fails after 400 ms,
// the rest share the remaining 100 ms.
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
           std::shared_ptr<QuicHandshaker> quic, const Clock& clock)
      : clock_(clock),
        kind_(kind),
        host_(std::move(host)),
        port_(port),
        via_(std::move(via)),
        handshaker_(std::move(quic)) {
    promise_.start();
    timeout_.setSingleShot(true);
    // Qt's default coarse timer may be off by 5%, which is 25 ms here.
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
      // An address literal needs no lookup; queueing the attempt lets start() return before any
      // result can be delivered.
      QMetaObject::invokeMethod(this, &ProbeRun::tryNextAddress, Qt::QueuedConnection);
      return;
    }
    lookupId_ = QHostInfo::lookupHost(host_, this, [this](const QHostInfo& info) {
      // The lookup is over, so finish() must not try to abort it.
      lookupId_ = -1;
      if (info.error() != QHostInfo::NoError) return finish(std::nullopt);
      addresses_ = info.addresses();
      tryNextAddress();
    });
  }

 private:
  // Moves to the next address, or gives none when the list is used up: with two addresses, next_
  // goes 0, 1, 2 and the third call finishes. A queued call can still arrive between finish() and
  // the deletion, hence the first check.
  void tryNextAddress() {
    if (finished_) return;
    closeSocket();
    if (next_ >= addresses_.size()) return finish(std::nullopt);
    const QHostAddress address = addresses_.at(next_++);
    if (kind_ == ProbeKind::quic) return startQuic(address);
    connectTcp(address);
  }

  void startQuic(const QHostAddress& address) {
    // Without the QUIC probe module no handshake can succeed.
    if (handshaker_ == nullptr) return finish(std::nullopt);
    // The handshake closed by closeSocket() is only deleted later and may still report: only the
    // current one counts.
    const quint64 attempt = ++quicAttempt_;
    QPointer<ProbeRun> self(this);
    quic_ = handshaker_
                ->start(host_, address, port_, via_.name,
                        [self, attempt](bool completed) {
                          if (self == nullptr || self->quicAttempt_ != attempt) return;
                          if (completed) return self->finish(self->elapsed());
                          self->tryNextAddress();
                        })
                .release();
    // release() gave up the smart pointer's ownership; as a child, the handshake is deleted with
    // the run at the latest.
    quic_->setParent(this);
  }

  void connectTcp(const QHostAddress& address) {
    const int family = address.protocol() == QAbstractSocket::IPv6Protocol ? AF_INET6 : AF_INET;
    fd_ = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // The descriptor may be open here; tryNextAddress() closes it before the next attempt.
    if (fd_ < 0 || !InterfaceSocket::bindToInterface(fd_, family, via_.name)) {
      return deferNextAddress();
    }
    const QByteArray remote = InterfaceSocket::socketAddress(address, port_);
    const int result = ::connect(fd_, reinterpret_cast<const sockaddr*>(remote.constData()),
                                 static_cast<socklen_t>(remote.size()));
    if (result != 0 && errno != EINPROGRESS) return deferNextAddress();
    // Also when connect() succeeded at once: the result is delivered from the event loop.
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Write, this);
    // A socket turns writable when the connection attempt ends, whether it succeeded or failed;
    // SO_ERROR tells which.
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
      int error = 0;
      socklen_t length = sizeof error;
      if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
      if (error == 0) return finish(elapsed());
      tryNextAddress();
    });
  }

  // Going through the event loop keeps a long list of addresses that fail at once from nesting
  // calls ever deeper.
  void deferNextAddress() {
    QMetaObject::invokeMethod(this, &ProbeRun::tryNextAddress, Qt::QueuedConnection);
  }

  qint64 elapsed() const {
    // duration_cast truncates toward zero: 123.9 ms is 123.
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_.steadyNow() - started_)
        .count();
  }

  void closeSocket() {
    // Disabled before the descriptor is closed, since its number may be reused by another socket.
    // Deleted later because this may run inside the notifier's own signal.
    if (notifier_ != nullptr) {
      notifier_->setEnabled(false);
      notifier_->deleteLater();
      notifier_ = nullptr;
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (quic_ != nullptr) {
      // Deleted later: this may run inside the handshake's own report.
      ++quicAttempt_;
      quic_->deleteLater();
      quic_ = nullptr;
    }
  }

  // The flag makes later calls harmless. The socket closes before the result is published, and
  // deletion is deferred because the caller is often still running a member function of this
  // object.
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
  std::shared_ptr<QuicHandshaker> handshaker_;
  QPromise<std::optional<qint64>> promise_;
  QTimer timeout_;
  std::chrono::steady_clock::time_point started_;
  int lookupId_ = -1;
  QList<QHostAddress> addresses_;
  qsizetype next_ = 0;
  int fd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
  QObject* quic_ = nullptr;
  quint64 quicAttempt_ = 0;
  bool finished_ = false;
};

QCoro::Task<std::optional<qint64>> runProbe(ProbeKind kind, QString host, qint64 port,
                                            NetworkInterface via,
                                            std::shared_ptr<QuicHandshaker> quic,
                                            const Clock& clock) {
  // Checked before the cast to 16 bits, where 65537 would wrap to port 1.
  if (port < kLowestPort || port > kHighestPort) co_return std::nullopt;
  auto* run = new ProbeRun(kind, std::move(host), static_cast<quint16>(port), std::move(via),
                           std::move(quic), clock);
  // The future shares its state with the promise, so the result remains readable after the run has
  // deleted itself.
  QFuture<std::optional<qint64>> result = run->future();
  run->start();
  co_return co_await result;
}

}  // namespace

LinuxLatencyProbe::LinuxLatencyProbe(const QString& extraCaFile, const Clock& clock,
                                     const QString& quicModulePath)
    : quic_(quicModulePath, extraCaFile), clock_(clock) {}

LinuxLatencyProbe::~LinuxLatencyProbe() = default;

QCoro::Task<std::optional<qint64>> LinuxLatencyProbe::tcpConnectTime(QString host, qint64 port,
                                                                     NetworkInterface via) {
  return runProbe(ProbeKind::tcp, std::move(host), port, std::move(via), nullptr, clock_);
}

QCoro::Task<std::optional<qint64>> LinuxLatencyProbe::quicHandshakeTime(QString host, qint64 port,
                                                                        NetworkInterface via) {
  // The run shares ownership of the handshaker, but holds the clock only by reference.
  return runProbe(ProbeKind::quic, std::move(host), port, std::move(via), quic_.handshaker(),
                  clock_);
}

QString LinuxLatencyProbe::applicationQuicModulePath() {
  return InstallLocation::ofThisApplication().quicProbeModulePath();
}

}  // namespace corvane
