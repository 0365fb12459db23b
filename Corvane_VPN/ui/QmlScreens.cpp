#include "ui/QmlScreens.h"

#include "app/AppSettings.h"
#include "app/MacAppUpdateManager.h"
#include "app/Translator.h"
#include "platform/ScenePhase.h"
#include "routes/RouteStore.h"
#include "session/AppSession.h"
#include "tunnel/VPNController.h"
#include "ui/AlertCenter.h"
#include "ui/QmlSingletons.h"
#include "ui/UiTheme.h"
#include "ui/account/AccountScreens.h"
#include "ui/growth/GrowthScreens.h"
#include "ui/home/ContentViewModel.h"
#include "ui/home/HomeQmlTypes.h"
#include "ui/home/HomeViewModel.h"
#include "ui/home/RegionPickerModel.h"

namespace corvane::QmlScreens {

namespace {

// Named even when absent (then null), so that screens which do not use an object load without it.
template <typename T>
void exposeIfPresent(QQmlEngine& engine, const char* name, T* object) {
  QmlSingletons::expose(engine, name, object);
}

}  // namespace

QUrl screenUrl(const char* module, const char* file) {
  return QUrl(QStringLiteral("%1/Corvane/%2/%3.qml")
                  .arg(QLatin1String(kImportPath), QLatin1String(module), QLatin1String(file)));
}

void prepareEngine(QQmlEngine& engine) {
  const QString path = QString::fromLatin1(kImportPath);
  if (!engine.importPathList().contains(path)) engine.addImportPath(path);
  registerHomeQmlTypes();
}

void exposeModels(QQmlEngine& engine, const QmlScreenModels& models) {
  prepareEngine(engine);
  exposeIfPresent(engine, "Theme", models.theme);
  exposeIfPresent(engine, "Settings", models.settings);
  exposeIfPresent(engine, "Translator", models.translator);
  exposeIfPresent(engine, "VPN", models.vpn);
  exposeIfPresent(engine, "Routes", models.routeStore);
  exposeIfPresent(engine, "Session", models.session);
  exposeIfPresent(engine, "Updates", models.appUpdate);
  exposeIfPresent(engine, "ScenePhase", models.scenePhase);
  exposeIfPresent(engine, "Content", models.content);
  // Every popover has an alert host; without a given center the engine gets its own.
  exposeIfPresent(engine, "Alerts", models.alerts ? models.alerts : new AlertCenter(&engine));
  exposeIfPresent(engine, "AccountScreens", models.accountScreens);
  exposeIfPresent(engine, "GrowthScreens", models.growthScreens);
  // Always named, so that the Home tab loads (empty) without them.
  QmlSingletons::expose(engine, "HomeModel", models.home);
  QmlSingletons::expose(engine, "RegionPickerModel", models.regionPicker);
  if (models.translator) models.translator->attachTo(engine);
}

}  // namespace corvane::QmlScreens
