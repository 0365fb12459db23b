#include "app/MacAppDelegate.h"

#include <QCoreApplication>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include "app/MacAppUpdateManager.h"
#include "app/MacMenuBarController.h"
#include "app/Translator.h"
#include "app/TunnelFlows.h"
#include "platform/LinuxPopoverWindow.h"
#include "platform/LinuxProcessActivity.h"
#include "platform/LinuxStatusItem.h"
#include "platform/ScenePhase.h"
#include "platform/UrlOpener.h"
#include "routes/RouteStore.h"
#include "session/AppSession.h"
#include "support/BuildConfig.h"
#include "support/Detach.h"
#include "tunnel/DiagnosticsLog.h"
#include "tunnel/VPNController.h"
#include "ui/QmlScreens.h"
#include "ui/UiTheme.h"
#include "ui/home/AccountRights.h"
#include "ui/home/ContentViewModel.h"
#include "ui/home/HomeViewModel.h"
#include "ui/home/RegionPickerModel.h"

namespace corvane {

namespace {

constexpr QSize kPopoverSize{280, 460};

// Hosted until the real root view is built in.
constexpr char kPlaceholderQml[] = R"(
import QtQuick
Rectangle {
  color: "#f6f7f9"
  Text {
    objectName: "title"
    anchors.centerIn: parent
    text: "Corvane VPN"
    font.pixelSize: 20
    font.weight: Font.DemiBold
    color: "#15171a"
  }
}
)";

QCoro::Task<void> noWork() { co_return; }

// The root view's start-up entry point, when its QML declares one.
constexpr char kRootStartUpMethod[] = "rootViewFirstShown";
constexpr char kRootStartUpSignature[] = "rootViewFirstShown()";

}  // namespace

MacAppDelegate::Platform MacAppDelegate::Platform::forApplication() {
  Platform platform;
  platform.makeStatusItem = [] { return std::make_unique<LinuxStatusItem>(); };
  platform.processActivity = std::make_shared<LinuxProcessActivity>();
  platform.webOrigin = QUrl(QString::fromUtf8(build::kWebOrigin));
  return platform;
}

MacAppDelegate::MacAppDelegate(MacAppState::Dependencies dependencies, Platform platform,
                               QObject* parent)
    : QObject(parent),
      appState_(std::make_unique<MacAppState>(std::move(dependencies))),
      platform_(std::move(platform)) {}

MacAppDelegate::~MacAppDelegate() {
  // The controller's popover hosts views of the models: it goes before the root state.
  menuBarController_.reset();
  content_.reset();
}

void MacAppDelegate::applicationDidFinishLaunching() {
  platform_.processActivity->disableAutomaticTermination(QString::fromLatin1(kTerminationReason));
  if (lifetimeActivity_) platform_.processActivity->endActivity(std::move(lifetimeActivity_));
  lifetimeActivity_ =
      platform_.processActivity->beginActivity(QString::fromLatin1(kActivityReason));

  menuBarController_.reset();
  auto popover = std::make_unique<LinuxPopoverWindow>(kPopoverSize);
  popoverView_ = &popover->view();
  buildScreens(popover->view());
  loadRootView(popover->view());
  menuBarController_ = std::make_unique<MacMenuBarController>(
      *appState_, platform_.makeStatusItem(), std::move(popover));
  connect(menuBarController_.get(), &MacMenuBarController::rootViewFirstShown, this,
          &MacAppDelegate::startRootView);
  connect(qApp, &QCoreApplication::aboutToQuit, this, &MacAppDelegate::applicationWillTerminate,
          Qt::UniqueConnection);

  menuBarController_->presentWithoutStatusArea();
}

void MacAppDelegate::applicationWillTerminate() {
  menuBarController_.reset();
  if (lifetimeActivity_) platform_.processActivity->endActivity(std::move(lifetimeActivity_));
}

void MacAppDelegate::showPopover() {
  if (menuBarController_) menuBarController_->openCorvane();
}

QQuickView* MacAppDelegate::popover() const { return popoverView_.data(); }

