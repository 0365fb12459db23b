#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QNetworkAccessManager>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/AppLanguage.h"
#include "app/AppSettings.h"
#include "app/MacAppDelegate.h"
#include "app/MacAppState.h"
#include "app/MacAppUpdateManager.h"
#include "app/Translator.h"
#include "platform/HardwareIdentity.h"
#include "platform/ScenePhase.h"
#include "platform/SecretStore.h"
#include "platform/UrlOpener.h"
#include "routes/LatencyMeasurer.h"
#include "routes/RouteStore.h"
#include "session/AppSession.h"
#include "support/BuildConfig.h"
#include "support/Clock.h"
#include "support/Preferences.h"
#include "tunnel/DiagnosticsLog.h"
#include "tunnel/VPNController.h"
#include "ui/QmlScreens.h"
#include "ui/UiTheme.h"
#include "ui/home/ContentViewModel.h"

// Runs the screens headless against the backend of the build and saves pictures of them.
// Not part of the product.

namespace {

using namespace corvane;
using namespace std::chrono_literals;

// Keeps secrets in memory: a screenshot run must not touch the user's keyring.
class MemorySecretStore final : public SecretStore {
 public:
  ReadResult read(const QString& service, const QString& account) override {
    const auto found = values_.find(service + u'\n' + account);
    if (found == values_.end()) return {Status::notFound, {}};
    return {Status::found, *found};
  }
  bool replace(const QString& service, const QString& account, const QByteArray& value) override {
    values_.insert(service + u'\n' + account, value);
    return true;
  }
  Status remove(const QString& service, const QString& account) override {
    return values_.remove(service + u'\n' + account) ? Status::found : Status::notFound;
  }

 private:
  QHash<QString, QByteArray> values_;
};

class DemoHardware final : public HardwareIdentity {
 public:
  std::optional<QString> hardwareSerial() const override { return QStringLiteral("DEMO-MACHINE"); }
};

// Nothing is measured: no screen shown here runs a speed test.
class NoLatency final : public LatencyMeasurer {
 public:
  QCoro::Task<Path> choosePath() override { co_return Path::unavailable; }
  QCoro::Task<std::optional<qint64>> measureDirect(VPNRoute) override { co_return std::nullopt; }
  QCoro::Task<std::optional<QList<LatencyResult>>> measureThroughTunnel(
      QList<LatencyTarget>) override {
    co_return std::nullopt;
  }
};

class NoBrowser final : public UrlOpener {
 public:
  bool openUrl(const QUrl&) override { return true; }
};

// The root view over fresh models in a private preferences file, as at a first launch.
class Scene final {
 public:
  explicit Scene(AppLanguage language) {
    setCurrentAppLanguage(language);
    prefs.setString(QStringLiteral("Corvane.appLanguage"), appLanguageCode(language));
  }

  // Builds the models and the popover, then shows the root view.
  void show() {
    settings = std::make_unique<AppSettings>(prefs);
    translator = std::make_unique<Translator>(*settings);
    auto api = std::make_unique<CorvaneAPI>(QUrl(QString::fromUtf8(build::kApiOrigin)), &network,
                                            CorvaneAPI::buildOptions());
    session = std::make_unique<AppSession>(std::move(api), secrets, hardware, prefs, clock);
    vpn = std::make_unique<VPNController>(log);
    routes = std::make_unique<RouteStore>(prefs, clock, latency);
    appUpdate = std::make_unique<MacAppUpdateManager>(network, prefs, clock,
                                                      QUrl(QString::fromUtf8(build::kWebOrigin)),
                                                      QString::fromUtf8(build::kAppVersion));
    ContentViewModel::Models models{
        *vpn,       *routes, *session,
        *appUpdate, log,     prefs,
        opener,     scene,   QUrl(QString::fromUtf8(build::kWebOrigin))};
    ContentViewModel::Actions actions{[this] { return activate(); }, [] { return nothing(); },
                                      [] { return nothing(); }};
    content = std::make_unique<ContentViewModel>(std::move(models), std::move(actions));

    QmlScreenModels exposed;
    exposed.theme = &theme;
    exposed.settings = settings.get();
    exposed.translator = translator.get();
    exposed.vpn = vpn.get();
    exposed.routeStore = routes.get();
    exposed.session = session.get();
    exposed.appUpdate = appUpdate.get();
    exposed.scenePhase = &scene;
    exposed.content = content.get();
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(theme.popoverWidth(), theme.popoverHeight());
    QmlScreens::exposeModels(*view.engine(), exposed);
    view.setSource(QUrl(QString::fromLatin1(QmlScreens::kRootViewUrl)));
    view.show();
    content->rootViewShown();
  }

