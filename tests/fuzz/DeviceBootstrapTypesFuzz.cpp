// Decoders of the bootstrap and auth answers and of the two secret-store records.

#include <cstddef>
#include <cstdint>

#include "FuzzRoundTrip.h"
#include "session/DeviceBootstrapTypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane;
  const QByteArray body = fuzz::bytes(data, size);
  fuzz::decodeAndRoundTrip<DeviceBootstrapResponse>(body, "DeviceBootstrapResponse");
  fuzz::decodeAndRoundTrip<AuthRefreshResponse>(body, "AuthRefreshResponse");
  fuzz::decodeAndRoundTrip<APIErrorResponse>(body, "APIErrorResponse");
  // The stored records are fed the same bytes as the answers, whether or not those decoded. A
  // record that decodes but comes back different after encoding aborts the run, as does an
  // encoding that no longer decodes.
  fuzz::decodeAndRoundTrip<StoredAuthSession>(body, "StoredAuthSession");
  fuzz::decodeAndRoundTrip<AccountPasswordCredential>(body, "AccountPasswordCredential");
  return 0;
}
