/*
 * Checks how RouteList turns a backend configuration of nodes and locations into a flat list of
 * VPNRoute values. Small builders fill AppNode and AppLocation with fixed defaults so that a case
 * sets only the fields it is about, and route lists are reduced to short strings that can be
 * compared whole. Some tests go through availableRoutes(), which joins node routes with
 * placeholders for locations that no node route covers; others call nodeRoute() and
 * fallbackDisplayName() directly to pin down single fields. No state is shared between tests, so
 * their order does not matter.
 */
#include <gtest/gtest.h>

#include "routes/RouteList.h"

namespace corvane {
namespace {

// The globe lies outside the 16-bit range, so it is built from one UCS-4 code point; the 1 counts
// code points, while the resulting QString holds two UTF-16 units.
const QString kGlobe = QString::fromUcs4(U"\U0001F310", 1);

// Leaves location, city, country and latency unset, so a fallback test starts with nothing but the
// name to fall back on. Name and host derive from the id: "a" gives "name-a" and "a.example.net".
AppNode node(const QString& id, const QString& tier = QStringLiteral("free")) {
  AppNode n;
  n.id = id;
  n.name = QStringLiteral("name-") + id;
  n.protocolName = QStringLiteral("vless");
  n.host = id + QStringLiteral(".example.net");
  n.port = 443;
  n.tier = tier;
  return n;
}

// Every location is Frankfurt, whatever its key; only the key and the two visibility flags vary.
// The flags are both bool, free before pro, so swapping them compiles silently.
AppLocation location(const QString& key, bool free, bool pro) {
  return {key, QStringLiteral("DE"), QStringLiteral("Germany"), QStringLiteral("Frankfurt"), free,
          pro};
}

// Gives strings such as "free/remote-1" in list order, so one comparison covers tier, tag, order
// and number of routes.
QStringList tags(const QList<VPNRoute>& routes) {
  QStringList result;
  for (const VPNRoute& r : routes) result.append(r.tier + u'/' + r.selectorTag);
  return result;
}

// Three kinds of nothing are kept apart: no response, a response whose location list is unset, and
// one whose list is present but empty.
TEST(RouteListTest, NoConfigurationOrAnEmptyOneGivesNoRoutes) {
  EXPECT_TRUE(RouteList::availableRoutes(std::nullopt).isEmpty());
  EXPECT_TRUE(RouteList::availableRoutes(NodesConfigResponse{true, std::nullopt, {}}).isEmpty());
  EXPECT_TRUE(
      RouteList::availableRoutes(NodesConfigResponse{true, QList<AppLocation>{}, {}}).isEmpty());
}

// A location yields one placeholder per tier it is visible in, unless a node route already carries
// the group key "tier:location". Free entries come before pro entries, and node routes precede the
// placeholders of their tier.
TEST(RouteListTest, PlaceholdersSuppressedOrKept) {
  // Has no explicit group key, so it counts for "free:de-fra" through its tier and location key
  // and suppresses the free placeholder only.
  AppNode freeAtFra = node(QStringLiteral("a"));
  freeAtFra.locationKey = QStringLiteral("de-fra");
  // Sits at de-fra, but its own key "custom" takes precedence over the derived one, so the free
  // placeholder for de-fra remains.
  AppNode explicitGroup = node(QStringLiteral("b"));
  explicitGroup.locationKey = QStringLiteral("de-fra");
  explicitGroup.routeGroupKey = QStringLiteral("custom");
  // Has no location key at all: the explicit "pro:de-fra" alone must be enough to suppress the
  // placeholder.
  AppNode explicitMatching = node(QStringLiteral("c"), QStringLiteral("pro"));
  explicitMatching.routeGroupKey = QStringLiteral("pro:de-fra");
  // Would cover de-fra if it were accepted, but 70000 exceeds the highest port, 65535. Its row
  // also shows that tags count input positions: the node after it is still remote-2, not remote-1.
  AppNode badPort = node(QStringLiteral("d"));
  badPort.port = 70000;
  badPort.locationKey = QStringLiteral("de-fra");

  struct Row {
    const char* name;
    QList<AppNode> nodes;
    QList<AppLocation> locations;
    QStringList expected;
  };
  const Row rows[] = {
      {"free node serves the free tier; pro gets a placeholder",
       {freeAtFra},
       {location(QStringLiteral("de-fra"), true, true)},
       {"free/remote-1", "pro/location-placeholder"}},
      {"visible in neither tier", {}, {location(QStringLiteral("x"), false, false)}, {}},
      {"free first, then pro, in location order",
       {},
       {location(QStringLiteral("x"), true, true), location(QStringLiteral("y"), false, true)},
       {"free/location-placeholder", "pro/location-placeholder", "pro/location-placeholder"}},
      {"an explicit group key that differs does not suppress",
       {explicitGroup},
       {location(QStringLiteral("de-fra"), true, false)},
       {"free/remote-1", "free/location-placeholder"}},
      {"an explicit group key equal to tier:location suppresses",
       {explicitMatching},
       {location(QStringLiteral("de-fra"), false, true)},
       {"pro/remote-1"}},
      {"a node with an impossible port is no route and serves nothing",
       {badPort, node(QStringLiteral("e"))},
       {location(QStringLiteral("de-fra"), true, false)},
       {"free/remote-2", "free/location-placeholder"}},
  };
  for (const Row& row : rows) {
    const auto routes =
        RouteList::availableRoutes(NodesConfigResponse{true, row.locations, row.nodes});
    EXPECT_EQ(tags(routes), row.expected) << row.name;
  }
}

// A placeholder has no endpoint: empty host, port 0 and no node ID. Its latency text reads
// "Timeout" even though it was never tested, so callers cannot tell the two states apart by the
// text.
TEST(RouteListTest, PlaceholderFields) {
  const auto routes = RouteList::availableRoutes(NodesConfigResponse{
      true, QList<AppLocation>{location(QStringLiteral("de-fra"), false, true)}, {}});
  // Must stop the test on failure, since the next line indexes the list.
  ASSERT_EQ(routes.size(), 1);
  const VPNRoute& p = routes[0];
  EXPECT_EQ(p.id, placeholderRouteID(QStringLiteral("pro"), QStringLiteral("de-fra")));
  EXPECT_EQ(p.displayName, QStringLiteral("Frankfurt"));
  EXPECT_EQ(p.city, QStringLiteral("Frankfurt"));
  EXPECT_EQ(p.countryName, QStringLiteral("Germany"));
  EXPECT_EQ(p.flag, flagEmoji(QStringLiteral("DE")));
  EXPECT_EQ(p.protocolName, QStringLiteral("Remote"));
  EXPECT_TRUE(p.host.isEmpty());
  EXPECT_EQ(p.port, 0);
  EXPECT_FALSE(p.nodeID);
  EXPECT_FALSE(p.didTestLatency);
  EXPECT_EQ(p.routeGroupKey, QStringLiteral("pro:de-fra"));
  EXPECT_EQ(p.latencyText(), QStringLiteral("Timeout"));
}

// Each row changes one bare node and lists the resulting name, country and flag. Location name and
// city win as soon as they are set, even to an empty string, whereas an empty backend name is
// passed over for the region. A country name falls back to the code and then to "Unknown"; the
// code is kept as sent, so "de" stays lower case although its flag is that of "DE".
TEST(RouteListTest, NodeRouteFieldsAndFallbacks) {
  struct Row {
    const char* name;
    std::function<void(AppNode&)> change;
    QString displayName;
    QString countryCode;
    std::optional<QString> countryName;
    QString flag;
  };
  const Row rows[] = {
      {"location name first",
       [](AppNode& n) {
         n.locationName = QStringLiteral("Frankfurt 2");
         n.city = QStringLiteral("Frankfurt");
         n.countryCode = QStringLiteral("de");
       },
       QStringLiteral("Frankfurt 2"), QStringLiteral("de"), QStringLiteral("de"),
       flagEmoji(QStringLiteral("DE"))},
      {"empty location name still counts",
       [](AppNode& n) {
         // Assigning QString() makes the field present but empty, which is different from leaving
         // it unset: the city below must not be used.
         n.locationName = QString();
         n.city = QStringLiteral("Paris");
       },
       QString(), QStringLiteral("UN"), QStringLiteral("Unknown"), kGlobe},
      {"city next", [](AppNode& n) { n.city = QStringLiteral("Paris"); }, QStringLiteral("Paris"),
       QStringLiteral("UN"), QStringLiteral("Unknown"), kGlobe},
      {"display name from the backend",
       [](AppNode& n) {
         n.displayNameFromAPI = QStringLiteral("Fast one");
         n.displayRegion = QStringLiteral("Region");
       },
       QStringLiteral("Fast one"), QStringLiteral("UN"), QStringLiteral("Unknown"), kGlobe},
      {"empty backend name falls to the region",
       [](AppNode& n) {
         n.displayNameFromAPI = QString();
         n.displayRegion = QStringLiteral("Region");
       },
       QStringLiteral("Region"), QStringLiteral("UN"), QStringLiteral("Unknown"), kGlobe},
      {"empty city still counts",
       [](AppNode& n) {
         n.countryCode = QStringLiteral("fr");
         n.city = QString();
       },
       QString(), QStringLiteral("fr"), QStringLiteral("fr"), flagEmoji(QStringLiteral("FR"))},
      {"country name without code", [](AppNode& n) { n.countryName = QStringLiteral("Narnia"); },
       QStringLiteral("name-n1"), QStringLiteral("UN"), QStringLiteral("Narnia"), kGlobe},
      {"three-letter code gets the globe",
       [](AppNode& n) { n.countryCode = QStringLiteral("DEU"); }, QStringLiteral("name-n1"),
       QStringLiteral("DEU"), QStringLiteral("DEU"), kGlobe},
  };
  for (const Row& row : rows) {
    AppNode n = node(QStringLiteral("n1"));
    row.change(n);
    const auto route = RouteList::nodeRoute(n, 0);
    ASSERT_TRUE(route) << row.name;
    EXPECT_EQ(route->displayName, row.displayName) << row.name;
    EXPECT_EQ(route->countryCode, row.countryCode) << row.name;
    EXPECT_EQ(route->countryName, row.countryName) << row.name;
    EXPECT_EQ(route->flag, row.flag) << row.name;
  }

  // Called directly, the fallback skips an empty region and an empty city and ends at the node's
  // name, unlike the empty city in the table above.
  AppNode cityFallback = node(QStringLiteral("n2"));
  cityFallback.countryCode = QStringLiteral("fr");
  cityFallback.displayRegion = QString();
  cityFallback.city = QString();
  EXPECT_EQ(RouteList::fallbackDisplayName(cityFallback), QStringLiteral("name-n2"));
  // With a city present the name is composed from the upper-cased code and the city: "fr" and
  // "Lyon" give "FR - Lyon".
  cityFallback.city = QStringLiteral("Lyon");
  EXPECT_EQ(RouteList::fallbackDisplayName(cityFallback), QStringLiteral("FR - Lyon"));
}

// The position passed in counts from zero, while tag and id count from one: position 2 gives
// remote-3 and an id derived from 3.
TEST(RouteListTest, NodeRouteIdentityAndMeasurement) {
  AppNode n = node(QStringLiteral("de-fra-01"));
  n.protocolName = QStringLiteral("HY2");
  // Zero is a real measurement and must not be mistaken for a missing one; only an unset value
  // leaves the route untested, as checked further down.
  n.latencyMS = 0;
  const auto third = RouteList::nodeRoute(n, 2);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->id, stableRouteID(QStringLiteral("de-fra-01"), 3));
  EXPECT_EQ(third->selectorTag, QStringLiteral("remote-3"));
  EXPECT_EQ(third->protocolName, QStringLiteral("Hysteria2"));
  EXPECT_TRUE(third->usesQUIC());
  EXPECT_EQ(third->nodeID, QStringLiteral("de-fra-01"));
  EXPECT_TRUE(third->didTestLatency);
  EXPECT_EQ(third->latencyText(), QStringLiteral("0 ms"));

  n.latencyMS.reset();
  n.protocolName = QString();
  const auto untested = RouteList::nodeRoute(n, 0);
  EXPECT_FALSE(untested->didTestLatency);
  EXPECT_EQ(untested->protocolName, QStringLiteral("Unknown"));

  // The first values outside the port range on either side. They are 64-bit on purpose: cut to 16
  // bits, 65536 would become 0 and no longer look out of range.
  for (const qint64 port : {-1LL, 65536LL}) {
    n.port = port;
    EXPECT_FALSE(RouteList::nodeRoute(n, 0)) << port;
  }
  n.port = 65535;
  EXPECT_EQ(RouteList::nodeRoute(n, 0)->port, 65535);
}

}  // namespace
}  // namespace corvane
