// Figure: "bench probe_overhead_us", the mean cost of one TCP latency probe to a loopback
// listener that accepts at once: socket set-up, interface binding, event-loop round trips and
// the coroutine around them, with the network itself out of the picture.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "BenchFigures.h"
#include "platform/LinuxLatencyProbe.h"

namespace {

using namespace corvane;

// Accepts and closes every connection on its own thread, so the accept queue never fills.
class AcceptingListener {
 public:
  AcceptingListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 1024);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) return;
        ::close(client);
      }
    });
  }
  ~AcceptingListener() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  quint16 port() const { return port_; }

 private:
  int fd_ = -1;
  quint16 port_ = 0;
  std::thread thread_;
};

std::optional<qint64> runToEnd(QCoro::Task<std::optional<qint64>> task) {
  bool done = false;
  std::optional<qint64> result;
  auto wrapper = [](QCoro::Task<std::optional<qint64>> inner, bool* finished,
                    std::optional<qint64>* out) -> QCoro::Task<void> {
    *out = co_await inner;
    *finished = true;
  }(std::move(task), &done, &result);
  while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return result;
}

void BM_TcpProbeToAcceptingListener(benchmark::State& state) {
  AcceptingListener listener;
  LinuxLatencyProbe probe;
  const NetworkInterface loopback{QStringLiteral("lo"), InterfaceType::loopback};
  const QString host = QStringLiteral("127.0.0.1");
  qint64 failures = 0;
  for (auto _ : state) {
    if (!runToEnd(probe.tcpConnectTime(host, listener.port(), loopback))) ++failures;
  }
  // Probes delete themselves from the event loop; let them go before the next round.
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  if (failures > 0) state.SkipWithError("a probe to the accepting listener failed");
}
BENCHMARK(BM_TcpProbeToAcceptingListener)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return corvane::bench::runAndReport(
      argc, argv, {{"BM_TcpProbeToAcceptingListener", "probe_overhead_us", "us"}});
}
