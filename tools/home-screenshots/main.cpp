/*
 * Builds the home screen's models on temporary storage with fixed routes and account rights, loads
 * the QML view over them, and walks through tunnel states in two languages, grabbing the window
 * each time. The same models and view serve every picture, so each shot sets all the state it
 * depends on. The exit code is 1 when the folder, the view or a picture fails.
 */
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>

#include "app/AppLanguage.h"
#include "app/AppSettings.h"
#include "app/Translator.h"
#include "platform/AppGroupContainer.h"
#include "routes/LatencyMeasurer.h"
#include "routes/RouteStore.h"
#include "support/Clock.h"
#include "support/Preferences.h"
#include "tunnel/DiagnosticsLog.h"
#include "tunnel/VPNController.h"
#include "ui/QmlSingletons.h"
#include "ui/UiTheme.h"
#include "ui/home/HomeQmlTypes.h"
#include "ui/home/HomeViewModel.h"
#include "ui/home/RegionPickerModel.h"

namespace {

using namespace corvane;

// Nothing is measured: the pictures show the latencies the routes already carry.
class NoMeasurer final : public LatencyMeasurer {
 public:
  // These coroutines return without awaiting anything, so a caller gets its empty answer at once
  // and no probe is sent.
  QCoro::Task<Path> choosePath() override { co_return Path::unavailable; }
  QCoro::Task<std::optional<qint64>> measureDirect(VPNRoute) override { co_return std::nullopt; }
  QCoro::Task<std::optional<QList<LatencyResult>>> measureThroughTunnel(
      QList<LatencyTarget>) override {
    co_return std::nullopt;
  }
};

// Fills a route from sample values: id 11 gets "node-11", "h11.example.net" and port 443. Without
// `node`, those three fields keep their defaults.
VPNRoute route(qint64 id, const char* name, const char* country, const char* countryName,
               const char* tier, std::optional<qint64> latency, bool node = true) {
  VPNRoute r;
  r.id = id;
  r.displayName = QString::fromUtf8(name);
  r.city = r.displayName;
  r.countryCode = QLatin1String(country);
  r.countryName = QString::fromUtf8(countryName);
  r.flag = flagEmoji(r.countryCode);
  r.protocolName = QStringLiteral("VLESS");
  r.tier = QLatin1String(tier);
  if (node) {
    r.nodeID = QStringLiteral("node-%1").arg(id);
    r.host = QStringLiteral("h%1.example.net").arg(id);
    r.port = 443;
  }
  r.latencyMs = latency;
  // A route with no node counts as tested, since there is nothing to probe; one with a node and no
  // latency would count as untested.
  r.didTestLatency = latency.has_value() || !node;
  return r;
}

// Lets bindings, timers and frames run for `ms`.
void settle(int ms) {
  // A nested event loop and not a sleep, because a sleeping thread would deliver no timers or
  // frames.
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

// Renders the home screen over stand-in models and saves one picture per state and language.
int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addPositionalArgument(QStringLiteral("dir"), QStringLiteral("Folder for the PNG files"));
  parser.process(app);
  // showHelp() exits the program, so exactly one argument exists below.
  if (parser.positionalArguments().size() != 1) parser.showHelp(2);
  const QDir out(parser.positionalArguments().first());
  if (!out.exists() && !QDir().mkpath(out.path())) return 1;

  // Settings and log go to a folder that is removed at exit, so the user's own settings neither
  // shape the pictures nor change. Declared first, it outlives the objects that use it.
  QTemporaryDir storage;
  Preferences preferences(storage.filePath(QStringLiteral("Corvane.conf")));
  AppSettings settings(preferences);
  Translator translator(settings);
  NoMeasurer measurer;
  RouteStore routes(preferences, SystemClock::shared(), measurer);
  // Tokyo and Osaka share a country, and New York has neither node nor latency, so the list covers
  // those cases too.
  routes.applyRefreshedRoutes({
      route(11, "Frankfurt", "DE", "Germany", "free", 48),
      route(12, "Tokyo", "JP", "Japan", "free", 142),
      route(13, "Osaka", "JP", "Japan", "pro", 388),
      route(14, "Los Angeles", "US", "United States", "pro", 912),
      route(15, "New York", "US", "United States", "free", std::nullopt, false),
  });
  routes.setSelectedRouteID(11);
  DiagnosticsLog log(AppGroupContainer(storage.filePath(QStringLiteral("group"))),
                     SystemClock::shared());
  VPNController vpn(log);
  // An account without Pro that may use the VPN, has plan left and has no block message.
  AccountRights rights;
  rights.isPlanExhausted = [] { return false; };
  rights.canUseVPN = [] { return true; };
  rights.hasProAccess = [] { return false; };
  rights.accessBlockMessage = [] { return std::optional<QString>(); };
  HomeViewModel home(vpn, routes, rights);
  RegionPickerModel picker(vpn, routes, rights, log, {});
  home.setHasAcceptedVPNDataConsent(true);
  picker.setHasAcceptedVPNDataConsent(true);

  // Types, singletons and translator must be in place before setSource(), which evaluates the
  // QML's bindings as it loads.
  registerHomeQmlTypes();
  UiTheme theme;
  QQuickView view;
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  QmlSingletons::expose(*view.engine(), "Theme", &theme);
  QmlSingletons::expose(*view.engine(), "HomeModel", &home);
  QmlSingletons::expose(*view.engine(), "RegionPickerModel", &picker);
  translator.attachTo(*view.engine());
  view.resize(theme.popoverWidth(), theme.popoverHeight());
  view.setColor(theme.windowBackground());
  view.setSource(QUrl(QStringLiteral("qrc:/corvane/ui/HomeView.qml")));
  // A qrc source loads synchronously, so a QML error is already known here.
  if (view.status() != QQuickView::Ready) return 1;
  view.show();

  struct Shot {
    const char* name;
    TunnelSessionStatus status;
    bool picker;
  };
  const Shot shots[] = {
      {"home-disconnected", TunnelSessionStatus::disconnected, false},
      {"home-connecting", TunnelSessionStatus::connecting, false},
      {"home-connected", TunnelSessionStatus::connected, false},
      {"region-picker", TunnelSessionStatus::connected, true},
  };
  // A picture that can't be saved sets the exit code, but the remaining ones are still taken.
  int status = 0;
  for (AppLanguage language : {AppLanguage::english, AppLanguage::japanese}) {
    settings.setLanguage(language);
    for (const Shot& shot : shots) {
      vpn.applyStatus(shot.status);
      // Set for every shot, also to false: the last English shot leaves the picker open, and the
      // first Japanese one must close it.
      home.setShowRegionPicker(shot.picker);
      settle(400);
      const QString path = out.filePath(QLatin1String(shot.name) + QLatin1Char('-') +
                                        appLanguageCode(language) + QStringLiteral(".png"));
      if (view.grabWindow().save(path)) {
        qInfo("saved %s", qPrintable(path));
      } else {
        status = 1;
      }
    }
  }
  return status;
}
