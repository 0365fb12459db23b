#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include "support/StrictJsonPath.h"

namespace corvane {

// How one field type maps to its JSON form, without coercion. decode() throws StrictJsonError
// naming `path` when the value has the wrong form; encode() cannot fail.
//
// Wire types plug in with `static T decode(const QJsonValue&, const StrictJsonPath&)` and
// `QJsonObject toJsonObject() const` (or `QJsonValue toJsonValue() const`).
template <typename T>
struct StrictJsonCodec {
  static T decode(const QJsonValue& value, const StrictJsonPath& path) {
    return T::decode(value, path);
  }
  static QJsonValue encode(const T& value) {
    if constexpr (requires { value.toJsonObject(); }) {
      return value.toJsonObject();
    } else {
      return value.toJsonValue();
    }
  }
};

namespace strict_json {
// The checks behind the codecs; each throws StrictJsonError naming `path`.
QString decodeString(const QJsonValue& value, const StrictJsonPath& path);
// A whole number in the signed 64-bit range, exact: 8067443144401436654 stays that number,
// 443.0 and 1e3 are accepted, 3600.5 and 2^63 are refused.
qint64 decodeInteger(const QJsonValue& value, const StrictJsonPath& path);
double decodeDouble(const QJsonValue& value, const StrictJsonPath& path);
bool decodeBool(const QJsonValue& value, const StrictJsonPath& path);
QJsonArray decodeArray(const QJsonValue& value, const StrictJsonPath& path);
QJsonObject decodeObject(const QJsonValue& value, const StrictJsonPath& path);
}  // namespace strict_json

template <>
struct StrictJsonCodec<QString> {
  static QString decode(const QJsonValue& value, const StrictJsonPath& path) {
    return strict_json::decodeString(value, path);
  }
  static QJsonValue encode(const QString& value) { return value; }
};

template <>
struct StrictJsonCodec<qint64> {
  static qint64 decode(const QJsonValue& value, const StrictJsonPath& path) {
    return strict_json::decodeInteger(value, path);
  }
  static QJsonValue encode(qint64 value) { return QJsonValue(value); }
};

template <>
struct StrictJsonCodec<double> {
  static double decode(const QJsonValue& value, const StrictJsonPath& path) {
    return strict_json::decodeDouble(value, path);
  }
  static QJsonValue encode(double value) { return QJsonValue(value); }
};

template <>
struct StrictJsonCodec<bool> {
  static bool decode(const QJsonValue& value, const StrictJsonPath& path) {
    return strict_json::decodeBool(value, path);
  }
  static QJsonValue encode(bool value) { return QJsonValue(value); }
};

template <typename T>
struct StrictJsonCodec<QList<T>> {
  static QList<T> decode(const QJsonValue& value, const StrictJsonPath& path) {
    const QJsonArray array = strict_json::decodeArray(value, path);
    QList<T> result;
    result.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
      result.append(StrictJsonCodec<T>::decode(array.at(i), path.index(i)));
    }
    return result;
  }
  static QJsonValue encode(const QList<T>& values) {
    QJsonArray array;
    for (const T& value : values) array.append(StrictJsonCodec<T>::encode(value));
    return array;
  }
};

// A JSON object with free text keys, every value of the same type.
template <typename T>
struct StrictJsonCodec<QMap<QString, T>> {
  static QMap<QString, T> decode(const QJsonValue& value, const StrictJsonPath& path) {
    const QJsonObject object = strict_json::decodeObject(value, path);
    QMap<QString, T> result;
    for (auto it = object.begin(); it != object.end(); ++it) {
      const QString key = it.key();
      result.insert(key, StrictJsonCodec<T>::decode(it.value(), path.key(key)));
    }
    return result;
  }
  static QJsonValue encode(const QMap<QString, T>& values) {
    QJsonObject object;
    for (auto it = values.begin(); it != values.end(); ++it) {
      object.insert(it.key(), StrictJsonCodec<T>::encode(it.value()));
    }
    return object;
  }
};

}  // namespace corvane
