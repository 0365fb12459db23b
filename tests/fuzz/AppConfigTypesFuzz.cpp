// Decoders of the plan catalogue and the node list.

#include <cstddef>
#include <cstdint>

#include "FuzzRoundTrip.h"
#include "session/AppConfigTypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane;
  const QByteArray body = fuzz::bytes(data, size);
  fuzz::decodeAndRoundTrip<PlansConfigResponse>(body, "PlansConfigResponse");
  fuzz::decodeAndRoundTrip<NodesConfigResponse>(body, "NodesConfigResponse");
  return 0;
}
