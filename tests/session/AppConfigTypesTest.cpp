/*
 * Decodes sample JSON answers for nodes, locations and plans into their types and checks how these
 * encode, compare and hash. Cases bend a valid sample by replacing text in it, wrap the result in
 * a complete answer through nodesAnswer or plansAnswer, and pass it to fromJson. A case that has
 * to fail names the path StrictJsonError must report, so both the refusal and its place are
 * checked. The tests share nothing but constants, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringList>

#include "session/AppConfigTypes.h"
#include "support/StrictJsonError.h"

namespace corvane {
namespace {

QStringList keysOf(const QJsonObject& object) {
  // Sorting makes the comparison with a literal list independent of the order in which the object
  // hands out its keys.
  QStringList keys = object.keys();
  keys.sort();
  return keys;
}

// The cases below edit this text, so its form matters: 443 occurs once and the closing brace is
// the only one. A second brace would make withNodeKey insert its key twice.
const QByteArray kRequiredOnlyNode =
    R"({"id":"n1","name":"Tokyo 1","protocol":"vless","host":"jp1.example.net","port":443,"tier":"free"})";

// Carries 18 keys, the six of the node above plus twelve optional ones. The IPv6 host and the
// colon in route_group_key are plain text to the decoder.
const QByteArray kFullNode = R"({"id":"8067443144401436654","name":"Osaka 2","protocol":"hysteria2",
  "host":"2001:db8::1","port":8443,"tier":"pro","remaining_gb":12.5,"health_status":"ok",
  "latency_ms":35,"country_code":"JP","country_name":"Japan","city":"Osaka",
  "display_region":"Kansai","display_name":"Osaka Fast","checked_at":"2025-03-01T10:00:00.123Z",
  "location_key":"jp-osaka","location_name":"Osaka","route_group_key":"pro:jp-osaka"})";

// The two flags differ, so swapping them while decoding would show. The word true occurs once,
// which lets a case replace it and change free_visible alone.
const QByteArray kLocation = R"({"location_key":"jp-osaka","country_code":"JP",
  "country_name":"Japan","location_name":"Osaka","free_visible":true,"pro_visible":false})";

// Empty locations leave the key out, while the text null writes an explicit null. So
// nodesAnswer("[]", "null") gives {"ok":true,"locations":null,"nodes":[]}, and the two forms can
// be tested apart.
QByteArray nodesAnswer(const QByteArray& nodes, const QByteArray& locations = "") {
  QByteArray body = R"({"ok":true,)";
  if (!locations.isEmpty()) body += R"("locations":)" + locations + ",";
  return body + R"("nodes":)" + nodes + "}";
}

// The value goes in as raw JSON, so a text needs its own quotes: 12.5 becomes a number and
// "\"12\"" a string. The copy is needed because replace changes the array it is called on.
QByteArray withNodeKey(const char* key, const char* value) {
  return QByteArray(kRequiredOnlyNode).replace("}", QByteArray(",\"") + key + "\":" + value + "}");
}

const QByteArray kPlan = R"({"code":"pro_month","name":"Pro monthly","tier":"pro","price_cents":999,
  "currency":"USD","duration_days":30,"traffic_limit_mb":500000,"device_limit":5,"concurrent_limit":2})";
// Has neither duration_days nor traffic_limit_mb, the two optional keys that the encoding test
// expects to stay out.
const QByteArray kFreePlan = R"({"code":"free","name":"Free","tier":"free","price_cents":0,
  "currency":"USD","device_limit":1,"concurrent_limit":1})";

// Both parameters are raw JSON. Passing other features bends that section alone, while the quota
// and the version are changed by a replace on the returned text.
QByteArray plansAnswer(
    const QByteArray& plans,
    const QByteArray& features = R"({"auth_enabled":true,"iap_enabled":false})") {
  return R"({"ok":true,"version":"2025.1","free":{"quota_mb":1024},"plans":)" + plans +
         R"(,"features":)" + features + "}";
}

TEST(AppConfigTypesTest, NodesAnswerEdgeCases) {
  struct Case {
    const char* name;
    QByteArray body;
    const char* errorPath;  // nullptr: decodes
  };
  // Three good nodes and a trailing comma. The broken node appended to them gets index 3, which
  // shows that the reported index counts from zero.
  const QByteArray four = kRequiredOnlyNode + "," + kFullNode + "," + kRequiredOnlyNode + ",";
  // Numbers are judged by value and not by spelling: 443.0 is whole and decodes, 12.5 for
  // latency_ms does not. Decoding sets no port range, so 70000 and -1 pass, but
  // 9223372036854775808 is one more than a signed 64-bit integer holds and is refused. Null counts
  // as absent for the optional city and locations, yet is an error for the required nodes.
  const Case cases[] = {
      {"no locations", nodesAnswer("[" + kRequiredOnlyNode + "]"), nullptr},
      {"locations null", nodesAnswer("[]", "null"), nullptr},
      {"no nodes", R"({"ok":true,"locations":[]})", "nodes"},
      {"nodes null", R"({"ok":true,"nodes":null})", "nodes"},
      {"nodes not an array", R"({"ok":true,"nodes":{}})", "nodes"},
      {"fourth node without host",
       nodesAnswer("[" + four +
                   QByteArray(kRequiredOnlyNode).replace(R"("host":"jp1.example.net",)", "") + "]"),
       "nodes[3].host"},
      {"port as text",
       nodesAnswer("[" + QByteArray(kRequiredOnlyNode).replace("443", "\"443\"") + "]"),
       "nodes[0].port"},
      {"port 443.0", nodesAnswer("[" + QByteArray(kRequiredOnlyNode).replace("443", "443.0") + "]"),
       nullptr},
      {"port out of 16 bits",
       nodesAnswer("[" + QByteArray(kRequiredOnlyNode).replace("443", "70000") + "]"), nullptr},
      {"port negative", nodesAnswer("[" + QByteArray(kRequiredOnlyNode).replace("443", "-1") + "]"),
       nullptr},
      {"port 2^63",
       nodesAnswer("[" + QByteArray(kRequiredOnlyNode).replace("443", "9223372036854775808") + "]"),
       "nodes[0].port"},
      {"latency with fraction", nodesAnswer("[" + withNodeKey("latency_ms", "12.5") + "]"),
       "nodes[0].latency_ms"},
      {"remaining as text", nodesAnswer("[" + withNodeKey("remaining_gb", "\"12\"") + "]"),
       "nodes[0].remaining_gb"},
      {"city null", nodesAnswer("[" + withNodeKey("city", "null") + "]"), nullptr},
      {"display_name as number", nodesAnswer("[" + withNodeKey("display_name", "5") + "]"),
       "nodes[0].display_name"},
      {"location without pro_visible",
       nodesAnswer("[]", "[" + QByteArray(kLocation).replace(R"(,"pro_visible":false)", "") + "]"),
       "locations[0].pro_visible"},
      {"location visibility as 1",
       nodesAnswer("[]", "[" + kLocation + "," + QByteArray(kLocation).replace("true", "1") + "]"),
       "locations[1].free_visible"},
      {"ok missing", R"({"nodes":[]})", "ok"},
  };
  for (const Case& row : cases) {
    try {
      NodesConfigResponse::fromJson(row.body);
      // Reached only when nothing was thrown, so a row that names a path fails here instead of
      // passing unnoticed.
      EXPECT_EQ(row.errorPath, nullptr) << row.name << " decoded";
    } catch (const StrictJsonError& error) {
      ASSERT_NE(row.errorPath, nullptr) << row.name << ": " << error.what();
      EXPECT_EQ(error.path(), QString::fromUtf8(row.errorPath)) << row.name << ": " << error.what();
    }
  }
}

TEST(AppConfigTypesTest, RequiredOnlyNodeHasEveryOptionalEmptyAndEncodesSixKeys) {
  const AppNode node = AppNode::fromJson(kRequiredOnlyNode);
  // Members left out of this initializer keep their defaults, so the comparison also covers the
  // optionals that the JSON does not mention.
  EXPECT_EQ(node, (AppNode{.id = "n1",
                           .name = "Tokyo 1",
                           .protocolName = "vless",
                           .host = "jp1.example.net",
                           .port = 443,
                           .tier = "free"}));
  EXPECT_EQ(keysOf(node.toJsonObject()),
            QStringList({"host", "id", "name", "port", "protocol", "tier"}));
}

TEST(AppConfigTypesTest, NodeKeysThatBreakThePattern) {
  const AppNode full = AppNode::fromJson(kFullNode);
  EXPECT_EQ(full.protocolName, QStringLiteral("hysteria2"));
  EXPECT_EQ(full.displayNameFromAPI, QStringLiteral("Osaka Fast"));
  // The identifier has 19 digits, more than a double can hold exactly. It has to stay text from
  // end to end.
  EXPECT_EQ(full.id, QStringLiteral("8067443144401436654"));
  EXPECT_EQ(full.remainingGB, 12.5);
  EXPECT_EQ(full.routeGroupKey, QStringLiteral("pro:jp-osaka"));
  // Six required and twelve optional keys: a field forgotten in the encoder would lower the count.
  EXPECT_EQ(keysOf(full.toJsonObject()).size(), 18);
  EXPECT_TRUE(full.toJsonObject().contains("display_name"));
  EXPECT_TRUE(full.toJsonObject().contains("protocol"));

  // The field names are not keys: beside the real keys they change nothing.
  const AppNode named =
      AppNode::fromJson(withNodeKey("displayNameFromAPI", "\"Shadow\"")
                            .replace("}", R"(,"protocolName":"wireguard","display_name":"Real"})"));
  // A decoder that went by the field names would yield Shadow and wireguard here.
  EXPECT_EQ(named.displayNameFromAPI, QStringLiteral("Real"));
  EXPECT_EQ(named.protocolName, QStringLiteral("vless"));
}

TEST(AppConfigTypesTest, ProtocolNameKeyDoesNotStandInForProtocol) {
  // Renaming the key takes the required protocol away, and the similar name must not fill the gap.
  EXPECT_THROW(
      AppNode::fromJson(QByteArray(kRequiredOnlyNode).replace("\"protocol\"", "\"protocolName\"")),
      StrictJsonError);
  const AppNode node = AppNode::fromJson(withNodeKey("displayNameFromAPI", "\"Shadow\""));
  EXPECT_FALSE(node.displayNameFromAPI);
}

TEST(AppConfigTypesTest, WholeRemainingGigabytesDecodeAsFloating) {
  // The sample writes 12 without a fraction, so the decoder must take a whole JSON number for a
  // floating field. The reverse, a fraction for a whole field, is refused in the tables.
  const AppNode node = AppNode::fromJson(withNodeKey("remaining_gb", "12"));
  ASSERT_TRUE(node.remainingGB);
  EXPECT_DOUBLE_EQ(*node.remainingGB, 12.0);
}

TEST(AppConfigTypesTest, PlansCatalogueEdgeCases) {
  struct Case {
    const char* name;
    QByteArray body;
    const char* errorPath;
  };
  // Paths join the section and the key with a dot, and array elements add their index. The second
  // plan's price therefore fails as plans[1].price_cents and the quota as free.quota_mb.
  const Case cases[] = {
      {"two plans", plansAnswer("[" + kFreePlan + "," + kPlan + "]"), nullptr},
      {"second price as text",
       plansAnswer("[" + kFreePlan + "," + QByteArray(kPlan).replace("999", "\"999\"") + "]"),
       "plans[1].price_cents"},
      {"price with fraction", plansAnswer("[" + QByteArray(kPlan).replace("999", "9.99") + "]"),
       "plans[0].price_cents"},
      {"features without iap_enabled", plansAnswer("[]", R"({"auth_enabled":true})"),
       "features.iap_enabled"},
      {"features flag as 0", plansAnswer("[]", R"({"auth_enabled":0,"iap_enabled":false})"),
       "features.auth_enabled"},
      {"no free section",
       R"({"ok":true,"version":"1","plans":[],"features":{"auth_enabled":true,"iap_enabled":true}})",
       "free"},
      {"free quota with fraction",
       plansAnswer("[]").replace(R"("quota_mb":1024)", R"("quota_mb":1024.5)"), "free.quota_mb"},
      {"version as number", plansAnswer("[]").replace(R"("2025.1")", "2025.1"), "version"},
      {"duration null", plansAnswer("[" + QByteArray(kPlan).replace("30", "null") + "]"), nullptr},
  };
  for (const Case& row : cases) {
    try {
      PlansConfigResponse::fromJson(row.body);
      EXPECT_EQ(row.errorPath, nullptr) << row.name << " decoded";
    } catch (const StrictJsonError& error) {
      ASSERT_NE(row.errorPath, nullptr) << row.name << ": " << error.what();
      EXPECT_EQ(error.path(), QString::fromUtf8(row.errorPath)) << row.name << ": " << error.what();
    }
  }
}

TEST(AppConfigTypesTest, PlanWithoutDurationOrLimitLeavesThoseKeysOut) {
  const AppPlan free = AppPlan::fromJson(kFreePlan);
  EXPECT_FALSE(free.durationDays);
  EXPECT_FALSE(free.trafficLimitMB);
  // An empty optional is left out of the encoded object rather than written as null.
  const QJsonObject encoded = free.toJsonObject();
  EXPECT_FALSE(encoded.contains("duration_days"));
  EXPECT_FALSE(encoded.contains("traffic_limit_mb"));
  EXPECT_EQ(AppPlan::fromJson(free.toJson()), free);
  EXPECT_EQ(free.id(), QStringLiteral("free"));
}

TEST(AppConfigTypesTest, PlansAndLocationsCompareAndHashOverEveryField) {
  const AppPlan plan = AppPlan::fromJson(kPlan);
  AppPlan otherCurrency = plan;
  otherCurrency.currency = "EUR";
  EXPECT_NE(plan, otherCurrency);
  AppPlan noDuration = plan;
  noDuration.durationDays.reset();
  EXPECT_NE(plan, noDuration);
  EXPECT_EQ(qHash(plan), qHash(AppPlan::fromJson(kPlan)));
  // The third plan equals the first and is dropped, so two remain. That works only while equal
  // plans also hash equally, as the line before demands.
  EXPECT_EQ((QSet<AppPlan>{plan, otherCurrency, AppPlan::fromJson(kPlan)}.size()), 2);

  const AppLocation location = AppLocation::fromJson(kLocation);
  AppLocation proVisible = location;
  proVisible.proVisible = true;
  EXPECT_NE(location, proVisible);
  EXPECT_EQ(qHash(location), qHash(AppLocation::fromJson(kLocation)));
  EXPECT_EQ((QSet<AppLocation>{location, proVisible, location}.size()), 2);
}

TEST(AppConfigTypesTest, AnswersSurviveEncodeAndDecode) {
  const auto nodes = NodesConfigResponse::fromJson(
      nodesAnswer("[" + kFullNode + "," + kRequiredOnlyNode + "]", "[" + kLocation + "]"));
  // Sizes and presence are checked first, because a decoder that lost the data would still pass
  // the round trip with two equally empty values.
  ASSERT_EQ(nodes.nodes.size(), 2);
  ASSERT_TRUE(nodes.locations);
  EXPECT_EQ(NodesConfigResponse::fromJson(nodes.toJson()), nodes);

  const auto noLocations = NodesConfigResponse::fromJson(nodesAnswer("[]", "null"));
  EXPECT_FALSE(noLocations.locations);
  // A null that came in is not written back: absent and null both end as an empty optional.
  EXPECT_FALSE(noLocations.toJson().contains("locations"));
  EXPECT_EQ(NodesConfigResponse::fromJson(noLocations.toJson()), noLocations);

  const auto plans =
      PlansConfigResponse::fromJson(plansAnswer("[" + kFreePlan + "," + kPlan + "]"));
  EXPECT_EQ(plans.plans.size(), 2);
  EXPECT_EQ(plans.free.quotaMB, 1024);
  EXPECT_TRUE(plans.features.authEnabled);
  EXPECT_EQ(PlansConfigResponse::fromJson(plans.toJson()), plans);
}

}  // namespace
}  // namespace corvane
