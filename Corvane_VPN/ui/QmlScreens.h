#pragma once

class QQmlEngine;

namespace corvane {

class AppSession;
class AppSettings;
class ContentViewModel;
class HomeViewModel;
class MacAppUpdateManager;
class RegionPickerModel;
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
  // The Home tab builds its screen only when both are given.
  HomeViewModel* home = nullptr;              // HomeModel
  RegionPickerModel* regionPicker = nullptr;  // RegionPickerModel
};

namespace QmlScreens {

// The root QML file of the popover.
inline constexpr char kRootViewUrl[] = "qrc:/corvane/ui/ContentView.qml";

// Exposes `models` to `engine`; call once per engine before loading any screen into it.
void exposeModels(QQmlEngine& engine, const QmlScreenModels& models);

}  // namespace QmlScreens

}  // namespace corvane
