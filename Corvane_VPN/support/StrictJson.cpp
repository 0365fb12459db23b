/*
 * Turns raw bytes into JSON values and back, and checks that a value has the form its caller asks
 * for. StrictJson::decode() runs parse() and hands the result to a codec; the codecs for basic
 * types call the strict_json functions, which test the form before converting, because Qt's own
 * conversions would quietly give a default such as an empty string or 0. Failures leave as
 * StrictJsonError, and no state is kept between calls.
 */
#include "support/StrictJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace corvane {

namespace {

QString formName(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::Null:
      return QStringLiteral("null");
    case QJsonValue::Bool:
      return QStringLiteral("a Boolean");
    case QJsonValue::Double:
      return QStringLiteral("a number");
    case QJsonValue::String:
      return QStringLiteral("a string");
    case QJsonValue::Array:
      return QStringLiteral("an array");
    case QJsonValue::Object:
      return QStringLiteral("an object");
    case QJsonValue::Undefined:
      break;
  }
  return QStringLiteral("nothing");
}

// Does not return, so a caller can convert straight after its check. A string where an integer
// belongs reads "expected an integer, found a string".
[[noreturn]] void throwWrongForm(const QJsonValue& value, const StrictJsonPath& path,
                                 const char* expected) {
  throw StrictJsonError(
      path,
      QStringLiteral("expected %1, found %2").arg(QLatin1StringView(expected), formName(value)));
}

}  // namespace

namespace strict_json {

QString decodeString(const QJsonValue& value, const StrictJsonPath& path) {
  if (!value.isString()) throwWrongForm(value, path, "a string");
  return value.toString();
}

qint64 decodeInteger(const QJsonValue& value, const StrictJsonPath& path) {
  if (!value.isDouble()) throwWrongForm(value, path, "an integer");
  // Qt keeps a JSON integer literal that fits in 64 bits as an exact integer and converts a
  // number written with a fraction or exponent only when its value is whole and in range;
  // otherwise toInteger() returns the default. Two different defaults tell the cases apart
  // without ever routing an exact integer through a double.
  const qint64 first = value.toInteger(0);
  const qint64 second = value.toInteger(1);
  // 3600.5 gives 0 and then 1, so it is refused; a real 0 gives 0 twice and a real 1 gives 1
  // twice, so neither is mistaken for a default.
  if (first != second) {
    throw StrictJsonError(path,
                          QStringLiteral("expected a whole number in the signed 64-bit range"));
  }
  return first;
}

double decodeDouble(const QJsonValue& value, const StrictJsonPath& path) {
  // Integer literals pass too, as isDouble() covers every JSON number; beyond 2^53 they may be
  // rounded here.
  if (!value.isDouble()) throwWrongForm(value, path, "a number");
  return value.toDouble();
}

bool decodeBool(const QJsonValue& value, const StrictJsonPath& path) {
  if (!value.isBool()) throwWrongForm(value, path, "true or false");
  return value.toBool();
}

QJsonArray decodeArray(const QJsonValue& value, const StrictJsonPath& path) {
  if (!value.isArray()) throwWrongForm(value, path, "an array");
  return value.toArray();
}

QJsonObject decodeObject(const QJsonValue& value, const StrictJsonPath& path) {
  if (!value.isObject()) throwWrongForm(value, path, "an object");
  return value.toObject();
}

}  // namespace strict_json

QJsonValue StrictJson::parse(const QByteArray& body) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(body, &error);
  if (error.error != QJsonParseError::NoError) {
    // The empty path stands for the whole body, so the message gets no path prefix.
    throw StrictJsonError(QString(), QStringLiteral("not valid JSON: %1 at offset %2")
                                         .arg(error.errorString())
                                         .arg(error.offset));
  }
  if (document.isObject()) return document.object();
  // An array is let through; whether it fits is up to the target type's codec.
  if (document.isArray()) return document.array();
  throw StrictJsonError(QString(), QStringLiteral("not valid JSON"));
}

QByteArray StrictJson::serialize(const QJsonObject& object) {
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

}  // namespace corvane
