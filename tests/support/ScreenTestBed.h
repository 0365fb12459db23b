#pragma once

#include "app/Translator.h"
#include "routes/RouteStore.h"
#include "support/FakeLatencyMeasurer.h"
#include "support/QmlScreen.h"
#include "support/ScreenServiceFakes.h"
#include "support/SessionTestBed.h"
#include "tunnel/VPNController.h"
#include "ui/AlertCenter.h"
#include "ui/ScreenServices.h"
#include "ui/UiTheme.h"
#include "ui/account/AccountScreens.h"
#include "ui/growth/GrowthScreens.h"

namespace corvane::test {

// The account and growth screen factories over a test bed's session and the fakes, with what
// else they hand their view models, and an offscreen QmlScreen whose engine knows them and the
// theme, settings, translator and alerts by the singleton names the screens import.
class ScreenTestBed {
 public:
  // `bed` and `fakes` outlive this.
  ScreenTestBed(SessionTestBed& bed, ScreenServiceFakes& fakes);
  Q_DISABLE_COPY_MOVE(ScreenTestBed)

  // Loads the screen `file` of `module` (QmlScreens::screenUrl) on its own, or filling a popover
  // under the root view's alert host; false with the QML errors printed when it fails.
  bool loadScreen(const char* module, const char* file);
  bool loadScreenWithAlertHost(const char* module, const char* file);

  FakeLatencyMeasurer measurer;
  RouteStore routes;
  VPNController vpn;
  AlertCenter alerts;
  UiTheme theme;
  Translator translator;
  ScreenServices services;
  AccountScreens accountScreens{services};
  GrowthScreens growthScreens{services};
  QmlScreen screen;
};

}  // namespace corvane::test
