/*
 * Pins down how JSON is read and written strictly: which values a typed field accepts, which key
 * path an error reports, which bodies are refused outright, and how the writer prints. Field
 * decoding is table-driven: decodeField turns a value, an absence or an error into one text, so
 * rows of different types share a table and each is checked both as a required and as an optional
 * field. The other tests call the parser, path and writer directly.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <optional>

#include "support/StrictJson.h"
#include "support/StrictJsonReader.h"
#include "support/StrictJsonWriter.h"

namespace corvane {
namespace {

// Decodes the field "v" of `body` as T, required or optional, and renders the outcome as text so
// that one table can hold every form: "value:<x>", "absent" or "error:<path>".
template <typename T>
QString render(const T& value) {
  if constexpr (std::is_same_v<T, QString>) {
    return value;
  } else if constexpr (std::is_same_v<T, bool>) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
  } else if constexpr (std::is_same_v<T, double>) {
    // 17 significant digits are enough to tell any two doubles apart, so a rounded value cannot
    // pass as the expected one; 12.25 still prints as "12.25" and 12.0 as "12".
    return QString::number(value, 'g', 17);
  } else {
    return QString::number(value);
  }
}

template <typename T>
QString decodeField(const QByteArray& body, bool required) {
  try {
    const StrictJsonPath root;
    // Parsing happens inside the try, so a malformed body also ends as "error:" and a path instead
    // of escaping the table loop.
    const StrictJsonReader reader(StrictJson::parse(body), root);
    if (required) return "value:" + render(reader.required<T>(QLatin1StringView("v")));
    const std::optional<T> value = reader.optional<T>(QLatin1StringView("v"));
    return value ? "value:" + render(*value) : QStringLiteral("absent");
  } catch (const StrictJsonError& error) {
    return "error:" + error.path();
  }
}

// One body with its expected outcome in both modes. The two differ only where the key is missing
// or its value is null: an error when required, "absent" when optional. A value of the wrong type
// is an error in both.
struct FieldCase {
  const char* name;
  const char* body;
  std::function<QString(const QByteArray&, bool)> decode;
  const char* asRequired;
  const char* asOptional;
};

// Each instantiation has the same signature, which lets one column of FieldCase select the target
// type.
const auto kString = decodeField<QString>;
const auto kInteger = decodeField<qint64>;
const auto kDouble = decodeField<double>;
const auto kBool = decodeField<bool>;

// The integer rows go by value and not by spelling: 443.0 and 1e3 pass as 443 and 1000, while
// 3600.5 fails. 9223372036854775807 is the largest accepted and 2^63, one more, fails. The id
// 8067443144401436654 lies beyond 2^53, where a double no longer holds every integer, so a detour
// through double would change its digits.
TEST(StrictJsonTest, FieldFormsFollowTheWireRules) {
  const FieldCase cases[] = {
      {"string", R"({"v":"x"})", kString, "value:x", "value:x"},
      {"missing key", R"({"w":"x"})", kString, "error:v", "absent"},
      {"null", R"({"v":null})", kString, "error:v", "absent"},
      {"number for string", R"({"v":1})", kString, "error:v", "error:v"},
      {"keys match case", R"({"V":"x"})", kString, "error:v", "absent"},
      {"integer", R"({"v":443})", kInteger, "value:443", "value:443"},
      {"integral fraction", R"({"v":443.0})", kInteger, "value:443", "value:443"},
      {"exponent", R"({"v":1e3})", kInteger, "value:1000", "value:1000"},
      {"negative", R"({"v":-12})", kInteger, "value:-12", "value:-12"},
      {"64-bit id exact", R"({"v":8067443144401436654})", kInteger, "value:8067443144401436654",
       "value:8067443144401436654"},
      {"max int64", R"({"v":9223372036854775807})", kInteger, "value:9223372036854775807",
       "value:9223372036854775807"},
      {"min int64", R"({"v":-9223372036854775808})", kInteger, "value:-9223372036854775808",
       "value:-9223372036854775808"},
      {"fraction", R"({"v":3600.5})", kInteger, "error:v", "error:v"},
      {"2^63", R"({"v":9223372036854775808})", kInteger, "error:v", "error:v"},
      {"1e19", R"({"v":1e19})", kInteger, "error:v", "error:v"},
      {"integer as string", R"({"v":"443"})", kInteger, "error:v", "error:v"},
      {"Boolean for integer", R"({"v":true})", kInteger, "error:v", "error:v"},
      {"null integer", R"({"v":null})", kInteger, "error:v", "absent"},
      {"whole floating", R"({"v":12})", kDouble, "value:12", "value:12"},
      {"floating", R"({"v":12.25})", kDouble, "value:12.25", "value:12.25"},
      {"floating as string", R"({"v":"12.25"})", kDouble, "error:v", "error:v"},
      {"true", R"({"v":true})", kBool, "value:true", "value:true"},
      {"false", R"({"v":false})", kBool, "value:false", "value:false"},
      {"1 for Boolean", R"({"v":1})", kBool, "error:v", "error:v"},
      {"0 for Boolean", R"({"v":0})", kBool, "error:v", "error:v"},
      {"text for Boolean", R"({"v":"true"})", kBool, "error:v", "error:v"},
      {"object for Boolean", R"({"v":{}})", kBool, "error:v", "error:v"},
  };
  for (const FieldCase& row : cases) {
    EXPECT_EQ(row.decode(row.body, true), QString::fromUtf8(row.asRequired)) << row.name;
    EXPECT_EQ(row.decode(row.body, false), QString::fromUtf8(row.asOptional)) << row.name;
  }
}

TEST(StrictJsonTest, ErrorsNameTheKeyPath) {
  using Rows = QList<QMap<QString, qint64>>;
  struct Case {
    const char* body;
    const char* path;
    const char* description;
  };
  // In the first row element 0 and the key "a" of element 1 decode, then "b" holds a string, hence
  // "[1].b". An error at the root has an empty path, and its description then carries no "path: "
  // prefix.
  const Case cases[] = {
      {R"([{"a":1},{"a":2,"b":"x"}])", "[1].b", "[1].b: expected an integer, found a string"},
      {R"([{"a":1},[]])", "[1]", "[1]: expected an object, found an array"},
      {R"([{"a":1.5}])", "[0].a", "[0].a: expected a whole number in the signed 64-bit range"},
      {R"({"a":1})", "", "expected an array, found an object"},
  };
  for (const Case& row : cases) {
    try {
      StrictJson::decode<Rows>(row.body);
      ADD_FAILURE() << row.body << " decoded";
    } catch (const StrictJsonError& error) {
      EXPECT_EQ(error.path(), QString::fromUtf8(row.path)) << row.body;
      EXPECT_EQ(error.description(), QString::fromUtf8(row.description)) << row.body;
      EXPECT_STREQ(error.what(), row.description) << row.body;
    }
  }
}

TEST(StrictJsonTest, PathsJoinKeysAndIndexes) {
  const StrictJsonPath root;
  EXPECT_EQ(root.toString(), QString());
  const QString dynamicKey = QStringLiteral("clé");
  // A dot goes only between a key and what precedes it: "nodes" opens the path without one, and an
  // index never gets one.
  EXPECT_EQ(root.key(QLatin1StringView("nodes")).index(3).key(QLatin1StringView("host")).toString(),
            QStringLiteral("nodes[3].host"));
  EXPECT_EQ(root.index(0).index(2).key(dynamicKey).toString(), QStringLiteral("[0][2].clé"));
}

TEST(StrictJsonTest, BodiesThatAreNotJsonFail) {
  // Some rows are close to valid: the byte 0xFF cannot occur in UTF-8, 1e400 exceeds the range of
  // a double, and 42 and "text" are legal JSON values but are refused as a whole body.
  const QByteArray cases[] = {
      "",
      "<html><body>Bad Gateway</body></html>",
      R"({"a":1} trailing)",
      "{\"a\":\"\xff\"}",
      R"({"a":1e400})",
      R"({"a":NaN})",
      R"({"a":1,})",
      "42",
      "\"text\"",
  };
  for (const QByteArray& body : cases) {
    EXPECT_THROW(StrictJson::parse(body), StrictJsonError) << body.constData();
  }
}

TEST(StrictJsonTest, WriterOmitsAbsentOptionalsAndKeepsIntegersExact) {
  // An empty optional leaves no key at all, whereas an optional holding false and an empty list
  // are both written. Both integers must keep every digit.
  const QJsonObject object = StrictJsonWriter()
                                 .required(QLatin1StringView("id"), qint64{8067443144401436654})
                                 .required(QLatin1StringView("min"), qint64{INT64_MIN})
                                 .optional(QLatin1StringView("gone"), std::optional<QString>())
                                 .optional(QLatin1StringView("here"), std::optional<bool>(false))
                                 .required(QLatin1StringView("list"), QList<QString>())
                                 .object();
  // QJsonObject keeps its keys sorted, so the expected text runs here, id, list, min and not in
  // the order of the calls.
  EXPECT_EQ(StrictJson::serialize(object),
            QByteArray(R"({"here":false,"id":8067443144401436654,"list":[],)"
                       R"("min":-9223372036854775808})"));
}

}  // namespace
}  // namespace corvane
