#pragma once

#include "support/ScreenTestBed.h"
#include "ui/account/AccountFixture.h"

namespace corvane::test {

// The Me tab's screens loaded offscreen over a real session against the fake backend, with the
// root view's alert host above them and waits that end when the test says so.
class MeScreenFixture : public AccountFixture, public ScreenTestBed {
 public:
  MeScreenFixture() : ScreenTestBed(*this, *this) {}
  ~MeScreenFixture() override { delay.finishAll(); }

  bool loadMe() { return loadScreenWithAlertHost("Account", "MeView"); }
  bool shown(const QString& name) { return screen.isShown(name); }
  QString text(const QString& name) { return screen.text(name); }
};

}  // namespace corvane::test
