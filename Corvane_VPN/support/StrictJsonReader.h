#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <optional>

#include "support/StrictJsonCodec.h"
#include "support/StrictJsonError.h"
#include "support/StrictJsonPath.h"

namespace corvane {

// Reads the fields of one JSON object by the wire rules: a required key must be present with a
// non-null value of its form; an optional key that is missing or null gives no value; keys not
// asked for are ignored; keys match exactly.
class StrictJsonReader final {
 public:
  // Throws StrictJsonError when `value` is not a JSON object. `path` must outlive the reader.
  StrictJsonReader(const QJsonValue& value, const StrictJsonPath& path);
  // A temporary path would dangle.
  StrictJsonReader(const QJsonValue& value, StrictJsonPath&& path) = delete;

  template <typename T>
  T required(QLatin1StringView key) const {
    const QJsonValue value = object_.value(key);
    if (value.isUndefined()) {
      throw StrictJsonError(path_.key(key), QStringLiteral("required key is missing"));
    }
    if (value.isNull()) {
      throw StrictJsonError(path_.key(key), QStringLiteral("required value is null"));
    }
    return StrictJsonCodec<T>::decode(value, path_.key(key));
  }

  template <typename T>
  std::optional<T> optional(QLatin1StringView key) const {
    const QJsonValue value = object_.value(key);
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    return StrictJsonCodec<T>::decode(value, path_.key(key));
  }

  const StrictJsonPath& path() const { return path_; }

 private:
  QJsonObject object_;
  const StrictJsonPath& path_;
};

}  // namespace corvane
