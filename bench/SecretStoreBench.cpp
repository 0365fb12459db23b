// How long the GUI thread stalls while the secret store talks to a Secret Service that never
// answers (its name owned on a private bus by a child process that takes every call and replies
// to none, as a hung provider does):
//   secret_store_gui_block_ms  the longest time the GUI thread went without returning to its
//                              event loop, during reads and writes (two of each, each run until
//                              the store gives up)
#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "BenchFigures.h"
#include "platform/SecretServiceStore.h"
#include "support/PrivateSessionBus.h"

namespace {

using corvane::SecretServiceStore;
using corvane::SecretStore;

// Set in the child that plays the service: the address of the bus to serve on.
constexpr const char* kSilentServiceVariable = "CORVANE_BENCH_SILENT_SERVICE";
// Reads and writes measured, each against a new store; each ends when the store gives up.
constexpr int kRounds = 2;

// Takes every call and answers none.
class SilentObject final : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage&, const QDBusConnection&) override { return true; }
};

int runSilentService(int argc, char** argv, const QString& address) {
  QCoreApplication app(argc, argv);
  QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("silent"));
  SilentObject object;
  if (!bus.registerVirtualObject(QStringLiteral("/"), &object, QDBusConnection::SubPath) ||
      !bus.registerService(QStringLiteral("org.freedesktop.secrets"))) {
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  return QCoreApplication::exec();
}

// A session bus of its own with the silent service on it; both stop when this goes.
class SilentServiceBus final {
 public:
  SilentServiceBus() {
    if (!bus_.isRunning()) return;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kSilentServiceVariable), bus_.address());
    service_.setProcessEnvironment(environment);
    service_.start(QCoreApplication::applicationFilePath(), {});
    ready_ = readReady();
  }
  ~SilentServiceBus() {
    service_.kill();
    service_.waitForFinished();
  }
  Q_DISABLE_COPY_MOVE(SilentServiceBus)

  bool isReady() const { return ready_; }
  QDBusConnection connect() { return bus_.connect(); }

 private:
  bool readReady() {
    if (!service_.waitForStarted()) return false;
    while (!service_.canReadLine()) {
      if (!service_.waitForReadyRead(10'000)) return false;
    }
    return service_.readLine().trimmed() == "ready";
  }

  corvane::test::PrivateSessionBus bus_;
  QProcess service_;
  bool ready_ = false;
};

// Runs the task that `start` makes to its end on the event loop, and returns the longest time
// the thread spent at a time without going back to wait for events: the call itself, then each
// stretch from the event loop's waking to its next wait. A blocking call anywhere in the store
// shows as one such stretch; the time the loop sleeps, however late the system wakes it, does
// not count.
template <typename T, typename Start>
double longestStallMs(Start start, T* result) {
  bool done = false;
  QElapsedTimer sinceAwake;
  sinceAwake.start();
  QCoro::Task<T> task = start();
  qint64 longestNs = sinceAwake.nsecsElapsed();
  auto wrapper = [](QCoro::Task<T> inner, bool* finished, T* out) -> QCoro::Task<void> {
    *out = co_await inner;
    *finished = true;
  }(std::move(task), &done, result);
  auto* dispatcher = QAbstractEventDispatcher::instance();
  const auto awake = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake,
                                      [&sinceAwake] { sinceAwake.restart(); });
  const auto asleep = QObject::connect(
      dispatcher, &QAbstractEventDispatcher::aboutToBlock,
      [&sinceAwake, &longestNs] { longestNs = std::max(longestNs, sinceAwake.nsecsElapsed()); });
  sinceAwake.restart();
  while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  longestNs = std::max(longestNs, sinceAwake.nsecsElapsed());
  QObject::disconnect(awake);
  QObject::disconnect(asleep);
  return double(longestNs) / 1e6;
}

void BM_SecretStoreGuiBlock(benchmark::State& state) {
  SilentServiceBus bus;
  if (!bus.isReady()) {
    state.SkipWithError("the silent service did not start");
    return;
  }
  const QString service = QStringLiteral("com.velmora.corvane.bench");
  const QDBusConnection connection = bus.connect();
  for (auto _ : state) {
    double readMs = 0;
    double writeMs = 0;
    for (int round = 0; round < kRounds; ++round) {
      SecretServiceStore store(connection);
      SecretStore::ReadResult read;
      bool stored = true;
      readMs = std::max(
          readMs, longestStallMs([&] { return store.read(service, QStringLiteral("a")); }, &read));
      writeMs = std::max(
          writeMs,
          longestStallMs([&] { return store.replace(service, QStringLiteral("a"), "value"); },
                         &stored));
      if (read.status != SecretStore::Status::unavailable || stored) {
        state.SkipWithError("a silent service must leave the store unavailable");
        return;
      }
    }
    state.counters["read_ms"] = readMs;
    state.counters["write_ms"] = writeMs;
    state.SetIterationTime(std::max(readMs, writeMs) / 1e3);
  }
}
// One run: the figure is the longest stall seen, not the shortest of several runs.
BENCHMARK(BM_SecretStoreGuiBlock)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (const QByteArray address = qgetenv(kSilentServiceVariable); !address.isEmpty()) {
    return runSilentService(argc, argv, QString::fromUtf8(address));
  }
  return corvane::bench::runAndReport(
      argc, argv, {{"BM_SecretStoreGuiBlock", "secret_store_gui_block_ms", "ms"}});
}
