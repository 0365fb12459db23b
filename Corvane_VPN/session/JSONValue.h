#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <optional>
#include <variant>

#include "support/StrictJsonPath.h"

namespace corvane {

// One JSON value of any kind, as free-form protocol settings arrive from the backend.
//
// A number keeps its exact value: a whole number within the signed 64-bit range is held as that
// integer (so a 64-bit identifier such as 8067443144401436654 is never rounded through a double),
// any other number as a double. number() gives the double view of either.
class JSONValue final {
 public:
  enum class Kind { string, number, boolean, object, array, null };
  using Object = QMap<QString, JSONValue>;
  using Array = QList<JSONValue>;

  JSONValue() = default;  // null
  static JSONValue fromString(QString text);
  static JSONValue fromNumber(double number);  // a whole in-range double becomes an integer
  static JSONValue fromInteger(qint64 integer);
  static JSONValue fromBool(bool value);
  static JSONValue fromObject(Object object);
  static JSONValue fromArray(Array array);
  static JSONValue null() { return JSONValue(); }

  Kind kind() const;
  bool isNull() const { return kind() == Kind::null; }

  // Accessors throw std::bad_variant_access when the kind differs.
  const QString& string() const;
  double number() const;
  // The number as an exact integer, when it is whole and within the signed 64-bit range.
  std::optional<qint64> integer() const;
  bool boolean() const;
  const Object& object() const;
  const Array& array() const;

  // The value as plain values for the tunnel configuration document: QString, qint64 (a whole
  // number from -2^63 up to but excluding 2^63), double (any other number, non-finite included),
  // bool, QVariantMap, QVariantList, or a null QVariant holding std::nullptr_t. Never fails.
  QVariant foundationValue() const;

  // Decodes any JSON value; the first matching form wins (null, Boolean, number, text, object,
  // array). Throws StrictJsonError "Unsupported JSON value" naming `path` for anything else.
  static JSONValue decode(const QJsonValue& value, const StrictJsonPath& path);
  static JSONValue fromJson(const QByteArray& body);
  QJsonValue toJsonValue() const;

  friend bool operator==(const JSONValue&, const JSONValue&) = default;

 private:
  struct Null {
    friend bool operator==(Null, Null) { return true; }
  };
  using Storage = std::variant<Null, QString, qint64, double, bool, Object, Array>;

  explicit JSONValue(Storage storage) : storage_(std::move(storage)) {}

  Storage storage_;
};

}  // namespace corvane
