// Figures, with a 1,000,000-byte diagnostics log:
//   "bench ticket_submit_ms": from the tap on the submit button until the whole ticket request has
//     reached a backend on loopback;
//   "bench ticket_submit_gui_block_ms": the longest stretch in that time during which the GUI
//     thread did not get back to its event loop (what the popover would show as a freeze).
// The backend runs on its own thread and only counts bytes, so both figures are the client's.

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

#include "BenchFigures.h"
#include "platform/AppGroupContainer.h"
#include "platform/HardwareIdentity.h"
#include "session/AppSession.h"
#include "session/AppVersion.h"
#include "support/Clock.h"
#include "support/FakeSecretStore.h"
#include "support/FixedHardware.h"
#include "support/Preferences.h"
#include "support/RunSync.h"
#include "tunnel/DiagnosticsLog.h"
#include "ui/growth/SupportTicketFormModel.h"

namespace corvane {
namespace {

constexpr int kRepetitions = 5;
constexpr qint64 kLogBytes = 1'000'000;

using test::FixedHardware;

// A log as tickets carry it: the app's steps, traffic lines that are dropped whole, addresses,
// identifiers and the odd credential.
QByteArray sampleLog() {
  const char* lines[] = {
      "2026-01-01T00:00:00Z app: connect tapped routeSelected=true\n",
      "2026-01-01T00:00:01Z provider: inbound/tun[tun-in]: connection source=10.88.77.2:51234 "
      "dest=142.250.72.14:443\n",
      "2026-01-01T00:00:02Z provider: outbound/vless[remote-node]: dial 203.0.113.7:443 ok\n",
      "2026-01-01T00:00:02Z app: selected node=9f0c2a, tier=free device "
      "3f2504e0-4f89-41d3-9a0c-0305e82c3301\n",
      "2026-01-01T00:00:05Z app: request https://api.example.com/v1/vpn/config failed "
      "token=abc123\n",
  };
  QByteArray text;
  for (qsizetype i = 0; text.size() < kLogBytes; ++i) text += lines[i % std::size(lines)];
  text.truncate(kLogBytes);
  return text;
}

// An HTTP backend on its own thread that reads each request to the end of its body, notes the
// time and answers {"ok": true}.
class LoopbackBackend final : public QThread {
 public:
  LoopbackBackend() {
    start();
    while (port_.load() == 0) QThread::msleep(1);
  }
  ~LoopbackBackend() override {
    quit();
    wait();
  }

  quint16 port() const { return port_.load(); }
  int completed() const { return completed_.load(); }
  // Steady-clock nanoseconds at which the last request was read in full.
  qint64 lastCompletedAt() const { return lastCompletedAt_.load(); }

 protected:
  void run() override {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, [&server, this] {
      while (QTcpSocket* socket = server.nextPendingConnection()) serve(socket);
    });
    port_.store(server.serverPort());
    exec();
  }

 private:
  void serve(QTcpSocket* socket) {
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
      buffer->append(socket->readAll());
      const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
      if (headerEnd < 0) return;
      const QByteArray headers = buffer->left(headerEnd).toLower();
      const qsizetype at = headers.indexOf("content-length:");
      const qsizetype lineEnd = headers.indexOf("\r\n", at);
      const qsizetype length =
          at < 0
              ? 0
              : headers.mid(at + 15, lineEnd < 0 ? -1 : lineEnd - at - 15).trimmed().toLongLong();
      if (buffer->size() < headerEnd + 4 + length) return;
      lastCompletedAt_.store(std::chrono::steady_clock::now().time_since_epoch().count());
      completed_.fetch_add(1);
      buffer->remove(0, headerEnd + 4 + length);
      socket->write(
          "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n\r\n"
          "{\"ok\":true}");
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  }

