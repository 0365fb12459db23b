/*
 * Builds the popover's models, services and screen factories over the application state, then
 * hands them to a QML engine. The constructor goes from the services to the root view's model and
 * on to the factories, which need that model for navigation and consent. load() connects a view,
 * exposes the models and only then loads the root QML; shown() afterwards passes each showing to
 * the root model. The view pointer and the frame flag set by load() decide how long the first
 * activation waits.
 */
#include "ui/PopoverScreens.h"

#include <QCoroFuture>
#include <QQuickView>

#include "app/MacAppState.h"
#include "app/MacAppUpdateManager.h"
#include "app/Translator.h"
#include "app/TunnelFlows.h"
#include "platform/Clipboard.h"
#include "platform/ScenePhase.h"
#include "platform/ShareService.h"
#include "platform/TlsWarmUp.h"
#include "platform/UrlOpener.h"
#include "routes/RouteStore.h"
#include "session/AppSession.h"
#include "support/BuildConfig.h"
#include "support/EmissionOrDestruction.h"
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
#include "ui/home/HomeScreens.h"

namespace corvane {

namespace {

// Used where there are no tunnel flows to run: the caller can await it like a real action, and it
// finishes without suspending.
QCoro::Task<void> noWork() { co_return; }

// The activation once `view` has put its first frame on screen (at once when it has, or when
// there is no view), and, for an HTTPS backend, once Qt's TLS set-up is done on a pool thread.
// Its first requests would otherwise set up TLS, ask for the system's proxy and start the network
// threads on the GUI thread, and none of that shows in the frame. A view that goes first (at quit)
// takes the activation along.
QCoro::Task<void> activateAfterFirstFrame(QPointer<QQuickView> view, bool presented,
                                          MacAppState& state) {
  // A frame that was already presented must not be awaited, since a window with nothing new to
  // draw may not swap another for a long time.
  if (view && !presented) {
    const bool viewLives = co_await EmissionOrDestruction(view.data(), &QQuickWindow::frameSwapped);
    // False means the view was destroyed before it swapped a frame, so the activation is dropped.
    if (!viewLives) co_return;
  }
  // Only an https origin has TLS to prepare; with any other scheme, or with no view, activation
  // follows directly.
  if (view && state.dependencies().apiOrigin.scheme() == QLatin1String("https")) {
    QFuture<void> tlsReady = TlsWarmUp::start();
    co_await tlsReady;
    // The view may have been destroyed during the TLS wait. The QPointer is null by then, and the
    // state must not be activated for a popover that is gone.
    if (!view) co_return;
  }
  co_await state.activateIfNeeded();
}

// What screens may ask of the root view.
Navigator navigatorOf(ContentViewModel* content) {
  // The functions hold the bare pointer, so none may be called after `content` is destroyed.
  // PopoverScreens declares its factories after content_, and members are destroyed in reverse
  // order, so the factories go first.
  return Navigator{[content](AppTab tab) { content->selectTab(tab); },
                   [content] { content->openSettings(); }, [content] { content->closeSettings(); },
                   [content] { content->requestVPNDataConsent(); }};
}

}  // namespace

// Starts from the desktop platform and replaces only makeContent. The web origin is read from the
// platform passed in when the content is made, not from the local one here, so a change made to it
// in between still counts.
MacAppDelegate::Platform PopoverScreens::applicationPlatform() {
  MacAppDelegate::Platform platform = MacAppDelegate::Platform::desktop();
  platform.makeContent = [](MacAppState& state, const MacAppDelegate::Platform& platform) {
    return std::make_unique<PopoverScreens>(state, platform.webOrigin);
  };
  return platform;
}

PopoverScreens::PopoverScreens(MacAppState& state, const QUrl& webOrigin, QObject* parent)
    : QObject(parent), state_(state), webOrigin_(webOrigin) {
  // The network, preferences, clock and diagnostics are dereferenced below without a check, so
  // they must be set. urlOpener and tunnelFlows may be null and have fallbacks.
  const MacAppState::Dependencies& deps = state.dependencies();
  theme_ = std::make_unique<UiTheme>(state.appSettings());
  translator_ = std::make_unique<Translator>(state.appSettings());
  appUpdate_ =
      std::make_unique<MacAppUpdateManager>(*deps.network, *deps.preferences, *deps.clock,
                                            webOrigin_, QString::fromUtf8(build::kAppVersion));
  scenePhase_ = std::make_unique<ApplicationScenePhase>();
  // Shares the opener from the dependencies when there is one, which lets a caller put its own in
  // place of the desktop's. It has to exist before share_, which is built on it and on the
  // clipboard.
  urlOpener_ = deps.urlOpener ? deps.urlOpener : std::make_shared<DesktopUrlOpener>();
  clipboard_ = std::make_unique<SystemClipboard>();
  share_ = std::make_unique<DesktopShareService>(*clipboard_, *urlOpener_);
  delay_ = std::make_unique<SteadyDelay>();
  alerts_ = std::make_unique<AlertCenter>();

  ContentViewModel::Models models{state.vpn(), state.routeStore(), state.appSession(),
                                  *appUpdate_, *deps.diagnostics,  *deps.preferences,
                                  *urlOpener_, *scenePhase_,       webOrigin_};
  // The activation reads view_ and framePresented_ when it runs, not now: no view exists until
  // load(). Disconnecting goes through the tunnel flows and does nothing when there are none,
  // while toggling always goes through the state.
  ContentViewModel::Actions actions{
      [this] { return activateAfterFirstFrame(view_, framePresented_, state_); },
      [&state] { return state.toggleConnection(); },
      [&state, flows = deps.tunnelFlows] {
        return flows ? flows->disconnect(state.vpn()) : noWork();
      }};
  content_ = std::make_unique<ContentViewModel>(std::move(models), std::move(actions));
  // Needs content_, from which the Home screens take their navigator and the consent.
  buildHomeScreens();

  ContentViewModel* content = content_.get();
  // The struct is local, but its references lead to objects owned by the state or by this object's
  // members, which are declared before the factories and so outlive them.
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
                          navigatorOf(content),
                          webOrigin_};
  accountScreens_ = std::make_unique<AccountScreens>(services);
  growthScreens_ = std::make_unique<GrowthScreens>(services);
}

