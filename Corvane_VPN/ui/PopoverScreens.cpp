#include "ui/PopoverScreens.h"

#include <QQuickView>

#include "app/MacAppState.h"
#include "app/MacAppUpdateManager.h"
#include "app/Translator.h"
#include "app/TunnelFlows.h"
#include "platform/Clipboard.h"
#include "platform/ScenePhase.h"
#include "platform/ShareService.h"
#include "platform/UrlOpener.h"
#include "routes/RouteStore.h"
#include "session/AppSession.h"
#include "support/BuildConfig.h"
#include "tunnel/DiagnosticsLog.h"
#include "tunnel/VPNController.h"
#include "ui/AlertCenter.h"
#include "ui/Delay.h"
#include "ui/QmlScreens.h"
#include "ui/UiTheme.h"
#include "ui/account/AccountScreens.h"
#include "ui/growth/GrowthScreens.h"
#include "ui/home/AccountRights.h"
#include "ui/home/ContentViewModel.h"
#include "ui/home/HomeViewModel.h"
#include "ui/home/RegionPickerModel.h"

namespace corvane {

namespace {

QCoro::Task<void> noWork() { co_return; }

}  // namespace

MacAppDelegate::Platform PopoverScreens::applicationPlatform() {
  MacAppDelegate::Platform platform = MacAppDelegate::Platform::forApplication();
  platform.makeContent = [](MacAppState& state, const MacAppDelegate::Platform& platform) {
    return std::make_unique<PopoverScreens>(state, platform.webOrigin);
  };
  return platform;
}

PopoverScreens::PopoverScreens(MacAppState& state, const QUrl& webOrigin, QObject* parent)
    : QObject(parent), state_(state), webOrigin_(webOrigin) {
  const MacAppState::Dependencies& deps = state.dependencies();
  theme_ = std::make_unique<UiTheme>();
  translator_ = std::make_unique<Translator>(state.appSettings());
  appUpdate_ = std::make_unique<MacAppUpdateManager>(*deps.network, *deps.preferences, *deps.clock,
                                                     webOrigin_,
                                                     QString::fromUtf8(build::kAppVersion));
  scenePhase_ = std::make_unique<ApplicationScenePhase>();
  urlOpener_ = deps.urlOpener ? deps.urlOpener : std::make_shared<DesktopUrlOpener>();
  clipboard_ = std::make_unique<SystemClipboard>();
  share_ = std::make_unique<DesktopShareService>(*clipboard_, *urlOpener_);
  delay_ = std::make_unique<SteadyDelay>();
  alerts_ = std::make_unique<AlertCenter>();

  ContentViewModel::Models models{state.vpn(), state.routeStore(), state.appSession(),
                                  *appUpdate_, *deps.diagnostics,  *deps.preferences,
                                  *urlOpener_, *scenePhase_,       webOrigin_};
  ContentViewModel::Actions actions{[&state] { return state.activateIfNeeded(); },
                                    [&state] { return state.toggleConnection(); },
                                    [&state, flows = deps.tunnelFlows] {
                                      return flows ? flows->disconnect(state.vpn()) : noWork();
                                    }};
  content_ = std::make_unique<ContentViewModel>(std::move(models), std::move(actions));
  buildHomeModels();

  ContentViewModel* content = content_.get();
  ScreenServices services{state.appSettings(),
                          state.appSession(),
                          state.vpn(),
                          state.routeStore(),
                          *deps.diagnostics,
                          *deps.preferences,
                          *deps.clock,
                          *scenePhase_,
                          *urlOpener_,
                          *clipboard_,
                          *share_,
                          *delay_,
                          *alerts_,
                          Navigator{[content](AppTab tab) { content->selectTab(tab); },
                                    [content] { content->openSettings(); },
                                    [content] { content->closeSettings(); },
                                    [content] { content->requestVPNDataConsent(); }},
                          webOrigin_};
  accountScreens_ = std::make_unique<AccountScreens>(services);
  growthScreens_ = std::make_unique<GrowthScreens>(services);
}

PopoverScreens::~PopoverScreens() = default;

void PopoverScreens::buildHomeModels() {
  MacAppState& state = state_;
  VPNController* vpn = &state.vpn();
  RouteStore* routes = &state.routeStore();
  AppSession* session = &state.appSession();
  std::shared_ptr<TunnelFlows> flows = state.dependencies().tunnelFlows;

  home_ = std::make_unique<HomeViewModel>(*vpn, *routes, AccountRights::of(*session));
  home_->setToggle([&state] { return state.toggleConnection(); });

  RegionPickerModel::TunnelActions tunnel;
  tunnel.activateSystemExtension = [vpn, flows] {
    return flows ? flows->activateSystemExtension(*vpn) : vpn->activateSystemExtension();
  };
  tunnel.stopCurrentTunnelForReconnect = [vpn] { return vpn->stopCurrentTunnelForReconnect(); };
  tunnel.connect = [vpn, routes, session, flows](VPNRoute route, RouteSelectionMode mode) {
    return flows ? flows->connect(*vpn, std::move(route), mode, *routes, *session) : noWork();
  };
  regionPicker_ =
      std::make_unique<RegionPickerModel>(*vpn, *routes, AccountRights::of(*session),
                                          *state.dependencies().diagnostics, std::move(tunnel));

  // The root view owns the consent and the tabs; both screens follow and ask it.
  ContentViewModel* content = content_.get();
  HomeViewModel* home = home_.get();
  RegionPickerModel* picker = regionPicker_.get();
  auto followConsent = [content, home, picker] {
    home->setHasAcceptedVPNDataConsent(content->hasAcceptedVPNDataConsent());
    picker->setHasAcceptedVPNDataConsent(content->hasAcceptedVPNDataConsent());
  };
  followConsent();
  connect(content, &ContentViewModel::hasAcceptedVPNDataConsentChanged, home, followConsent);
  connect(home, &HomeViewModel::requestVPNDataConsent, content,
          &ContentViewModel::requestVPNDataConsent);
  connect(home, &HomeViewModel::upgradeTapped, content, &ContentViewModel::upgradeTapped);
  connect(picker, &RegionPickerModel::requestVPNDataConsent, content,
          &ContentViewModel::requestVPNDataConsent);
  connect(picker, &RegionPickerModel::upgradeTapped, content, &ContentViewModel::upgradeTapped);
}

bool PopoverScreens::load(QQuickView& view) {
  scenePhase_->setWindow(&view);
  QmlScreenModels exposed;
  exposed.theme = theme_.get();
  exposed.settings = &state_.appSettings();
  exposed.translator = translator_.get();
  exposed.vpn = &state_.vpn();
  exposed.routeStore = &state_.routeStore();
  exposed.session = &state_.appSession();
  exposed.appUpdate = appUpdate_.get();
  exposed.scenePhase = scenePhase_.get();
  exposed.content = content_.get();
  exposed.alerts = alerts_.get();
  exposed.home = home_.get();
  exposed.regionPicker = regionPicker_.get();
  exposed.accountScreens = accountScreens_.get();
  exposed.growthScreens = growthScreens_.get();
  QmlScreens::exposeModels(*view.engine(), exposed);
  view.setSource(QUrl(QString::fromLatin1(QmlScreens::kRootViewUrl)));
  return view.status() == QQuickView::Ready;
}

void PopoverScreens::shown(bool firstTime) {
  if (firstTime) {
    content_->rootViewShown();
  } else {
    content_->rootViewAppeared();
  }
}

}  // namespace corvane
