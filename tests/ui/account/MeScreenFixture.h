#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QtGlobal>
#include <memory>

#include "app/AppSettings.h"
#include "app/Translator.h"
#include "platform/AppGroupContainer.h"
#include "routes/RouteStore.h"
#include "support/FakeLatencyMeasurer.h"
#include "support/ManualDelay.h"
#include "support/QmlScreen.h"
#include "support/RecordingClipboard.h"
#include "support/RecordingShareService.h"
#include "support/RecordingUrlOpener.h"
#include "tunnel/DiagnosticsLog.h"
#include "tunnel/VPNController.h"
#include "ui/AlertCenter.h"
#include "ui/QmlScreens.h"
#include "ui/ScreenServices.h"
#include "ui/UiTheme.h"
#include "ui/account/AccountFixture.h"
#include "ui/account/AccountScreens.h"

namespace corvane::test {

// The Me tab's screens loaded offscreen over a real session against the fake backend, with the
// root view's alert host above them and waits that end when the test says so.
class MeScreenFixture : public AccountFixture {
 public:
  MeScreenFixture() {
    QmlScreenModels models;
    models.theme = &theme;
    models.settings = &settings;
    models.translator = &translator;
    models.session = session.get();
    models.scenePhase = &scene;
    models.alerts = &alerts;
    models.accountScreens = &screens;
    QmlScreens::exposeModels(screen.engine(), models);
  }
  ~MeScreenFixture() override { delay.finishAll(); }

  bool loadMe() {
    return screen.loadWithAlertHost(QmlScreens::screenUrl("Account", "MeView"));
  }
  bool shown(const QString& name) { return screen.isShown(name); }
  QString text(const QString& name) { return screen.text(name); }

  AppSettings settings{prefs};
  Translator translator{settings};
  UiTheme theme;
  FakeLatencyMeasurer measurer;
  RouteStore routes{prefs, clock, measurer};
  DiagnosticsLog log{AppGroupContainer(dir.filePath(QStringLiteral("group"))), clock};
  VPNController vpn{log};
  RecordingUrlOpener opener;
  RecordingClipboard clipboard;
  RecordingShareService share;
  ManualDelay delay;
  AlertCenter alerts;
  AccountScreens screens{ScreenServices{settings, *session, vpn, routes, log, prefs, clock, scene,
                                        opener, clipboard, share, delay, alerts, Navigator{},
                                        QUrl(QStringLiteral("https://www.corvane.example"))}};
  QmlScreen screen;
};

}  // namespace corvane::test
