// Decoders of the device list and the referral answers.

#include <cstddef>
#include <cstdint>

#include "FuzzRoundTrip.h"
#include "session/AccountTypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane;
  const QByteArray body = fuzz::bytes(data, size);
  // Each decoder gets the same whole body: a decoding error ends only that helper call, so input
  // refused by one type still reaches the next.
  fuzz::decodeAndRoundTrip<DevicesListResponse>(body, "DevicesListResponse");
  fuzz::decodeAndRoundTrip<ReferralMeResponse>(body, "ReferralMeResponse");
  fuzz::decodeAndRoundTrip<ReferralHistoryResponse>(body, "ReferralHistoryResponse");
  return 0;
}
