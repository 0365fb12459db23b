#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <memory>

#include "app/MacAppDelegate.h"
#include "app/PopoverContent.h"
#include "ui/ScreenServices.h"

namespace corvane {

class AccountScreens;
class AlertCenter;
class ApplicationScenePhase;
class Clipboard;
class ContentViewModel;
class Delay;
class GrowthScreens;
class HomeScreens;
class MacAppState;
class MacAppUpdateManager;
class ShareService;
class Translator;
class UiTheme;
class UrlOpener;

// The popover's screens over the application's state: the root view's model, the shared objects
// every screen sees (theme, translator, update manager, scene phase, alerts, platform services)
// and the screen factories, wired together and exposed to the popover's QML engine.
class PopoverScreens final : public QObject, public PopoverContent {
  Q_OBJECT
 public:
  // `state` outlives this object; `webOrigin` is the maker's web host.
  PopoverScreens(MacAppState& state, const QUrl& webOrigin, QObject* parent = nullptr);
  ~PopoverScreens() override;
  Q_DISABLE_COPY_MOVE(PopoverScreens)

  // The application's desktop pieces with these screens as the popover's content.
  static MacAppDelegate::Platform applicationPlatform();

  bool load(QQuickView& view) override;
  void shown(bool firstTime) override;

  ContentViewModel& content() const { return *content_; }
  AlertCenter& alerts() const { return *alerts_; }

 private:
  void buildHomeScreens();

  MacAppState& state_;
  QUrl webOrigin_;
  std::unique_ptr<UiTheme> theme_;
  std::unique_ptr<Translator> translator_;
  std::unique_ptr<MacAppUpdateManager> appUpdate_;
  std::unique_ptr<ApplicationScenePhase> scenePhase_;
  std::shared_ptr<UrlOpener> urlOpener_;
  std::unique_ptr<Clipboard> clipboard_;
  std::unique_ptr<ShareService> share_;
  std::unique_ptr<Delay> delay_;
  std::unique_ptr<AlertCenter> alerts_;
  std::unique_ptr<ContentViewModel> content_;
  std::unique_ptr<HomeScreens> homeScreens_;
  std::unique_ptr<AccountScreens> accountScreens_;
  std::unique_ptr<GrowthScreens> growthScreens_;
  // The view the screens are loaded into, and whether it has put a frame on screen.
  QPointer<QQuickView> view_;
  bool framePresented_ = false;
};

}  // namespace corvane
