/*
 * Prepares a QML engine for the screens and gives it the application's objects as singletons.
 * exposeModels() first runs prepareEngine(), which adds the import path, registers the types and
 * supplies a default alert center, and then exposes each model by name. Both have to run before
 * any screen is loaded into the engine.
 */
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
#include "ui/ControlAccessible.h"
#include "ui/FramePresented.h"
#include "ui/UiTheme.h"
#include "ui/account/AccountScreens.h"
#include "ui/growth/GrowthScreens.h"
#include "ui/home/ContentViewModel.h"
#include "ui/growth/GrowthScreens.h"
#include "ui/home/HomeQmlTypes.h"
#include "ui/home/HomeScreens.h"

namespace corvane::QmlScreens {

namespace {

// Named even when absent (then null), so that screens which do not use an object load without it.
template <typename T>
void exposeIfPresent(QQmlEngine& engine, const char* name, T* object) {
  // T comes from the pointer's declared type, so the singleton is registered with its proper type
  // even when the pointer is null.
  QmlSingletons::expose(engine, name, object);
}

}  // namespace

// For example, "Home" and "HomeView" give qrc:/qt/qml/Corvane/Home/HomeView.qml.
QUrl screenUrl(const char* module, const char* file) {
  return QUrl(QStringLiteral("%1/Corvane/%2/%3.qml")
                  .arg(QLatin1String(kImportPath), QLatin1String(module), QLatin1String(file)));
}

void prepareEngine(QQmlEngine& engine) {
  const QString path = QString::fromLatin1(kImportPath);
  // The import path also marks an engine as prepared. Without this return, a repeated call would
  // put a new default center over the "Alerts" object exposed since.
  if (engine.importPathList().contains(path)) return;
  engine.addImportPath(path);
  ControlAccessible::install();
  // Type registration holds for the whole process, not for one engine, so it is done once.
  static const bool registered = [] {
    qmlRegisterType<FramePresented>("Corvane", 1, 0, "FramePresented");
    return true;
  }();
  Q_UNUSED(registered);
  registerHomeQmlTypes();
  registerGrowthQmlTypes();
  // Every popover has an alert host; exposeModels may give the engine another center.
  QmlSingletons::expose(engine, "Alerts", new AlertCenter(&engine));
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
  // Skipped when null, unlike the others, because exposing null would hide the engine's own
  // center.
  if (models.alerts) QmlSingletons::expose(engine, "Alerts", models.alerts);
  exposeIfPresent(engine, "HomeScreens", models.homeScreens);
  exposeIfPresent(engine, "AccountScreens", models.accountScreens);
  exposeIfPresent(engine, "GrowthScreens", models.growthScreens);
  if (models.translator) models.translator->attachTo(engine);
}

}  // namespace corvane::QmlScreens
