#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>

#include "app/MacAppState.h"
#include "platform/ProcessActivity.h"

class QQmlEngine;
class QQuickView;

namespace corvane {

class ApplicationScenePhase;
class ContentViewModel;
class HomeViewModel;
class MacAppUpdateManager;
class MacMenuBarController;
class RegionPickerModel;
class StatusItem;
class Translator;
class UiTheme;
class UrlOpener;

// The application's delegate: owns the root state for the life of the process, and from launch
// to termination the menu-bar controller with the popover that hosts the root view.
class MacAppDelegate final : public QObject {
  Q_OBJECT
 public:
  // The desktop pieces; tests replace the status item.
  struct Platform {
    std::function<std::unique_ptr<StatusItem>()> makeStatusItem;
    std::shared_ptr<ProcessActivity> processActivity;
    // The root view's QML. Empty: the root view when it is built in, else a placeholder.
    QUrl rootViewUrl;
    // Runs on the root view's engine before its QML loads, e.g. to expose the models to QML.
    std::function<void(QQmlEngine&, MacAppState&)> prepareEngine;
    // The maker's web host: update feed, download and privacy pages.
    QUrl webOrigin;

    // The system tray and the desktop process.
    static Platform forApplication();
  };

  static constexpr char kRootViewUrl[] = "qrc:/corvane/ui/ContentView.qml";
  static constexpr char kTerminationReason[] =
      "Corvane must stay alive while its menu bar item is available.";
  static constexpr char kActivityReason[] = "Corvane menu bar app is running.";

  // Creates the root state; nothing is shown and no network is touched.
  explicit MacAppDelegate(MacAppState::Dependencies dependencies,
                          Platform platform = Platform::forApplication(),
                          QObject* parent = nullptr);
  ~MacAppDelegate() override;
  Q_DISABLE_COPY_MOVE(MacAppDelegate)

  // Keeps the process alive without windows, begins the lifetime activity, builds the status
  // item, menu and popover (with the root view loaded but not shown), and ends them all when the
  // application is about to quit. Without a status area the popover opens as a window at once.
  void applicationDidFinishLaunching();
  // Removes the status item and ends the lifetime activity.
  void applicationWillTerminate();
  // Shows the popover as "Open Corvane VPN" does (a later launch of the app asks for it).
  void showPopover();

  MacAppState& appState() const { return *appState_; }
  MacMenuBarController* menuBarController() const { return menuBarController_.get(); }
  // The view that hosts the root view; none before launch and after termination.
  QQuickView* popover() const;

 signals:
  // The root view was shown for the first time; its start-up work begins now.
  void rootViewFirstShown();

 private:
  void loadRootView(QQuickView& view);
  // The root view's own objects, exposed to the popover's QML engine.
  void buildScreens(QQuickView& view);
  // The Home tab's two models, tied to the root view's consent and tabs.
  void buildHomeModels();
  void startRootView();

  std::unique_ptr<MacAppState> appState_;
  Platform platform_;
  // What the screens see besides the root state's models; they go after the popover.
  std::unique_ptr<UiTheme> theme_;
  std::unique_ptr<Translator> translator_;
  std::unique_ptr<MacAppUpdateManager> appUpdate_;
  std::unique_ptr<ApplicationScenePhase> scenePhase_;
  std::shared_ptr<UrlOpener> urlOpener_;
  std::unique_ptr<ContentViewModel> content_;
  std::unique_ptr<HomeViewModel> home_;
  std::unique_ptr<RegionPickerModel> regionPicker_;
  std::unique_ptr<ProcessActivity::Token> lifetimeActivity_;
  std::unique_ptr<MacMenuBarController> menuBarController_;
  QPointer<QQuickView> popoverView_;
  bool hostsPlaceholder_ = false;
};

}  // namespace corvane
