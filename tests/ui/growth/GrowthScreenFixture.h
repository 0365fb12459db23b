#pragma once

#include "GrowthFixture.h"
#include "support/ScreenTestBed.h"

namespace corvane::test {

// The referral and subscription screens loaded offscreen over a real session against the
// loopback backend, with recording clipboard, share service and opener and a manual delay. The
// account screens' factory is there too, for the sign-in form these screens push.
class GrowthScreenFixture : public GrowthFixture, public ScreenTestBed {
 public:
  GrowthScreenFixture() : ScreenTestBed(*this, *this) {}

  bool load(const char* file) { return loadScreen("Growth", file); }
};

}  // namespace corvane::test
