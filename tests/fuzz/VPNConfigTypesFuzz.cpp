// Decoders of the VPN configuration answer and of free-form JSON values, with the conversion to
// plain values that the tunnel configuration uses.

#include <QJsonDocument>
#include <QJsonValue>
#include <cstddef>
#include <cstdint>

#include "FuzzRoundTrip.h"
#include "session/VPNConfigTypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane;
  const QByteArray body = fuzz::bytes(data, size);
  fuzz::decodeAndRoundTrip<VPNConfigResponse>(body, "VPNConfigResponse");
  try {
    const JSONValue value = JSONValue::fromJson(body);
    // The tunnel configuration serialises the plain values; doing so must not fail.
    const QJsonValue plain = QJsonValue::fromVariant(value.foundationValue());
    if (plain.isUndefined()) std::abort();
    const QJsonValue encoded = value.toJsonValue();
    const StrictJsonPath root;
    if (!(JSONValue::decode(encoded, root) == value)) std::abort();
  } catch (const StrictJsonError&) {
  }
  return 0;
}
