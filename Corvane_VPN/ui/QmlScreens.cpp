#include "ui/QmlScreens.h"

#include "app/AppSettings.h"
#include "app/MacAppUpdateManager.h"
#include "app/Translator.h"
#include "platform/ScenePhase.h"
#include "routes/RouteStore.h"
#include "session/AppSession.h"
#include "tunnel/VPNController.h"
#include "ui/QmlSingletons.h"
#include "ui/UiTheme.h"
#include "ui/home/ContentViewModel.h"
#include "ui/home/HomeQmlTypes.h"
#include "ui/home/HomeViewModel.h"
#include "ui/home/RegionPickerModel.h"

namespace corvane::QmlScreens {

namespace {

template <typename T>
void exposeIfPresent(QQmlEngine& engine, const char* name, T* object) {
  if (object) QmlSingletons::expose(engine, name, object);
}

}  // namespace

void exposeModels(QQmlEngine& engine, const QmlScreenModels& models) {
  exposeIfPresent(engine, "Theme", models.theme);
  exposeIfPresent(engine, "Settings", models.settings);
  exposeIfPresent(engine, "Translator", models.translator);
  exposeIfPresent(engine, "VPN", models.vpn);
  exposeIfPresent(engine, "Routes", models.routeStore);
  exposeIfPresent(engine, "Session", models.session);
  exposeIfPresent(engine, "Updates", models.appUpdate);
  exposeIfPresent(engine, "ScenePhase", models.scenePhase);
  exposeIfPresent(engine, "Content", models.content);
  // Always named, so that the Home tab loads (empty) without them.
  registerHomeQmlTypes();
  QmlSingletons::expose(engine, "HomeModel", models.home);
  QmlSingletons::expose(engine, "RegionPickerModel", models.regionPicker);
  if (models.translator) models.translator->attachTo(engine);
}

}  // namespace corvane::QmlScreens
