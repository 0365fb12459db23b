/*
 * Holds one JSON value of whatever type as a tagged variant and converts it from a parsed body to
 * Qt's JSON and QVariant forms. Text enters through the strict parser, and decode then walks the
 * tree recursively, carrying a key path so that a failure names the place it happened. Numbers
 * have two storage forms, an exact 64-bit integer and a double, which callers see as one kind.
 * Both output conversions dispatch on that kind, then ask for the integer first so that large
 * values keep their digits.
 */
#include "session/JSONValue.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>

#include "support/StrictJson.h"

namespace corvane {

namespace {

// 2^63 as a double; every double below it and at or above -2^63 converts to qint64 exactly.
constexpr double kTwoToThe63 = 9223372036854775808.0;

// Gives the integer equal to the double, or nothing for a fraction, NaN, an infinity or a value
// outside qint64. The upper bound is exclusive because 2^63 itself does not fit and casting it
// would be undefined behaviour; -2^63 does fit.
std::optional<qint64> wholeInRange(double number) {
  if (!std::isfinite(number) || std::trunc(number) != number) return std::nullopt;
  if (number < -kTwoToThe63 || number >= kTwoToThe63) return std::nullopt;
  return static_cast<qint64>(number);
}

}  // namespace

JSONValue JSONValue::fromString(QString text) { return JSONValue(Storage(std::move(text))); }

// Whole values are stored as integers, so 3.0 ends up in the same form as fromInteger(3), while
// 2.5 stays a double. Negative zero becomes plain 0 and loses its sign.
JSONValue JSONValue::fromNumber(double number) {
  if (const auto integer = wholeInRange(number)) return fromInteger(*integer);
  return JSONValue(Storage(number));
}

JSONValue JSONValue::fromInteger(qint64 integer) { return JSONValue(Storage(integer)); }

JSONValue JSONValue::fromBool(bool value) { return JSONValue(Storage(value)); }

JSONValue JSONValue::fromObject(Object object) { return JSONValue(Storage(std::move(object))); }

JSONValue JSONValue::fromArray(Array array) { return JSONValue(Storage(std::move(array))); }

// The case numbers are positions in the Storage variant, so reordering its alternatives means
// changing them here too. Both number forms map to one kind.
JSONValue::Kind JSONValue::kind() const {
  switch (storage_.index()) {
    case 1:
      return Kind::string;
    case 2:
    case 3:
      return Kind::number;
    case 4:
      return Kind::boolean;
    case 5:
      return Kind::object;
    case 6:
      return Kind::array;
    default:
      return Kind::null;
  }
}

// Like the other typed getters, throws std::bad_variant_access when the value is of another kind,
// so check kind() first.
const QString& JSONValue::string() const { return std::get<QString>(storage_); }

// An integer beyond 2^53 in magnitude may be rounded here; integer() gives it exactly.
double JSONValue::number() const {
  if (const auto* integer = std::get_if<qint64>(&storage_)) return static_cast<double>(*integer);
  return std::get<double>(storage_);
}

std::optional<qint64> JSONValue::integer() const {
  if (const auto* integer = std::get_if<qint64>(&storage_)) return *integer;
  return std::nullopt;
}

bool JSONValue::boolean() const { return std::get<bool>(storage_); }

const JSONValue::Object& JSONValue::object() const { return std::get<Object>(storage_); }

const JSONValue::Array& JSONValue::array() const { return std::get<Array>(storage_); }

QVariant JSONValue::foundationValue() const {
  switch (kind()) {
    case Kind::string:
      return string();
    case Kind::number:
      if (const auto exact = integer()) return QVariant::fromValue<qint64>(*exact);
      return number();
    case Kind::boolean:
      return boolean();
    case Kind::object: {
      QVariantMap map;
      for (auto it = object().begin(); it != object().end(); ++it) {
        map.insert(it.key(), it.value().foundationValue());
      }
      return map;
    }
    case Kind::array: {
      QVariantList list;
      list.reserve(array().size());
      for (const JSONValue& element : array()) list.append(element.foundationValue());
      return list;
    }
    case Kind::null:
      break;
  }
  // A QVariant holding nullptr is valid, which keeps a JSON null distinct from a
  // default-constructed, invalid QVariant.
  return QVariant::fromValue(nullptr);
}

JSONValue JSONValue::decode(const QJsonValue& value, const StrictJsonPath& path) {
  switch (value.type()) {
    case QJsonValue::Null:
      return null();
    case QJsonValue::Bool:
      return fromBool(value.toBool());
    case QJsonValue::Double: {
      // A whole number in range keeps its exact integer (see strict_json::decodeInteger);
      // anything else is the double Qt parsed.
      const qint64 first = value.toInteger(0);
      // toInteger returns its argument when the number is no exact qint64, so two different
      // defaults expose that case: 2.5 gives 0 and 1, which differ, while a real 1 gives 1 both
      // times.
      if (first == value.toInteger(1)) return fromInteger(first);
      return JSONValue(Storage(value.toDouble()));
    }
    case QJsonValue::String:
      return fromString(value.toString());
    case QJsonValue::Object: {
      const QJsonObject source = value.toObject();
      Object object;
      for (auto it = source.begin(); it != source.end(); ++it) {
        const QString key = it.key();
        object.insert(key, decode(it.value(), path.key(key)));
      }
      return fromObject(std::move(object));
    }
    case QJsonValue::Array: {
      const QJsonArray source = value.toArray();
      Array array;
      array.reserve(source.size());
      for (qsizetype i = 0; i < source.size(); ++i) {
        array.append(decode(source.at(i), path.index(i)));
      }
      return fromArray(std::move(array));
    }
    case QJsonValue::Undefined:
      break;
  }
  throw StrictJsonError(path, QStringLiteral("Unsupported JSON value"));
}

JSONValue JSONValue::fromJson(const QByteArray& body) {
  const StrictJsonPath root;
  return decode(StrictJson::parse(body), root);
}

QJsonValue JSONValue::toJsonValue() const {
  switch (kind()) {
    case Kind::string:
      return string();
    case Kind::number:
      // Passing the qint64 keeps 9007199254740993 intact; as a double it would become
      // 9007199254740992.
      if (const auto exact = integer()) return QJsonValue(*exact);
      return QJsonValue(number());
    case Kind::boolean:
      return boolean();
    case Kind::object: {
      QJsonObject result;
      for (auto it = object().begin(); it != object().end(); ++it) {
        result.insert(it.key(), it.value().toJsonValue());
      }
      return result;
    }
    case Kind::array: {
      QJsonArray result;
      for (const JSONValue& element : array()) result.append(element.toJsonValue());
      return result;
    }
    case Kind::null:
      break;
  }
  return QJsonValue(QJsonValue::Null);
}

}  // namespace corvane
