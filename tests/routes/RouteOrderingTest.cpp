/*
 * Checks how RouteOrdering sorts routes into country sections, picks one representative per route
 * group and compares measured latencies. A compact Spec is expanded into a VPNRoute, and results
 * are reduced to ids or section ids so that expected orders read as plain lists. Three latency
 * states run through the cases: measured, tested without a value, and untested. Sorting inside a
 * section and choosing a representative give the second state a fallback score, while section
 * order and measuredLatencyLess treat it as unmeasured.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "routes/RouteOrdering.h"

namespace corvane {
namespace {

// Filled by position in the tables, so field order matters: {2, "DE", 900, false, true, "g"} is
// route 2 in DE at 900 ms, not flagged as tested, with a node, in group "g".
struct Spec {
  qint64 id;
  QString country;
  std::optional<qint64> latency = std::nullopt;
  bool tested = false;
  bool node = true;
  QString group = QString();
  std::optional<QString> countryName = std::nullopt;
};

VPNRoute route(const Spec& spec) {
  VPNRoute r;
  r.id = spec.id;
  r.displayName = QStringLiteral("Route %1").arg(spec.id);
  r.countryCode = spec.country;
  r.countryName = spec.countryName;
  r.protocolName = QStringLiteral("VLESS");
  r.selectorTag = QStringLiteral("remote-%1").arg(spec.id);
  r.host = QStringLiteral("h%1.example.net").arg(spec.id);
  r.port = 443;
  // A route without a node ID plays the placeholder in the group tests.
  if (spec.node) r.nodeID = QStringLiteral("node-%1").arg(spec.id);
  r.tier = QStringLiteral("free");
  r.latencyMs = spec.latency;
  // A latency implies a finished test, so the flag is needed only for the tested-without-value
  // state.
  r.didTestLatency = spec.tested || spec.latency.has_value();
  // Without a group each route gets its own, such as "g7", so routes are never grouped by
  // accident.
  r.routeGroupKey = spec.group.isEmpty() ? QStringLiteral("g%1").arg(spec.id) : spec.group;
  return r;
}

QList<qint64> ids(const QList<VPNRoute>& routes) {
  QList<qint64> result;
  for (const VPNRoute& r : routes) result.append(r.id);
  return result;
}

QStringList sectionIDs(const QList<RouteDisplaySection>& sections) {
  QStringList result;
  for (const RouteDisplaySection& s : sections) result.append(s.id);
  return result;
}

// With nothing to measure the minimum is the largest qint64, which sorts behind any real latency.
TEST(RouteOrderingTest, EmptyListGivesNothing) {
  EXPECT_TRUE(RouteOrdering::countrySections({}).isEmpty());
  EXPECT_TRUE(RouteOrdering::groupRepresentatives({}).isEmpty());
  EXPECT_EQ(RouteOrdering::minimumLatency({}), std::numeric_limits<qint64>::max());
}

// A section ranks by the lowest measured latency among its routes; ties and unmeasured sections go
// by country code. Codes are compared without regard to case: "us" at 20 and "US" at 10 form one
// section with minimum 10, ahead of DE at 15.
TEST(RouteOrderingTest, CountryOrder) {
  struct Row {
    const char* name;
    QList<VPNRoute> routes;
    QStringList expected;
  };
  const Row rows[] = {
      {"lowest measured latency first",
       {route({1, "DE", 90}), route({2, "CH", 30}), route({3, "FR", 60})},
       {"country-CH", "country-FR", "country-DE"}},
      {"equal minima by code",
       {route({1, "DE", 40}), route({2, "CH", 40})},
       {"country-CH", "country-DE"}},
      {"one measured route lifts the country",
       {route({1, "US", std::nullopt}), route({2, "US", 80}), route({3, "CA", 81})},
       {"country-US", "country-CA"}},
      {"tested without value ranks with the unmeasured, in code order",
       {route({1, "SE", std::nullopt, true}), route({2, "AT"}), route({3, "NO", 500})},
       {"country-NO", "country-AT", "country-SE"}},
      {"codes that differ in case share a section",
       {route({1, "us", 20}), route({2, "US", 10}), route({3, "de", 15})},
       {"country-US", "country-DE"}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(sectionIDs(RouteOrdering::countrySections(row.routes)), row.expected) << row.name;
  }
}

TEST(RouteOrderingTest, RoutesWithinASection) {
  const VPNRoute testedWithoutValue = route({5, "DE", std::nullopt, true});
  // The fallback score is computed, not fixed here. The two assertions make sure it falls between
  // 1200 and 4500, otherwise the first row below would expect the wrong order.
  const qint64 score = testedWithoutValue.stableScore();
  ASSERT_GT(score, 1200);
  ASSERT_LT(score, 4500);
  struct Row {
    const char* name;
    QList<VPNRoute> routes;
    QList<qint64> expected;
  };
  // In the first row the keys are 1200 for route 8, the score for route 5 and 4500 for route 7,
  // while untested route 9 comes last. Equal latencies go by id, and full ties keep input order.
  const Row rows[] = {
      {"measured, fallback score, slower measured, untested",
       {route({9, "DE"}), route({7, "DE", 4500}), testedWithoutValue, route({8, "DE", 1200})},
       {8, 5, 7, 9}},
      {"equal latency by id", {route({4, "DE", 50}), route({2, "DE", 50})}, {2, 4}},
      {"equal in both keep input order",
       {route({3, "DE", 50, false, true, "first"}), route({3, "DE", 50, false, true, "second"})},
       {3, 3}},
  };
  for (const Row& row : rows) {
    const auto sections = RouteOrdering::countrySections(row.routes);
    ASSERT_EQ(sections.size(), 1) << row.name;
    EXPECT_EQ(ids(sections[0].routes), row.expected) << row.name;
  }
  // Both routes have id 3, so the table cannot show which came first; the group key tells them
  // apart.
  const auto tie = RouteOrdering::countrySections(
      {route({3, "DE", 50, false, true, "first"}), route({3, "DE", 50, false, true, "second"})});
  EXPECT_EQ(tie[0].routes[0].routeGroupKey, QStringLiteral("first"));
}

// Route 2 at 10 ms sorts ahead of route 1 at 90 ms, so its country name becomes the title although
// it came second in the input. Only the section id is upper-cased; the routes keep their codes as
// given.
TEST(RouteOrderingTest, SectionKeepsEachRoutesOwnCodeAndTakesTitleFromFirstSorted) {
  const auto sections = RouteOrdering::countrySections(
      {route({1, "us", 90, false, true, "", QStringLiteral("America")}),
       route({2, "US", 10, false, true, "", QStringLiteral("United States")})});
  ASSERT_EQ(sections.size(), 1);
  EXPECT_EQ(sections[0].id, QStringLiteral("country-US"));
  EXPECT_EQ(sections[0].title, QStringLiteral("United States"));
  EXPECT_EQ(sections[0].routes[0].countryCode, QStringLiteral("US"));
  EXPECT_EQ(sections[0].routes[1].countryCode, QStringLiteral("us"));

  // The built-in route shows the title falling back to the country code.
  const auto builtIn = RouteOrdering::countrySections({VPNRoute::builtInDefault()});
  ASSERT_EQ(builtIn.size(), 1);
  EXPECT_EQ(builtIn[0].title, QStringLiteral("UN"));
  EXPECT_EQ(builtIn[0].id, QStringLiteral("country-UN"));
}

// Having a node outweighs latency: in the first row route 2 wins at 900 ms over placeholders at 1
// and 5 ms. Among equals in that respect the lower display latency decides, then the smaller id.
TEST(RouteOrderingTest, GroupRepresentatives) {
  struct Row {
    const char* name;
    QList<VPNRoute> group;
    qint64 expected;
  };
  const Row rows[] = {
      {"a node beats faster placeholders",
       {route({1, "DE", 5, false, false, "g"}), route({2, "DE", 900, false, true, "g"}),
        route({3, "DE", 1, false, false, "g"})},
       2},
      {"placeholder group by lowest display latency",
       {route({1, "DE", 300, false, false, "g"}), route({2, "DE", 200, false, false, "g"})},
       2},
      {"equal latency by smaller id",
       {route({8, "DE", 50, false, true, "g"}), route({6, "DE", 50, false, true, "g"})},
       6},
      {"fallback score beats untested",
       {route({1, "DE", std::nullopt, false, true, "g"}),
        route({2, "DE", std::nullopt, true, true, "g"})},
       2},
      {"group of one", {route({4, "DE", std::nullopt, false, false, "g"})}, 4},
  };
  for (const Row& row : rows) {
    const QList<VPNRoute> representatives = RouteOrdering::groupRepresentatives(row.group);
    ASSERT_EQ(representatives.size(), 1) << row.name;
    EXPECT_EQ(representatives[0].id, row.expected) << row.name;
  }
  // Group "a" is split around "b" in the input, yet must be treated as one: route 3 at 1 ms beats
  // route 1 at 10 ms.
  const QList<VPNRoute> two = RouteOrdering::groupRepresentatives(
      {route({1, "DE", 10, false, true, "a"}), route({2, "DE", 5, false, true, "b"}),
       route({3, "DE", 1, false, true, "a"})});
  QList<qint64> got = ids(two);
  // Sorted first because the order of the representatives is not part of what is checked.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (QList<qint64>{2, 3}));
}

// The sections are DE (minimum 20), CH (50), then the unmeasured FR and UN by code. Flattened,
// that gives 3 and 1 for DE, then 4, 2 and 5, with the placeholder kept as well.
TEST(RouteOrderingTest, SectionOrderKeepsEveryRouteOnce) {
  const QList<VPNRoute> routes{route({1, "DE", 70}), route({2, "FR"}), route({3, "DE", 20}),
                               route({4, "CH", 50}), route({5, "UN", std::nullopt, false, false})};
  EXPECT_EQ(ids(RouteOrdering::routesInSectionOrder(routes)), (QList<qint64>{3, 1, 4, 2, 5}));
}

// Route 3 was tested without a value, so here it ranks with untested route 2 instead of using its
// score. Since 3 precedes 2 in the input, the stable sort would keep that order on a tie; the
// result 2, 3 shows that the id decides.
TEST(RouteOrderingTest, MeasuredLatencyOrderIgnoresFallbackScores) {
  QList<VPNRoute> routes{route({3, "DE", std::nullopt, true}), route({2, "DE"}),
                         route({1, "DE", 4000}), route({4, "DE", 4000})};
  std::stable_sort(routes.begin(), routes.end(), RouteOrdering::measuredLatencyLess);
  EXPECT_EQ(ids(routes), (QList<qint64>{1, 4, 2, 3}));
}

}  // namespace
}  // namespace corvane