  std::atomic<quint16> port_{0};
  std::atomic<int> completed_{0};
  std::atomic<qint64> lastCompletedAt_{0};
};

struct Setup {
  Setup() {
    session = std::make_unique<AppSession>(
        std::make_unique<CorvaneAPI>(
            QUrl(QStringLiteral("http://127.0.0.1:%1").arg(backend.port())), &network),
        secrets, hardware, prefs, clock);
    QDir().mkpath(dir.filePath(QStringLiteral("group")));
    QFile file(*log.diagnosticsLogPath());
    file.open(QIODevice::WriteOnly);
    file.write(sampleLog());
    file.close();
    // The identifier is loaded once per process; the first ticket pays for it, not the figure.
    test::runSync(session->deviceIDStore().loadOrCreateDeviceID());
  }

  QTemporaryDir dir;
  Preferences prefs{dir.filePath(QStringLiteral("Corvane.conf"))};
  ManualClock clock;
  QNetworkAccessManager network;
  LoopbackBackend backend;
  test::FakeSecretStore secrets;
  FixedHardware hardware;
  DiagnosticsLog log{AppGroupContainer(dir.filePath(QStringLiteral("group"))), clock};
  std::unique_ptr<AppSession> session;
};

// One submission: {tap to request read by the backend, longest GUI-thread stretch}, in ms.
std::pair<double, double> submitOnce(Setup& setup) {
  SupportTicketFormModel form(SupportTicketFormModel::Category::bug, *setup.session, setup.log,
                              appVersionDisplayString());
  form.setEmail(QStringLiteral("ann@gmail.com"));
  form.setIssueText(QStringLiteral("The tunnel drops after a minute."));
  const int before = setup.backend.completed();

  QElapsedTimer elapsed;
  qint64 lastTurn = 0;
  qint64 longestStretch = 0;
  // A 1 ms timer fires on the first turn of the event loop after each millisecond; the gaps
  // between its firings are the stretches the GUI thread spent elsewhere (plus up to 1 ms).
  QTimer turns;
  turns.setTimerType(Qt::PreciseTimer);
  turns.setInterval(1);
  QObject::connect(&turns, &QTimer::timeout, [&] {
    const qint64 now = elapsed.nsecsElapsed();
    longestStretch = std::max(longestStretch, now - lastTurn);
    lastTurn = now;
  });
  turns.start();
  const qint64 tappedAt = std::chrono::steady_clock::now().time_since_epoch().count();
  elapsed.start();
  form.submitIssue();
  longestStretch = std::max(longestStretch, elapsed.nsecsElapsed());
  lastTurn = elapsed.nsecsElapsed();
  QEventLoop loop;
  while (setup.backend.completed() == before) {
    loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 1);
  }
  turns.stop();
  const double total = (setup.backend.lastCompletedAt() - tappedAt) / 1e6;
  // Let the answer arrive before the form goes away.
  while (form.isSubmitting()) loop.processEvents(QEventLoop::AllEvents, 5);
  return {total, longestStretch / 1e6};
}

// The longest GUI-thread stretch of each run of BM_TicketSubmit.
std::vector<double> longestStretches;

void BM_TicketSubmit(benchmark::State& state) {
  Setup setup;
  double longest = 0;
  for (auto _ : state) {
    const auto [total, stretch] = submitOnce(setup);
    state.SetIterationTime(total / 1000.0);
    longest = std::max(longest, stretch);
  }
  state.counters["gui_block_ms"] = longest;
  longestStretches.push_back(longest);
}
BENCHMARK(BM_TicketSubmit)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(kRepetitions);

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  const int status =
      corvane::bench::runAndReport(argc, argv, {{"BM_TicketSubmit", "ticket_submit_ms", "ms"}});
  // Like the times, the least of the runs: other load on a shared machine counts least there.
  const auto& stretches = corvane::longestStretches;
  if (!stretches.empty()) {
    std::printf("bench ticket_submit_gui_block_ms: %.2f ms\n",
                *std::min_element(stretches.begin(), stretches.end()));
  }
  return status;
}
