/*
 * Decodes VPN config answers, encodes VPN config requests and converts free-form JSON values,
 * mostly through tables of inputs and expected results. Answers are built by splicing node fields
 * into one fixed body, so a case differs from a good answer in one place. A failed decode is
 * judged by the path its error reports, not by its text. Values that decode are also encoded and
 * decoded again, to show that nothing is lost or changes type on the way.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "session/VPNConfigTypes.h"
#include "support/StrictJson.h"

namespace corvane {
namespace {

// Splices nodeFields in directly after the port number, inside the node object. The argument must
// therefore be empty or start with a comma, or the body is not valid JSON.
QByteArray answerWithNode(const QByteArray& nodeFields) {
  return R"({"ok":true,"plan":"pro","node":{"id":"n1","name":"Tokyo","protocol":"vless",)"
         R"("host":"jp.example.net","port":443)" +
         nodeFields + R"(},"limits":{"free_remaining_mb":512}})";
}

// Starts with a comma for answerWithNode(). The route_id is above 2^53, so it would lose its last
// digits if it passed through a double, and alpn is a digit in quotes that must stay a string.
const QByteArray kConfig = R"(,"config":{"uuid":"0b5c","flow":"xtls-rprx-vision",
  "reality":{"enabled":true,"short_ids":["ab",3]},"mtu":1400,"ratio":0.5,"route_id":8067443144401436654,
  "note":null,"alpn":"1"})";

TEST(VPNConfigTypesTest, ConfigAnswerEdgeCases) {
  struct Case {
    const char* name;
    QByteArray body;
    const char* errorPath;  // nullptr: decodes
  };
  // replace() changes every occurrence. Replacing 443 therefore also puts a decimal point into
  // route_id, which stays a valid number inside the free-form config, so node.port remains the
  // only possible error. The remaining quota of 9223372036854775808 is one more than a signed
  // 64-bit integer can hold.
  const Case cases[] = {
      {"full", answerWithNode(kConfig + R"(,"tier":"pro","health":{"status":"ok"})"), nullptr},
      {"no plan", answerWithNode(kConfig).replace(R"("plan":"pro",)", ""), "plan"},
      {"no node", R"({"ok":true,"plan":"pro"})", "node"},
      {"node without config", answerWithNode(""), "node.config"},
      {"config null", answerWithNode(R"(,"config":null)"), "node.config"},
      {"config an array", answerWithNode(R"(,"config":[1])"), "node.config"},
      {"config a string", answerWithNode(R"(,"config":"{}")"), "node.config"},
      {"empty config", answerWithNode(R"(,"config":{})"), nullptr},
      {"port with fraction", answerWithNode(kConfig).replace("443", "443.5"), "node.port"},
      {"port 443.0", answerWithNode(kConfig).replace("443", "443.0"), nullptr},
      {"protocolName instead of protocol",
       answerWithNode(kConfig).replace("\"protocol\"", "\"protocolName\""), "node.protocol"},
      {"health latency as text", answerWithNode(kConfig + R"(,"health":{"latency_ms":"5"})"),
       "node.health.latency_ms"},
      {"health null", answerWithNode(kConfig + R"(,"health":null)"), nullptr},
      {"limits as number", answerWithNode(kConfig).replace(R"({"free_remaining_mb":512})", "5"),
       "limits"},
      {"limits remaining 2^63", answerWithNode(kConfig).replace("512", "9223372036854775808"),
       "limits.free_remaining_mb"},
  };
  for (const Case& row : cases) {
    try {
      VPNConfigResponse::fromJson(row.body);
      EXPECT_EQ(row.errorPath, nullptr) << row.name << " decoded";
    } catch (const StrictJsonError& error) {
      // A row that should decode but throws ends the whole test here, while a wrong path below is
      // only recorded and the remaining rows still run.
      ASSERT_NE(row.errorPath, nullptr) << row.name << ": " << error.what();
      EXPECT_EQ(error.path(), QString::fromUtf8(row.errorPath)) << row.name << ": " << error.what();
    }
  }
}

TEST(VPNConfigTypesTest, HealthAndConfigPresence) {
  // An empty health object counts as present with all its fields at their defaults. The answer
  // further down has no health member at all and must decode to an empty optional instead.
  const auto emptyHealth =
      VPNConfigResponse::fromJson(answerWithNode(R"(,"config":{},"health":{})"));
  ASSERT_TRUE(emptyHealth.node.health);
  EXPECT_EQ(*emptyHealth.node.health, VPNConfigNodeHealth{});
  EXPECT_TRUE(emptyHealth.node.config.isEmpty());
  EXPECT_FALSE(emptyHealth.node.tier);
  EXPECT_EQ(emptyHealth.limits->freeRemainingMB, 512);

  const auto noHealth = VPNConfigResponse::fromJson(answerWithNode(R"(,"config":{})"));
  EXPECT_FALSE(noHealth.node.health);

  const auto full = VPNConfigResponse::fromJson(answerWithNode(kConfig));
  // Comparing as an integer shows that all 19 digits survived.
  EXPECT_EQ(full.node.config.value("route_id").integer(), 8067443144401436654);
  EXPECT_EQ(full.node.config.value("alpn").kind(), JSONValue::Kind::string);
  EXPECT_TRUE(full.node.config.value("note").isNull());
  // Only contains() proves that the null member was kept in the map and not dropped while
  // decoding.
  EXPECT_TRUE(full.node.config.contains("note"));
}

TEST(VPNConfigTypesTest, RequestCarriesOnlyTheKeysOfItsSelectionMode) {
  struct Case {
    const char* name;
    VPNConfigRequest request;
    QByteArray expected;
  };
  // Expected keys are in alphabetical order, while the candidate list keeps the caller's order (n2
  // before n1). A list that is set but empty is still written as [], whereas an unset field leaves
  // its key out.
  const Case cases[] = {
      {"automatic with candidates",
       {.deviceID = "d1", .selectionMode = "auto", .preferredNodeIDs = QList<QString>{"n2", "n1"}},
       R"({"device_id":"d1","preferred_node_ids":["n2","n1"],"selection_mode":"auto"})"},
      {"automatic without candidates",
       {.deviceID = "d1", .selectionMode = "auto", .preferredNodeIDs = QList<QString>{}},
       R"({"device_id":"d1","preferred_node_ids":[],"selection_mode":"auto"})"},
      {"chosen route with location",
       {.deviceID = "d1",
        .selectionMode = "location",
        .preferredTier = "pro",
        .preferredLocationKey = "jp-tokyo"},
       R"({"device_id":"d1","preferred_location_key":"jp-tokyo","preferred_tier":"pro","selection_mode":"location"})"},
      {"chosen route without location",
       {.deviceID = "d1", .selectionMode = "location", .preferredTier = "free"},
       R"({"device_id":"d1","preferred_tier":"free","selection_mode":"location"})"},
  };
  for (const Case& row : cases) {
    const QByteArray json = row.request.toJson();
    EXPECT_EQ(json, row.expected) << row.name;
    // The closing quote in the search text keeps preferred_node_ids from matching, so only the
    // singular key is ruled out.
    EXPECT_FALSE(json.contains("preferred_node_id\"")) << row.name;
  }
}

// Renders foundationValue() with its types, so one table can check both value and type:
// i:<int>, d:<double>, s:<text>, b:<bool>, null, {k=v,...}, [v,...].
QString describe(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::LongLong:
      return "i:" + QString::number(value.toLongLong());
    case QMetaType::Double:
      // 17 significant digits are enough to tell any two doubles apart, so a rounded value cannot
      // pass as the expected one.
      return "d:" + QString::number(value.toDouble(), 'g', 17);
    case QMetaType::QString:
      return "s:" + value.toString();
    case QMetaType::Bool:
      return value.toBool() ? "b:true" : "b:false";
    case QMetaType::Nullptr:
      return "null";
    case QMetaType::QVariantMap: {
      QStringList entries;
      // The local copy gives begin() and end() the same map. Its iteration is sorted by key, which
      // makes the rendered text predictable.
      const QVariantMap map = value.toMap();
      for (auto it = map.begin(); it != map.end(); ++it) entries << it.key() + "=" + describe(*it);
      return "{" + entries.join(",") + "}";
    }
    case QMetaType::QVariantList: {
      QStringList entries;
      for (const QVariant& element : value.toList()) entries << describe(element);
      return "[" + entries.join(",") + "]";
    }
    default:
      return QStringLiteral("unexpected type ") + value.typeName();
  }
}

TEST(VPNConfigTypesTest, JsonValueDecodesAndConvertsByForm) {
  struct Case {
    const char* json;  // the value of key "v"
    JSONValue::Kind kind;
    const char* foundation;
  };
  using K = JSONValue::Kind;
  // The number rows pin down when a number becomes an integer: it must be whole and fit in 64
  // signed bits. So 1.0 gives i:1 and 9223372036854775807 stays an integer, but one more,
  // 9223372036854775808, becomes a double, as does 1e19.
  const Case cases[] = {
      {"1", K::number, "i:1"},
      {"1.0", K::number, "i:1"},
      {"1.5", K::number, "d:1.5"},
      {"-0.25", K::number, "d:-0.25"},
      {"true", K::boolean, "b:true"},
      {"false", K::boolean, "b:false"},
      {R"("1")", K::string, "s:1"},
      {"null", K::null, "null"},
      {"1e19", K::number, "d:1e+19"},
      {"-9223372036854775808", K::number, "i:-9223372036854775808"},
      {"9223372036854775807", K::number, "i:9223372036854775807"},
      {"9223372036854775808", K::number, "d:9.2233720368547758e+18"},
      {"8067443144401436654", K::number, "i:8067443144401436654"},
      {"[]", K::array, "[]"},
      {"{}", K::object, "{}"},
      {R"({"o":{"flag":true,"list":["a",3]}})", K::object, "{o={flag=b:true,list=[s:a,i:3]}}"},
  };
  for (const Case& row : cases) {
    // The value is wrapped under the key v because the codec used here decodes a map, not a bare
    // value.
    const QByteArray body = QByteArray(R"({"v":)") + row.json + "}";
    const auto config = StrictJsonCodec<QMap<QString, JSONValue>>::decode(StrictJson::parse(body),
                                                                          StrictJsonPath());
    const JSONValue value = config.value("v");
    EXPECT_EQ(value.kind(), row.kind) << row.json;
    EXPECT_EQ(describe(value.foundationValue()), QString::fromUtf8(row.foundation)) << row.json;
    // Encoding writes the same value back.
    const QByteArray encoded =
        QJsonDocument(QJsonObject{{"v", value.toJsonValue()}}).toJson(QJsonDocument::Compact);
    const auto again = StrictJsonCodec<QMap<QString, JSONValue>>::decode(StrictJson::parse(encoded),
                                                                         StrictJsonPath());
    // Values are compared and not texts, since a number may be spelled differently after encoding,
    // such as 1 for 1.0.
    EXPECT_EQ(again.value("v"), value) << row.json << " -> " << encoded.constData();
  }
}

TEST(VPNConfigTypesTest, JsonValueNumbersViewedAsDouble) {
  EXPECT_EQ(JSONValue::fromJson("[1]").array().at(0).number(), 1.0);
  // A whole double and the same integer are one value, whichever factory made it.
  EXPECT_EQ(JSONValue::fromNumber(3.0), JSONValue::fromInteger(3));
  EXPECT_FALSE(JSONValue::fromNumber(std::numeric_limits<double>::infinity()).integer());
  EXPECT_EQ(
      describe(JSONValue::fromNumber(std::numeric_limits<double>::infinity()).foundationValue()),
      QStringLiteral("d:inf"));
  // -2^63 is exactly representable as a double and is the smallest signed 64-bit integer, so it
  // still converts to an integer.
  EXPECT_EQ(describe(JSONValue::fromNumber(-9223372036854775808.0).foundationValue()),
            QStringLiteral("i:-9223372036854775808"));
  EXPECT_THROW(JSONValue::fromJson("[1").kind(), StrictJsonError);
}

TEST(VPNConfigTypesTest, AnswersSurviveEncodeAndDecode) {
  const auto full = VPNConfigResponse::fromJson(answerWithNode(
      kConfig +
      R"(,"tier":"pro","health":{"status":"ok","latency_ms":12,"exit_ip":"203.0.113.5",)"
      R"("country_code":"JP","city":"Tokyo","display_region":"Kanto","location_key":"jp-tokyo",)"
      R"("location_name":"Tokyo","checked_at":"2025-01-01T00:00:00.5Z"})"));
  ASSERT_TRUE(full.node.health);
  EXPECT_EQ(full.node.health->exitIP, QStringLiteral("203.0.113.5"));
  const QByteArray encoded = full.toJson();
  // The digits are looked for in the text itself. If decoding rounded the number the same way both
  // times, the equality check below would still hold.
  EXPECT_TRUE(encoded.contains("8067443144401436654")) << encoded.constData();
  EXPECT_EQ(VPNConfigResponse::fromJson(encoded), full);

  // Holds just the required members, with ok set to false, which does not stop decoding. The key
  // check then shows that the absent limits are left out of the encoded text and not written as
  // null.
  const auto bare = VPNConfigResponse::fromJson(
      R"({"ok":false,"plan":"free","node":{"id":"n","name":"n","protocol":"p","host":"h","port":1,"config":{}}})");
  EXPECT_EQ(QJsonDocument::fromJson(bare.toJson()).object().keys(),
            QStringList({"node", "ok", "plan"}));
  EXPECT_EQ(VPNConfigResponse::fromJson(bare.toJson()), bare);
}

}  // namespace
}  // namespace corvane
