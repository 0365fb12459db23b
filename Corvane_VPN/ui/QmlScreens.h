#pragma once

#include <QUrl>

class QQmlEngine;

namespace corvane {

class AccountScreens;
class AlertCenter;
class AppSession;
class AppSettings;
class ContentViewModel;
class GrowthScreens;
class HomeScreens;
class MacAppUpdateManager;
class RouteStore;
class ScenePhase;
class Translator;
class UiTheme;
class VPNController;

// The objects the screens see, by the singleton names of `import Corvane 1.0`. Objects left null
// are not exposed (tests load single screens over a few of them).
struct QmlScreenModels {
  UiTheme* theme = nullptr;                  // Theme
  AppSettings* settings = nullptr;           // Settings
  Translator* translator = nullptr;          // Translator; also makes qsTr() use our table
  VPNController* vpn = nullptr;              // VPN
  RouteStore* routeStore = nullptr;          // Routes
  AppSession* session = nullptr;             // Session
  MacAppUpdateManager* appUpdate = nullptr;  // Updates
  ScenePhase* scenePhase = nullptr;          // ScenePhase
  ContentViewModel* content = nullptr;       // Content
  AlertCenter* alerts = nullptr;             // Alerts; null: the engine's own
  // The screen factories; a tab whose factory is absent stays empty.
  HomeScreens* homeScreens = nullptr;        // HomeScreens
  AccountScreens* accountScreens = nullptr;  // AccountScreens
  GrowthScreens* growthScreens = nullptr;    // GrowthScreens
};

namespace QmlScreens {

// Where the QML modules live (`import Corvane.Home`, ...), and the root QML file of the popover.
inline constexpr char kImportPath[] = "qrc:/qt/qml";
inline constexpr char kRootViewUrl[] = "qrc:/qt/qml/Corvane/Home/ContentView.qml";

// The address of a screen's QML file by module and file name: ("Home", "HomeView").
QUrl screenUrl(const char* module, const char* file);

// Makes the QML modules and the drawn items known to `engine`; exposeModels does it too. Call
// before loading any screen; repeated calls do nothing more.
void prepareEngine(QQmlEngine& engine);

// Exposes `models` to `engine`; call once per engine before loading any screen into it.
void exposeModels(QQmlEngine& engine, const QmlScreenModels& models);

}  // namespace QmlScreens

}  // namespace corvane
