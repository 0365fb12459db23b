// Decoding a 10,000-node answer of GET "/v1/nodes", from body bytes to NodesConfigResponse.
// Prints "bench decode_nodes_10k_ms: VALUE ms": the fastest of several timed runs, which is the
// decoder's own cost with the least disturbance from other load on a shared machine.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "session/AppConfigTypes.h"

namespace {

constexpr int kNodeCount = 10'000;
// Must stay at least 1, since the minimum is taken over these runs.
constexpr int kTimedRuns = 15;

// Nodes with every key filled, as the busiest real answers carry them.
QByteArray nodesBody(int count) {
  QJsonArray nodes;
  QJsonArray locations;
  for (int i = 0; i < count; ++i) {
    // The moduli spread the values deterministically: i = 100 gives "City 3", key "cc20-city3",
    // port 445, tier "free" and group "free:cc20-city3".
    const QString city = QStringLiteral("City %1").arg(i % 97);
    const QString locationKey = QStringLiteral("cc%1-city%2").arg(i % 40).arg(i % 97);
    // The ids are 19 digits long and go in as text: as JSON numbers they would be doubles, which
    // at this size are 1024 apart, so neighbouring nodes would share an id.
    nodes.append(QJsonObject{
        {"id", QString::number(8067443144401436654LL - i)},
        {"name", QStringLiteral("Node %1").arg(i)},
        {"protocol", i % 3 == 0 ? "hysteria2" : "vless"},
        {"host", QStringLiteral("node-%1.example.net").arg(i)},
        {"port", 443 + (i % 7)},
        {"tier", i % 2 == 0 ? "free" : "pro"},
        {"remaining_gb", 1000.5 - i * 0.01},
        {"health_status", "ok"},
        {"latency_ms", 20 + i % 200},
        {"country_code", QStringLiteral("C%1").arg(i % 40)},
        {"country_name", QStringLiteral("Country %1").arg(i % 40)},
        {"city", city},
        {"display_region", QStringLiteral("Region %1").arg(i % 13)},
        {"display_name", QStringLiteral("Fast %1").arg(i)},
        {"checked_at", "2025-03-01T10:00:00.123Z"},
        {"location_key", locationKey},
        {"location_name", city},
        {"route_group_key", QStringLiteral("%1:%2").arg(i % 2 == 0 ? "free" : "pro", locationKey)},
    });
  }
  // 40 and 97 have no common factor, so the pair (i % 40, i % 97) first repeats at i = 3880.
  // Stopping there lists each location once and still covers the key of every node; a smaller
  // `count` stops sooner, at the locations its nodes use.
  for (int i = 0; i < 40 * 97 && i < count; ++i) {
    locations.append(
        QJsonObject{{"location_key", QStringLiteral("cc%1-city%2").arg(i % 40).arg(i % 97)},
                    {"country_code", QStringLiteral("C%1").arg(i % 40)},
                    {"country_name", QStringLiteral("Country %1").arg(i % 40)},
                    {"location_name", QStringLiteral("City %1").arg(i % 97)},
                    {"free_visible", true},
                    {"pro_visible", i % 5 != 0}});
  }
  return QJsonDocument(QJsonObject{{"ok", true}, {"locations", locations}, {"nodes", nodes}})
      .toJson(QJsonDocument::Compact);
}

// Built on the first call and kept, so the benchmark and the hand-timed runs decode the same
// bytes.
const QByteArray& body() {
  static const QByteArray bytes = nodesBody(kNodeCount);
  return bytes;
}

void BM_DecodeNodes10k(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(corvane::NodesConfigResponse::fromJson(body()));
  }
  state.SetBytesProcessed(state.iterations() * body().size());
}
BENCHMARK(BM_DecodeNodes10k)->Unit(benchmark::kMillisecond);

// Times the decoder directly instead of reading the library's results. Should a command-line
// filter leave the benchmark out, the first run here also builds the body, which the minimum then
// discards.
double fastestDecodeMilliseconds() {
  std::vector<double> runs;
  for (int run = 0; run < kTimedRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const auto answer = corvane::NodesConfigResponse::fromJson(body());
    const auto end = std::chrono::steady_clock::now();
    // Checked after the clock has stopped, so it costs the figure nothing; a decode that lost
    // nodes yields -1 instead of a deceptively fast time.
    if (answer.nodes.size() != kNodeCount) return -1;
    runs.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  return *std::min_element(runs.begin(), runs.end());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Runs after the library has finished, so the figure is printed whichever benchmarks were
  // selected.
  std::printf("bench decode_nodes_10k_ms: %.1f ms\n", fastestDecodeMilliseconds());
  return 0;
}