void MacAppDelegate::loadRootView(QQuickView& view) {
  QUrl url = platform_.rootViewUrl;
  if (url.isEmpty() && QFile::exists(QStringLiteral(":/corvane/ui/ContentView.qml"))) {
    url = QUrl(QString::fromLatin1(kRootViewUrl));
  }
  hostsPlaceholder_ = url.isEmpty();
  if (platform_.prepareEngine) platform_.prepareEngine(*view.engine(), *appState_);
  if (!hostsPlaceholder_) {
    view.setSource(url);
    return;
  }
  QQmlComponent component(view.engine());
  component.setData(kPlaceholderQml, QUrl(QStringLiteral("qrc:/corvane/Placeholder.qml")));
  auto* root = qobject_cast<QQuickItem*>(component.create());
  if (root) view.setContent(component.url(), &component, root);
}

void MacAppDelegate::buildScreens(QQuickView& view) {
  MacAppState& state = *appState_;
  const MacAppState::Dependencies& deps = state.dependencies();
  if (!content_) {
    theme_ = std::make_unique<UiTheme>();
    translator_ = std::make_unique<Translator>(state.appSettings());
    appUpdate_ = std::make_unique<MacAppUpdateManager>(*deps.network, *deps.preferences,
                                                       *deps.clock, platform_.webOrigin,
                                                       QString::fromUtf8(build::kAppVersion));
    scenePhase_ = std::make_unique<ApplicationScenePhase>();
    urlOpener_ = deps.urlOpener ? deps.urlOpener : std::make_shared<DesktopUrlOpener>();
    ContentViewModel::Models models{state.vpn(), state.routeStore(), state.appSession(),
                                    *appUpdate_, *deps.diagnostics,  *deps.preferences,
                                    *urlOpener_, *scenePhase_,       platform_.webOrigin};
    ContentViewModel::Actions actions{[&state] { return state.activateIfNeeded(); },
                                      [&state] { return state.toggleConnection(); },
                                      [&state, flows = deps.tunnelFlows] {
                                        return flows ? flows->disconnect(state.vpn()) : noWork();
                                      }};
    content_ = std::make_unique<ContentViewModel>(std::move(models), std::move(actions));
    buildHomeModels();
  }
  scenePhase_->setWindow(&view);
  QmlScreenModels exposed;
  exposed.theme = theme_.get();
  exposed.settings = &state.appSettings();
  exposed.translator = translator_.get();
  exposed.vpn = &state.vpn();
  exposed.routeStore = &state.routeStore();
  exposed.session = &state.appSession();
  exposed.appUpdate = appUpdate_.get();
  exposed.scenePhase = scenePhase_.get();
  exposed.content = content_.get();
  exposed.home = home_.get();
  exposed.regionPicker = regionPicker_.get();
  QmlScreens::exposeModels(*view.engine(), exposed);
}

void MacAppDelegate::buildHomeModels() {
  MacAppState& state = *appState_;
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
  auto followConsent = [this, content] {
    home_->setHasAcceptedVPNDataConsent(content->hasAcceptedVPNDataConsent());
    regionPicker_->setHasAcceptedVPNDataConsent(content->hasAcceptedVPNDataConsent());
  };
  followConsent();
  QObject::connect(content, &ContentViewModel::hasAcceptedVPNDataConsentChanged, home_.get(),
                   followConsent);
  for (QObject* screen :
       {static_cast<QObject*>(home_.get()), static_cast<QObject*>(regionPicker_.get())}) {
    QObject::connect(screen, SIGNAL(requestVPNDataConsent()), content,
                     SLOT(requestVPNDataConsent()));
    QObject::connect(screen, SIGNAL(upgradeTapped()), content, SLOT(upgradeTapped()));
  }
}

void MacAppDelegate::startRootView() {
  emit rootViewFirstShown();
  if (hostsPlaceholder_) {
    // The placeholder has no start-up of its own: the activation (which needs consent) stands in.
    detach(appState_->activateIfNeeded());
    return;
  }
  QObject* root = popoverView_ ? popoverView_->rootObject() : nullptr;
  if (root && root->metaObject()->indexOfMethod(kRootStartUpSignature) >= 0) {
    QMetaObject::invokeMethod(root, kRootStartUpMethod);
  }
}

}  // namespace corvane
