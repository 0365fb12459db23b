/*
 * Runs the desktop side of the application from launch to quit. Launching begins a lifetime
 * activity, loads the root view into a new popover and hands that popover to the menu-bar
 * controller, whose rootViewShown signal later starts the first work. The popover hosts supplied
 * content, a QML URL or a built-in placeholder, and a flag records whether it is the placeholder.
 * Teardown drops the controller first, then the content, then the root state.
 */
#include "app/MacAppDelegate.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include "app/MacMenuBarController.h"
#include "platform/LinuxPopoverWindow.h"
#include "platform/LinuxProcessActivity.h"
#include "platform/LinuxStatusItem.h"
#include "support/BuildConfig.h"
#include "support/Detach.h"

namespace corvane {

namespace {

Q_LOGGING_CATEGORY(lcApp, "com.velmora.corvane.app")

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

}  // namespace

MacAppDelegate::Platform MacAppDelegate::Platform::desktop() {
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
      platform_(std::move(platform)) {
  // Also when the application is asked to end before launching has finished.
  connect(qApp, &QCoreApplication::aboutToQuit, this, &MacAppDelegate::applicationWillTerminate);
}

MacAppDelegate::~MacAppDelegate() {
  // The controller's popover shows the screens, and the screens show the root state's models.
  menuBarController_.reset();
  content_.reset();
}

void MacAppDelegate::applicationDidFinishLaunching() {
  platform_.processActivity->disableAutomaticTermination(QString::fromLatin1(kTerminationReason));
  // Should launching run twice, the earlier activity ends before the next begins, so one token at
  // most is held.
  if (lifetimeActivity_) platform_.processActivity->endActivity(std::move(lifetimeActivity_));
  lifetimeActivity_ =
      platform_.processActivity->beginActivity(QString::fromLatin1(kActivityReason));

  menuBarController_.reset();
  auto popover = std::make_unique<LinuxPopoverWindow>(kPopoverSize);
  // Noted before the popover moves into the controller. The guarded pointer becomes null with the
  // view, which is how popover() returns none after termination.
  popoverView_ = &popover->view();
  loadRootView(popover->view());
  menuBarController_ = std::make_unique<MacMenuBarController>(
      *appState_, platform_.makeStatusItem(), std::move(popover));
  // Connected before the call below, which may show the popover at once; a later connection would
  // miss that first showing.
  connect(menuBarController_.get(), &MacMenuBarController::rootViewShown, this,
          &MacAppDelegate::rootViewShown);

  menuBarController_->presentWithoutStatusArea();
}

void MacAppDelegate::applicationWillTerminate() {
  qCInfo(lcApp) << "Corvane VPN is quitting";
  // Also works before launching has finished: resetting an empty pointer does nothing, and the
  // token is checked before use.
  menuBarController_.reset();
  if (lifetimeActivity_) platform_.processActivity->endActivity(std::move(lifetimeActivity_));
}

void MacAppDelegate::quit() {
  // Before launch and after termination there is no controller to ask, so the application is told
  // to quit directly.
  if (menuBarController_) {
    menuBarController_->quitApplication();
  } else {
    QCoreApplication::quit();
  }
}

void MacAppDelegate::showPopover() {
  if (menuBarController_) menuBarController_->openCorvane();
}

QQuickView* MacAppDelegate::popover() const { return popoverView_.data(); }

// Tries the content factory, then the URL, then the placeholder. For example, content whose load
// returns false together with an empty URL ends on the placeholder, and the first showing then
// starts the activation from here.
void MacAppDelegate::loadRootView(QQuickView& view) {
  if (platform_.makeContent) {
    // The content outlives a repeated launch: it is kept and loaded into the new view instead of
    // being built again.
    if (!content_) content_ = platform_.makeContent(*appState_, platform_);
    hostsPlaceholder_ = !content_ || !content_->load(view);
    if (!hostsPlaceholder_) return;
  }
  const QUrl url = platform_.rootViewUrl;
  hostsPlaceholder_ = url.isEmpty();
  // Must come before the QML loads, since bindings are evaluated while the root object is created
  // and need whatever this step sets up on the engine.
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

void MacAppDelegate::rootViewShown(bool firstTime) {
  if (firstTime) emit rootViewFirstShown();
  if (content_ && !hostsPlaceholder_) {
    content_->shown(firstTime);
  } else if (firstTime) {
    // The placeholder has no start-up of its own: the activation (which needs consent) stands in.
    detach(appState_->activateIfNeeded());
  }
}

}  // namespace corvane
