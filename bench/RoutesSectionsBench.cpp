// Figure: "bench routes_sections_10k_ms": building the route list from a 10,000-node answer and
// the region screen's country sections of its group representatives.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdio>
#include <map>
#include <string>

#include "BenchFigures.h"
#include "routes/RouteList.h"
#include "routes/RouteStore.h"

namespace {

using namespace corvane;

// With 500 locations this gives exactly 20 nodes per location, and with 100 countries 5 locations
// per country; changing one constant shifts those ratios.
constexpr int kNodes = 10'000;
constexpr int kLocations = 500;
constexpr int kCountries = 100;

// An answer shaped like a large real one: many nodes per location, both tiers, some measured by
// the backend, every location listed.
NodesConfigResponse largeAnswer() {
  NodesConfigResponse answer;
  answer.ok = true;
  QList<AppLocation> locations;
  for (int i = 0; i < kLocations; ++i) {
    const int country = i % kCountries;
    // Two base-26 letters keep the codes distinct: country 0 is "AA", 27 is "BB", 99 is "DV". Past
    // 676 countries the first letter would run beyond Z.
    const QString code = QString(QChar(u'A' + country / 26)) + QChar(u'A' + country % 26);
    locations.append({QStringLiteral("loc-%1").arg(i), code, QStringLiteral("Country %1").arg(code),
                      QStringLiteral("Location %1").arg(i), true, i % 2 == 0});
  }
  for (int i = 0; i < kNodes; ++i) {
    // 7 shares no factor with 500, so any 500 consecutive nodes visit each location once, in
    // scattered order: nodes 0, 1, 2 go to locations 0, 7, 14.
    const AppLocation& location = locations[(i * 7) % kLocations];
    AppNode node;
    node.id = QStringLiteral("node-%1-%2").arg(location.locationKey).arg(i);
    node.name = QStringLiteral("Node %1").arg(i);
    node.protocolName = i % 4 == 0 ? QStringLiteral("hy2") : QStringLiteral("vless");
    node.host = QStringLiteral("n%1.example.net").arg(i);
    node.port = 443;
    // Nodes of one location are 500 apart, so the tier varies within it (node 0 is pro, node 500
    // free), while protocol and presence of a latency do not.
    node.tier = i % 3 == 0 ? QStringLiteral("pro") : QStringLiteral("free");
    // Values run from 20 to 419, e.g. node 11 gets 20 + 407 % 400 = 27; every fifth node keeps the
    // field's default.
    if (i % 5 != 0) node.latencyMS = 20 + (i * 37) % 400;
    node.countryCode = location.countryCode;
    node.countryName = location.countryName;
    node.city = location.locationName;
    node.locationKey = location.locationKey;
    node.locationName = location.locationName;
    answer.nodes.append(node);
  }
  answer.locations = locations;
  return answer;
}

void BM_RoutesSections10k(benchmark::State& state) {
  // Built once before the loop, so making the answer stays out of the figure.
  const std::optional<NodesConfigResponse> answer = largeAnswer();
  for (auto _ : state) {
    // The list is also destroyed within each pass, so freeing it counts towards the time.
    const QList<VPNRoute> routes = RouteList::availableRoutes(answer);
    benchmark::DoNotOptimize(RouteStore::countrySections(RouteStore::groupRepresentatives(routes)));
  }
}
BENCHMARK(BM_RoutesSections10k)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return corvane::bench::runAndReport(argc, argv,
                                      {{"BM_RoutesSections10k", "routes_sections_10k_ms", "ms"}});
}