// Defined here because the header only forward-declares the member types, and unique_ptr needs
// them complete to delete them.
PopoverScreens::~PopoverScreens() = default;

void PopoverScreens::buildHomeScreens() {
  MacAppState& state = state_;
  VPNController* vpn = &state.vpn();
  RouteStore* routes = &state.routeStore();
  AppSession* session = &state.appSession();
  std::shared_ptr<TunnelFlows> flows = state.dependencies().tunnelFlows;

  // With no tunnel flows, activating the extension falls back to the controller itself, but
  // connecting does nothing. Stopping for a reconnect goes straight to the controller in both
  // cases. The lambdas that use the flows hold a shared pointer, which keeps them alive as long as
  // the actions.
  RegionPickerModel::TunnelActions tunnel;
  tunnel.activateSystemExtension = [vpn, flows] {
    return flows ? flows->activateSystemExtension(*vpn) : vpn->activateSystemExtension();
  };
  tunnel.stopCurrentTunnelForReconnect = [vpn] { return vpn->stopCurrentTunnelForReconnect(); };
  tunnel.connect = [vpn, routes, session, flows](VPNRoute route, RouteSelectionMode mode) {
    return flows ? flows->connect(*vpn, std::move(route), mode, *routes, *session) : noWork();
  };
  // The root view owns the consent and the tabs; the Home screens follow and ask it.
  ContentViewModel* content = content_.get();
  homeScreens_ = std::make_unique<HomeScreens>(HomeScreens::Dependencies{
      *vpn, *routes, AccountRights::of(*session), *state.dependencies().diagnostics,
      std::move(tunnel), [&state] { return state.toggleConnection(); }, navigatorOf(content)});
  // The signal reports later changes only, so the present value is copied first. With homeScreens_
  // as the context object the connection ends when it is destroyed, and the bare `home` pointer is
  // never used after that.
  homeScreens_->setHasAcceptedVPNDataConsent(content->hasAcceptedVPNDataConsent());
  connect(content, &ContentViewModel::hasAcceptedVPNDataConsentChanged, homeScreens_.get(),
          [content, home = homeScreens_.get()] {
            home->setHasAcceptedVPNDataConsent(content->hasAcceptedVPNDataConsent());
          });
}

bool PopoverScreens::load(QQuickView& view) {
  // Set before the QML loads, so that an activation started from there finds the view and waits
  // for its frame.
  view_ = &view;
  // Frames may be swapped on a render thread; with this object as the context, the flag is set on
  // its own thread. One frame is enough, hence the single shot.
  connect(
      &view, &QQuickWindow::frameSwapped, this, [this] { framePresented_ = true; },
      Qt::SingleShotConnection);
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
  exposed.homeScreens = homeScreens_.get();
  exposed.accountScreens = accountScreens_.get();
  exposed.growthScreens = growthScreens_.get();
  // The models must be in the engine before setSource(), because the root QML may look up the
  // singletons while it is being created.
  QmlScreens::exposeModels(*view.engine(), exposed);
  view.setSource(QUrl(QString::fromLatin1(QmlScreens::kRootViewUrl)));
  // False both after an error and while the source is still loading, so true means that the root
  // item exists.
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
