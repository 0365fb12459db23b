#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>

#include "app/MacAppState.h"
#include "app/PopoverContent.h"
#include "platform/ProcessActivity.h"

class QQmlEngine;
class QQuickView;

namespace corvane {

class MacMenuBarController;
class StatusItem;

// The application's delegate: owns the root state for the life of the process, and from launch
// to termination the menu-bar controller with the popover that hosts the root view.
class MacAppDelegate final : public QObject {
  Q_OBJECT
 public:
  // The desktop pieces; tests replace the status item.
  struct Platform {
    std::function<std::unique_ptr<StatusItem>()> makeStatusItem;
    std::shared_ptr<ProcessActivity> processActivity;
    // Builds the popover's content (the root view and its screens) once, at launch. Without it
    // the popover hosts `rootViewUrl`, or a placeholder.
    std::function<std::unique_ptr<PopoverContent>(MacAppState&, const Platform&)> makeContent;
    // Without `makeContent`: the QML the popover hosts; empty for the placeholder.
    QUrl rootViewUrl;
    // Without `makeContent`: runs on the popover's engine before its QML loads.
    std::function<void(QQmlEngine&, MacAppState&)> prepareEngine;
    // The maker's web host: update feed, download and privacy pages.
    QUrl webOrigin;

    // The system tray and the desktop process, without content. The application's own platform,
    // with the screens, is PopoverScreens::applicationPlatform().
    static Platform desktop();
  };
  static constexpr char kTerminationReason[] =
      "Corvane must stay alive while its menu bar item is available.";
  static constexpr char kActivityReason[] = "Corvane menu bar app is running.";

  // Creates the root state; nothing is shown and no network is touched.
  explicit MacAppDelegate(MacAppState::Dependencies dependencies,
                          Platform platform = Platform::desktop(),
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
  // Ends the application as the menu's "Quit" does (a termination signal asks for it).
  void quit();

  MacAppState& appState() const { return *appState_; }
  MacMenuBarController* menuBarController() const { return menuBarController_.get(); }
  // The view that hosts the root view; none before launch and after termination.
  QQuickView* popover() const;

 signals:
  // The root view was shown for the first time; its start-up work begins now.
  void rootViewFirstShown();

 private:
  void loadRootView(QQuickView& view);
  void rootViewShown(bool firstTime);

  std::unique_ptr<MacAppState> appState_;
  Platform platform_;
  // The screens; they go after the popover that shows them and before the root state.
  std::unique_ptr<PopoverContent> content_;
  std::unique_ptr<ProcessActivity::Token> lifetimeActivity_;
  std::unique_ptr<MacMenuBarController> menuBarController_;
  QPointer<QQuickView> popoverView_;
  bool hostsPlaceholder_ = false;
};

}  // namespace corvane
