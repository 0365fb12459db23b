#pragma once

#include <QTemporaryDir>
#include <memory>

#include "GrowthFixture.h"
#include "app/Translator.h"
#include "platform/AppGroupContainer.h"
#include "platform/ScenePhase.h"
#include "routes/RouteStore.h"
#include "support/FakeLatencyMeasurer.h"
#include "support/QmlScreen.h"
#include "tunnel/DiagnosticsLog.h"
#include "tunnel/VPNController.h"
#include "ui/AlertCenter.h"
#include "ui/QmlScreens.h"
#include "ui/UiTheme.h"
#include "ui/account/AccountScreens.h"
#include "ui/growth/GrowthScreens.h"

namespace corvane::test {

// The referral and subscription screens loaded offscreen over a real session against the
// loopback backend, with recording clipboard, share service and opener and a manual delay. The
// account screens' factory is there too, for the sign-in form these screens push.
class GrowthScreenFixture : public GrowthFixture {
 public:
  GrowthScreenFixture() {
    QmlScreenModels models;
    models.theme = &theme;
    models.settings = &settings;
    models.translator = &translator;
    models.session = session.get();
    models.alerts = &alerts;
    models.growthScreens = &screens;
    models.accountScreens = &accountScreens;
    QmlScreens::exposeModels(screen.engine(), models);
  }

  bool load(const char* file) { return screen.load(QmlScreens::screenUrl("Growth", file)); }

  FakeLatencyMeasurer measurer;
  RouteStore routes{preferences, clock, measurer};
  DiagnosticsLog log{AppGroupContainer(dir.filePath(QStringLiteral("group"))), clock};
  VPNController vpn{log};
  ApplicationScenePhase scenePhase;
  AlertCenter alerts;
  UiTheme theme;
  Translator translator{settings};
  ScreenServices services{
      settings,  *session,    vpn,
      routes,    log,         preferences,
      clock,     scenePhase,  opener,
      clipboard, share,       delay,
      alerts,    Navigator{}, QUrl(QStringLiteral("https://www.corvane.example"))};
  GrowthScreens screens{services};
  AccountScreens accountScreens{services};
  QmlScreen screen;
};

}  // namespace corvane::test
