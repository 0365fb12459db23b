/*
 * Pins down the JSON form of the latency request and response messages. Tables of literal JSON
 * show which input decodes and which throws StrictJsonError, and the last test encodes messages
 * and decodes them again. Decoding is all or nothing: one bad field in one result or target
 * rejects the whole message.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "routes/NodeLatencyMessages.h"
#include "support/StrictJsonError.h"

using namespace corvane;

TEST(NodeLatencyMessages, ResponsesDecodeByTheWireRules) {
  struct Case {
    const char* name;
    const char* json;
    std::optional<NodeLatencyResponse> expected;  // none: the whole message fails
  };
  // Optional keys may be missing or null, and unknown keys are skipped. A required key that is
  // missing or null, or a value of the wrong type, fails the message; numbers must be whole, but
  // an index may be negative, as -2 shows.
  const Case cases[] = {
      {"full",
       R"({"operation":"physical-latency-v1","interfaceName":"en0","results":[{"index":3,"milliseconds":41},{"index":-2,"error":"refused"}]})",
       NodeLatencyResponse{QStringLiteral("physical-latency-v1"),
                           QStringLiteral("en0"),
                           {{3, 41, std::nullopt}, {-2, std::nullopt, QStringLiteral("refused")}}}},
      {"optional keys null",
       R"({"operation":"x","interfaceName":null,"results":[{"index":1,"milliseconds":null,"error":null}]})",
       NodeLatencyResponse{QStringLiteral("x"), std::nullopt, {{1, std::nullopt, std::nullopt}}}},
      {"unknown keys ignored", R"({"operation":"x","results":[],"extra":true})",
       NodeLatencyResponse{QStringLiteral("x"), std::nullopt, {}}},
      {"operation missing", R"({"results":[]})", std::nullopt},
      {"results null", R"({"operation":"x","results":null})", std::nullopt},
      {"result without index", R"({"operation":"x","results":[{"milliseconds":4}]})", std::nullopt},
      {"index as text", R"({"operation":"x","results":[{"index":"1"}]})", std::nullopt},
      {"milliseconds with a fraction",
       R"({"operation":"x","results":[{"index":1,"milliseconds":4.5}]})", std::nullopt},
      {"interfaceName as number", R"({"operation":"x","interfaceName":7,"results":[]})",
       std::nullopt},
      {"not an object", R"([])", std::nullopt},
  };
  for (const Case& c : cases) {
    if (c.expected) {
      EXPECT_EQ(NodeLatencyResponse::fromJson(c.json), *c.expected) << c.name;
    } else {
      EXPECT_THROW(NodeLatencyResponse::fromJson(c.json), StrictJsonError) << c.name;
    }
  }
}

TEST(NodeLatencyMessages, TargetPortMustFitSixteenBits) {
  struct Case {
    const char* port;
    bool decodes;
  };
  // 65535 is the largest sixteen-bit value, so 65536 is the first to fail. The text is put into
  // the JSON as it stands, so the last entry becomes a string, not a number.
  const Case cases[] = {{"0", true},   {"65535", true},  {"65536", false},
                        {"-1", false}, {"443.5", false}, {"\"443\"", false}};
  for (const Case& c : cases) {
    const QByteArray json =
        QByteArray(
            R"({"operation":"physical-latency-v1","targets":[{"index":1,"host":"h","port":)") +
        c.port + R"(,"quic":false}]})";
    if (c.decodes) {
      EXPECT_NO_THROW(NodeLatencyRequest::fromJson(json)) << c.port;
    } else {
      EXPECT_THROW(NodeLatencyRequest::fromJson(json), StrictJsonError) << c.port;
    }
  }
}

TEST(NodeLatencyMessages, EncodingLeavesOutAbsentValuesAndRoundTrips) {
  // The first result has neither value and must encode as its index alone; the second holds a zero
  // and an empty string, which are present values and must not be dropped.
  const NodeLatencyResponse response{QStringLiteral("physical-latency-v1"),
                                     std::nullopt,
                                     {{9, std::nullopt, std::nullopt}, {8, 0, QStringLiteral("")}}};
  const QJsonObject object = QJsonDocument::fromJson(response.toJson()).object();
  EXPECT_FALSE(object.contains(QStringLiteral("interfaceName")));
  // Parsing and writing again puts the keys in QJsonObject's sorted order, so the byte comparison
  // does not hang on the order toJson uses; array order stays, 9 before 8.
  EXPECT_EQ(
      QJsonDocument::fromJson(response.toJson()).toJson(QJsonDocument::Compact),
      QByteArray(
          R"({"operation":"physical-latency-v1","results":[{"index":9},{"error":"","index":8,"milliseconds":0}]})"));
  EXPECT_EQ(NodeLatencyResponse::fromJson(response.toJson()), response);

  const NodeLatencyRequest request{QStringLiteral("physical-latency-v1"),
                                   {{-1, QStringLiteral("ünïcode.example"), 1, true}}};
  EXPECT_EQ(NodeLatencyRequest::fromJson(request.toJson()), request);
}
