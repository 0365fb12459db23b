#pragma once

#include <QJsonObject>
#include <QLatin1StringView>
#include <optional>

#include "support/StrictJsonCodec.h"

namespace corvane {

// Builds one JSON object by the wire rules: required fields are always written, optional ones
// only when they hold a value (never as null).
class StrictJsonWriter final {
 public:
  template <typename T>
  StrictJsonWriter& required(QLatin1StringView key, const T& value) {
    object_.insert(key, StrictJsonCodec<T>::encode(value));
    return *this;
  }

  template <typename T>
  StrictJsonWriter& optional(QLatin1StringView key, const std::optional<T>& value) {
    if (value.has_value()) object_.insert(key, StrictJsonCodec<T>::encode(*value));
    return *this;
  }

  QJsonObject object() const { return object_; }

 private:
  QJsonObject object_;
};

}  // namespace corvane