  QTemporaryDir dir;
  Preferences prefs{dir.filePath(QStringLiteral("Corvane.conf"))};
  SystemClock& clock = SystemClock::shared();
  QNetworkAccessManager network;
  MemorySecretStore secrets;
  DemoHardware hardware;
  NoLatency latency;
  NoBrowser opener;
  ScenePhase scene{true};
  UiTheme theme;
  DiagnosticsLog log{AppGroupContainer(dir.filePath(QStringLiteral("group"))), clock};
  std::unique_ptr<AppSettings> settings;
  std::unique_ptr<Translator> translator;
  std::unique_ptr<AppSession> session;
  std::unique_ptr<VPNController> vpn;
  std::unique_ptr<RouteStore> routes;
  std::unique_ptr<MacAppUpdateManager> appUpdate;
  std::unique_ptr<ContentViewModel> content;
  // Declared last: the popover goes before the models it shows.
  QQuickView view;

 private:
  // What the shared state's activation asks of the session.
  QCoro::Task<void> activate() {
    co_await session->loadPlansConfig();
    co_await session->bootstrapDevice();
  }
  static QCoro::Task<void> nothing() { co_return; }
};

// One picture: what the preferences hold before the launch, and what happens after it.
struct Shot {
  const char* name;
  std::function<void(Scene&)> beforeLaunch;
  std::function<void(Scene&)> afterLaunch;
};

void acceptConsent(Scene& scene) {
  scene.prefs.setBool(QString::fromLatin1(ContentViewModel::kConsentKey), true);
}

// The feed was read a moment ago: this launch offers no update.
void checkedForUpdatesJustNow(Scene& scene) {
  scene.prefs.setDouble(QString::fromLatin1(MacAppUpdateManager::kLastSuccessfulCheckKey),
                        scene.clock.nowSeconds());
}

// A release newer than any build, as if an earlier launch had found it in the feed.
void cacheNewerRelease(Scene& scene) {
  const MacAppUpdateRelease release{
      QStringLiteral("99.0"), 990,
      QStringLiteral("13.0"), QStringLiteral("https://example.invalid/Corvane.dmg"),
      QStringLiteral("0"),    1};
  scene.prefs.setBytes(QString::fromLatin1(MacAppUpdateManager::kCachedReleaseKey),
                       release.toJson());
}

// The consent sheet scrolled to its buttons.
void scrollConsentToEnd(Scene& scene) {
  QQuickItem* root = scene.view.rootObject();
  auto* scroll = root ? root->findChild<QQuickItem*>(QStringLiteral("consentScroll")) : nullptr;
  if (!scroll) return;
  const qreal end = scroll->property("contentHeight").toReal() - scroll->height();
  scroll->setProperty("contentY", std::max<qreal>(0, end));
}

const Shot kShots[] = {
    {"consent", [](Scene&) {}, [](Scene&) {}},
    {"consent-end", [](Scene&) {}, scrollConsentToEnd},
    {"home",
     [](Scene& s) {
       acceptConsent(s);
       checkedForUpdatesJustNow(s);
     },
     [](Scene&) {}},
    {"update",
     [](Scene& s) {
       acceptConsent(s);
       cacheNewerRelease(s);
     },
     [](Scene&) {}},
};

const AppLanguage kLanguages[] = {AppLanguage::english, AppLanguage::japanese};

// Lets the event loop run for `ms` without a nested loop of the product's.
void wait(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addPositionalArgument(QStringLiteral("dir"), QStringLiteral("Folder for the PNG files"));
  parser.process(app);
  if (parser.positionalArguments().size() != 1) parser.showHelp(2);
  const QDir out(parser.positionalArguments().first());
  if (!out.exists() && !QDir().mkpath(out.path())) return 1;

  int failures = 0;
  const auto save = [&](const QImage& image, const QString& name) {
    const QString path = out.filePath(name + QStringLiteral(".png"));
    if (!image.isNull() && image.save(path)) {
      qInfo("saved %s", qPrintable(path));
    } else {
      qWarning("could not save %s", qPrintable(path));
      ++failures;
    }
  };

  for (const AppLanguage language : kLanguages) {
    for (const Shot& shot : kShots) {
      Scene scene(language);
      shot.beforeLaunch(scene);
      scene.show();
      wait(700);
      shot.afterLaunch(scene);
      wait(200);
      save(scene.view.grabWindow(),
           QString::fromLatin1(shot.name) + u'-' + appLanguageCode(language));
    }
  }

  // The application's own popover, as the delegate builds it.
  MacAppDelegate delegate(MacAppState::Dependencies::forApplication());
  delegate.applicationDidFinishLaunching();
  wait(500);
  QQuickView* popover = delegate.popover();
  save(popover ? popover->grabWindow() : QImage(), QStringLiteral("popover"));
  return failures == 0 ? 0 : 1;
}
