#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>

#include "support/StrictJsonCodec.h"
#include "support/StrictJsonError.h"
#include "support/StrictJsonPath.h"

namespace corvane {

// Entry points between whole bodies and the wire types.
class StrictJson final {
 public:
  StrictJson() = delete;

  // Parses a whole body. Throws StrictJsonError when it is not valid JSON (including invalid
  // UTF-8, numbers beyond the double range and trailing text).
  static QJsonValue parse(const QByteArray& body);

  // One compact JSON object.
  static QByteArray serialize(const QJsonObject& object);

  // Decodes a whole body into `T`; the body must hold one JSON object.
  template <typename T>
  static T decode(const QByteArray& body) {
    const QJsonValue value = parse(body);
    const StrictJsonPath root;
    return StrictJsonCodec<T>::decode(value, root);
  }
};

}  // namespace corvane
