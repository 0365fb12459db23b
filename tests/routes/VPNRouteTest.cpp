/*
 * Pins the behaviour of VPNRoute and its helper functions: hashing, flags, protocol names,
 * grouping, latency text and the JSON form. The route tests start from a fresh nodeRoute(), change
 * just the fields under test and compare the result with a table row, so one row cannot influence
 * the next. Hashes and scores are compared with exact numbers, so a change to the algorithm shows
 * up as a failure. The JSON tests pass lists through encodeRoutes and decodeRoutes, where a single
 * bad route makes the whole list fail.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "routes/VPNRoute.h"

namespace corvane {
namespace {

QString fromCodePoints(std::initializer_list<char32_t> points) {
  const QList<char32_t> list(points);
  // The size is passed because the list has no terminating zero. Code points above U+FFFF become
  // surrogate pairs, so {0x1F600} gives a QString of size 2.
  return QString::fromUcs4(list.constData(), list.size());
}

const QString kGlobe = fromCodePoints({0x1F310});

// A route with a node and no latency, location key or group key. The expected strings below depend
// on these values: "free", "DE" and "Frankfurt" appear in group keys, and id, host, port and
// selector tag feed the score, so a change here has to be carried into those tests.
VPNRoute nodeRoute() {
  VPNRoute route;
  route.id = 42;
  route.displayName = QStringLiteral("Frankfurt");
  route.city = QStringLiteral("Frankfurt");
  route.countryCode = QStringLiteral("DE");
  route.countryName = QStringLiteral("Germany");
  route.flag = flagEmoji(QStringLiteral("DE"));
  route.protocolName = QStringLiteral("VLESS");
  route.selectorTag = QStringLiteral("remote-1");
  route.host = QStringLiteral("de1.example.net");
  route.port = 443;
  route.nodeID = QStringLiteral("de-fra-01");
  route.tier = QStringLiteral("free");
  return route;
}

// stableRouteID starts at 5381 and computes hash * 33 + code point: "a" gives 5381 * 33 + 97 =
// 177670, and U+1F600 gives 177573 + 128512 = 306085. Empty text therefore returns the start value
// 5381, not the fallback 7. stableStringHash starts at 0, multiplies by 31 and keeps the low 31
// bits: "node-1" adds up to 3254795046, and taking off 2^31 leaves 1107311398.
TEST(VPNRouteTest, HashesWalkCodePointsAndWrap) {
  struct Row {
    const char* name;
    QString text;
    qint64 routeID;     // stableRouteID with fallback 7
    qint64 stringHash;  // stableStringHash
  };
  const Row rows[] = {
      {"empty", QString(), 5381, 0},
      {"one letter", QStringLiteral("a"), 177670, 97},
      {"node id", QStringLiteral("node-1"), 6953829376873, 1107311398},
      // One code point, not two UTF-16 units: UTF-16 hashing gives 7743522 here.
      {"non-BMP", fromCodePoints({0x1F600}), 306085, 128512},
      // Wraps past 2^63 to a negative value; the id is its magnitude.
      {"wrapping", QStringLiteral("a-very-long-node-identifier-0123456789"), 4900959091976682125,
       1129673572},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(stableRouteID(row.text, 7), row.routeID) << row.name;
    EXPECT_EQ(stableStringHash(row.text), row.stringHash) << row.name;
  }
  // 97 * 31 + 98 = 3105, then 3105 * 31 + 99 = 96354; this stays below 2^31, so no bits are
  // dropped.
  EXPECT_EQ(stableStringHash(QStringLiteral("abc")), 96354);
  EXPECT_EQ(placeholderRouteID(QStringLiteral("pro"), QStringLiteral("de-fra")),
            6782405388469151132);
  EXPECT_EQ(placeholderRouteID(QStringLiteral("free"), fromCodePoints({0x1F600})),
            4516558911615209058);
}

// A two-character code is upper-cased and each character is moved up by 0x1F1A5, which takes 'A'
// to the first regional indicator: 'U' is 0x55 and becomes 0x1F1FA. Any other length gives the
// globe, as does UN in either case. Length counts whole characters as a reader sees them, which is
// why CR LF counts as one.
TEST(VPNRouteTest, FlagsFromCountryCodes) {
  struct Row {
    const char* name;
    QString code;
    QString flag;
  };
  // In the last row 0x10FFF0 + 0x1F1A5 = 0x12F195, which is above the Unicode limit 0x10FFFF, so
  // the expected flag is an empty string and not the globe.
  const Row rows[] = {
      {"lower case", QStringLiteral("us"), fromCodePoints({0x1F1FA, 0x1F1F8})},
      {"upper case", QStringLiteral("DE"), fromCodePoints({0x1F1E9, 0x1F1EA})},
      {"UN", QStringLiteral("UN"), kGlobe},
      {"un in lower case", QStringLiteral("un"), kGlobe},
      {"empty", QString(), kGlobe},
      {"one letter", QStringLiteral("U"), kGlobe},
      {"three letters", QStringLiteral("USA"), kGlobe},
      {"CR LF is one character", QStringLiteral("\r\n"), kGlobe},
      // Two characters that are not letters still shift; the result is no flag but no crash.
      {"digit and letter", QStringLiteral("1a"), fromCodePoints({0x1F1D6, 0x1F1E6})},
      // Two characters of four UTF-16 units: counted as two, shifted beyond the last code point.
      {"non-BMP pair", fromCodePoints({0x10FFF0, 0x10FFF1}), QString()},
  };
  for (const Row& row : rows) EXPECT_EQ(flagEmoji(row.code), row.flag) << row.name;
}

// Both functions ignore case and accept "hy2" as another name for Hysteria2. Of these inputs, just
// the Hysteria2 and TUIC names count as QUIC. "WireGuard" comes back as it went in, and an empty
// name is shown as "Unknown".
TEST(VPNRouteTest, ProtocolNamesAndQUIC) {
  struct Row {
    QString input;
    QString display;
    bool quic;
  };
  const Row rows[] = {
      {QStringLiteral("shadowsocks"), QStringLiteral("Shadowsocks"), false},
      {QStringLiteral("VMESS"), QStringLiteral("VMess"), false},
      {QStringLiteral("trojan"), QStringLiteral("Trojan"), false},
      {QStringLiteral("vless"), QStringLiteral("VLESS"), false},
      {QStringLiteral("HY2"), QStringLiteral("Hysteria2"), true},
      {QStringLiteral("hysteria2"), QStringLiteral("Hysteria2"), true},
      {QStringLiteral("Tuic"), QStringLiteral("TUIC"), true},
      {QStringLiteral("WireGuard"), QStringLiteral("WireGuard"), false},
      {QString(), QStringLiteral("Unknown"), false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(protocolDisplayName(row.input), row.display) << row.input.toStdString();
    VPNRoute route = nodeRoute();
    // The route's protocol name is what the probes look at, display form or raw.
    route.protocolName = row.input;
    EXPECT_EQ(route.usesQUIC(), row.quic) << row.input.toStdString();
  }
}

TEST(VPNRouteTest, EffectiveGroupKey) {
  struct Row {
    const char* name;
    std::optional<QString> routeGroupKey;
    std::optional<QString> locationKey;
    QString expected;
  };
  // The rows follow the order of precedence: the explicit group key, then tier and location key,
  // then tier, country and city. Presence decides, not content, so an explicit key that is set but
  // empty still wins and gives an empty result.
  const Row rows[] = {
      {"explicit key wins", QStringLiteral("group-7"), QStringLiteral("de-fra"),
       QStringLiteral("group-7")},
      {"location key", std::nullopt, QStringLiteral("de-fra"), QStringLiteral("free:de-fra")},
      {"country and city", std::nullopt, std::nullopt, QStringLiteral("free:DE:Frankfurt")},
      {"empty explicit key counts", QString(), QStringLiteral("de-fra"), QString()},
  };
  for (const Row& row : rows) {
    VPNRoute route = nodeRoute();
    route.routeGroupKey = row.routeGroupKey;
    route.locationKey = row.locationKey;
    EXPECT_EQ(route.effectiveGroupKey(), row.expected) << row.name;
  }
}

TEST(VPNRouteTest, LatencyText) {
  VPNRoute testedWithoutValue = nodeRoute();
  testedWithoutValue.didTestLatency = true;
  // A tested route without a measured value shows its stable score as if it were a latency. The
  // score does not depend on didTestLatency, so this text also fits the row's own route.
  const QString score = QString::number(testedWithoutValue.stableScore()) + QStringLiteral(" ms");

  struct Row {
    const char* name;
    bool hasNode;
    std::optional<qint64> latency;
    bool tested;
    QString expected;
  };
  // A missing node is decided first and hides even a measured 55. Next comes the measured value,
  // where 0 is a valid result and the tested flag is not needed; the flag matters only when there
  // is no value.
  const Row rows[] = {
      {"measured", true, 87, true, QStringLiteral("87 ms")},
      {"zero", true, 0, true, QStringLiteral("0 ms")},
      {"value without the tested flag", true, 120, false, QStringLiteral("120 ms")},
      {"tested without value", true, std::nullopt, true, score},
      {"untested", true, std::nullopt, false, QStringLiteral("Not tested")},
      {"no node, even after a test", false, 55, true, QStringLiteral("Timeout")},
  };
  for (const Row& row : rows) {
    VPNRoute route = nodeRoute();
    if (!row.hasNode) route.nodeID.reset();
    route.latencyMs = row.latency;
    route.didTestLatency = row.tested;
    EXPECT_EQ(route.latencyText(), row.expected) << row.name;
  }
}

TEST(VPNRouteTest, StableScoreDependsOnlyOnOwnFieldsAndStaysInRange) {
  VPNRoute route = nodeRoute();
  const QString text = QStringLiteral("42|de1.example.net|443|remote-1");
  // The remainder of 2501 is 0 to 2500, so adding 1500 gives a score from 1500 to 4000, both ends
  // included.
  EXPECT_EQ(route.stableScore(), stableStringHash(text) % 2501 + 1500);
  for (qint64 id = 1; id < 300; ++id) {
    // Multiplying by 7919 spreads the ids up to 299 * 7919 = 2367781, so the hashed text varies in
    // length as well as in digits.
    route.id = id * 7919;
    EXPECT_GE(route.stableScore(), 1500);
    EXPECT_LE(route.stableScore(), 4000);
  }
  // A measured latency must not feed back into the score, or the score would change after a test.
  VPNRoute measured = nodeRoute();
  measured.latencyMs = 10;
  EXPECT_EQ(measured.stableScore(), nodeRoute().stableScore());
}

TEST(VPNRouteTest, JsonRoundTripKeepsEveryFieldAndLeavesOutAbsentOptionals) {
  VPNRoute full = nodeRoute();
  // This is the largest qint64. A double holds whole numbers exactly only up to 2^53, so a detour
  // through one would round this id to 2^63.
  full.id = 9223372036854775807;  // survives only if never read as a double
  full.latencyMs = 123;
  full.didTestLatency = true;
  full.locationKey = QStringLiteral("de-fra");
  full.locationName = QStringLiteral("Frankfurt");
  full.routeGroupKey = QStringLiteral("free:de-fra");
  // The built-in route is encoded next to the full one so that absent optionals are also checked
  // on the way back.
  const QByteArray encoded = encodeRoutes({full, VPNRoute::builtInDefault()});
  const QList<VPNRoute> decoded = decodeRoutes(encoded);
  ASSERT_EQ(decoded.size(), 2);
  EXPECT_EQ(decoded[0], full);
  EXPECT_EQ(decoded[1], VPNRoute::builtInDefault());

  const QJsonObject builtIn = VPNRoute::builtInDefault().toJson();
  for (const char* key :
       {"countryName", "nodeID", "latencyMs", "locationKey", "locationName", "routeGroupKey"}) {
    EXPECT_FALSE(builtIn.contains(QLatin1String(key))) << key;
  }
  // Of the 17 route fields these tests touch, the six optionals above are left out, which leaves
  // 11 keys. A new required field changes this count.
  EXPECT_EQ(builtIn.size(), 11);
  // Looking at the raw bytes shows that the digits are written in full, without an exponent, and
  // that the output is compact, with no space after the colon.
  EXPECT_TRUE(encoded.contains("\"id\":9223372036854775807"));
}

TEST(VPNRouteTest, DecodingFailsAsAWholeOnAnyBadField) {
  const QJsonObject good = nodeRoute().toJson();
  struct Row {
    const char* name;
    const char* key;
    QJsonValue value;  // undefined removes the key
    bool decodes;
  };
  // Required fields must be present and of the right type, with no conversion from text or
  // numbers. Optional fields may be null or missing, but a value of the wrong type still fails, as
  // with latencyMs. The port 70000 is a whole number but lies above 65535.
  const Row rows[] = {
      {"missing didTestLatency", "didTestLatency", QJsonValue(QJsonValue::Undefined), false},
      {"null required field", "host", QJsonValue(QJsonValue::Null), false},
      {"id as text", "id", QStringLiteral("42"), false},
      {"fractional id", "id", 4.5, false},
      {"port out of range", "port", 70000, false},
      {"latency as text", "latencyMs", QStringLiteral("12"), false},
      {"didTestLatency as number", "didTestLatency", 1, false},
      {"null optional", "nodeID", QJsonValue(QJsonValue::Null), true},
      {"missing optional", "countryName", QJsonValue(QJsonValue::Undefined), true},
      {"unknown key", "extra", QStringLiteral("ignored"), true},
  };
  for (const Row& row : rows) {
    // Each row changes its own copy, so just one field differs from a route that decodes.
    QJsonObject changed = good;
    if (row.value.isUndefined()) {
      changed.remove(QLatin1String(row.key));
    } else {
      changed.insert(QLatin1String(row.key), row.value);
    }
    // A list holding one bad route fails entirely.
    QJsonArray array{nodeRoute().toJson(), changed};
    const QByteArray data = QJsonDocument(array).toJson();
    if (row.decodes) {
      EXPECT_NO_THROW(decodeRoutes(data)) << row.name;
    } else {
      EXPECT_THROW(decodeRoutes(data), RouteDecodeError) << row.name;
    }
  }
  // Valid JSON is not enough: the top level has to be an array, and unparsable text is reported
  // with the same error type.
  EXPECT_THROW(decodeRoutes("{}"), RouteDecodeError);
  EXPECT_THROW(decodeRoutes("not json"), RouteDecodeError);
}

}  // namespace
}  // namespace corvane
