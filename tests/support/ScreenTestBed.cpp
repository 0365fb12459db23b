/*
 * Wires a session test bed and the platform fakes into the screen factories, then hands the models
 * to the QML engine. That happens in the constructor, so the models are in place before either
 * load method creates a screen.
 */
#include "support/ScreenTestBed.h"

#include "ui/QmlScreens.h"

namespace corvane::test {

namespace {

const QUrl kWebOrigin(QStringLiteral("https://www.corvane.example"));

}  // namespace

// Members are built in the header's order, not this list's: measurer exists before routes takes
// it, and services before the two factories made from it. bed.session is dereferenced here, so it
// must not be null.
ScreenTestBed::ScreenTestBed(SessionTestBed& bed, ScreenServiceFakes& fakes)
    : routes(bed.preferences, bed.clock, measurer),
      vpn(bed.log),
      theme(bed.settings),
      translator(bed.settings),
      services{bed.settings,    *bed.session, vpn,         routes,       bed.log,
               bed.preferences, bed.clock,    fakes.scene, fakes.opener, fakes.clipboard,
               fakes.share,     fakes.delay,  alerts,      Navigator{},  kWebOrigin} {
  QmlScreenModels models;
  models.theme = &theme;
  models.settings = &bed.settings;
  models.translator = &translator;
  models.session = bed.session.get();
  models.scenePhase = &fakes.scene;
  models.alerts = &alerts;
  models.accountScreens = &accountScreens;
  models.growthScreens = &growthScreens;
  QmlScreens::exposeModels(screen.engine(), models);
}

bool ScreenTestBed::loadScreen(const char* module, const char* file) {
  return screen.load(QmlScreens::screenUrl(module, file));
}

bool ScreenTestBed::loadScreenWithAlertHost(const char* module, const char* file) {
  return screen.loadWithAlertHost(QmlScreens::screenUrl(module, file));
}

}  // namespace corvane::test
