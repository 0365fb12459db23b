#pragma once

#include <QByteArray>
#include <cstdio>
#include <cstdlib>

#include "support/StrictJsonError.h"

namespace corvane::fuzz {

// Decodes `data` as T. A decoding error is the expected outcome for bad input; any other
// exception escapes and is a finding. When the body decodes, its encoding must decode again to an
// equal value (what the caches rely on); a difference aborts.
template <typename T>
void decodeAndRoundTrip(const QByteArray& data, const char* name) {
  T value;
  try {
    value = T::fromJson(data);
  } catch (const StrictJsonError&) {
    return;
  }
  const QByteArray encoded = value.toJson();
  const T again = T::fromJson(encoded);
  if (!(again == value)) {
    std::fprintf(stderr, "%s changed in a round trip: %s\n", name, encoded.constData());
    std::abort();
  }
}

inline QByteArray bytes(const uint8_t* data, size_t size) {
  return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

}  // namespace corvane::fuzz
