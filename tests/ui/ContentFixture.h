#pragma once

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QTest>
#include <QUrl>
#include <memory>

#include "app/AppSettings.h"
#include "app/MacAppUpdateManager.h"
#include "app/Translator.h"
#include "platform/ScenePhase.h"
#include "platform/UrlOpener.h"
#include "routes/RouteStore.h"
#include "session/AppSession.h"
#include "support/Detach.h"
#include "support/FakeLatencyMeasurer.h"
#include "support/RecordingUrlOpener.h"
#include "support/SessionTestBed.h"
#include "tunnel/VPNController.h"
#include "ui/AlertCenter.h"
#include "ui/QmlScreens.h"
#include "ui/UiTheme.h"
#include "ui/home/AccountRights.h"
#include "ui/home/ContentViewModel.h"
#include "ui/home/HomeScreens.h"

namespace corvane::test {

using namespace std::chrono_literals;

inline const QString kPlansPath = QStringLiteral("/v1/plans");
inline const QString kFeedPath = QStringLiteral("/macos/latest.json");

// The answer to the fixture's sign-in as "alice".
inline QJsonObject signedInJson() { return signedInBootstrapJson(QStringLiteral("alice")); }

// The least a plans answer needs here: one free plan, built by a helper that repeats the code as
// the name.
inline QJsonObject plansJson() {
  const auto plan = [](const char* code, const char* tier) {
    return QJsonObject{{"code", code},         {"name", code},      {"tier", tier},
                       {"price_cents", 0},     {"currency", "USD"}, {"device_limit", 3},
                       {"concurrent_limit", 1}};
  };
  return QJsonObject{{"ok", true},
                     {"version", "1"},
                     {"free", QJsonObject{{"quota_mb", 500}}},
                     {"plans", QJsonArray{plan("free", "free")}},
                     {"features", QJsonObject{{"auth_enabled", true}}}};
}

// The caller picks the version. The fixture offers 9.0 while the app runs as 1.0, so the feed
// holds a newer one.
inline QJsonObject feedJson(const QString& version) {
  return QJsonObject{{"versionName", version},      {"buildNumber", 7}, {"minimumMacOS", "13.0"},
                     {"dmgUrl", "https://x/a.dmg"}, {"sha256", "abc"},  {"sizeBytes", 1024}};
}

// Every model the root view works on, over a fake backend that answers the bootstrap, the plans
// and the update feed. The activation stand-in does what the shared state's activation asks of
// the session (plans and bootstrap) and counts its calls; the tunnel stop only counts.
class ContentFixture : public ::testing::Test, public SessionTestBed {
 public:
  ContentFixture() : SessionTestBed(2s) {
    backend.setReply(kBootstrapPath, ScriptedReply::json(200, guestBootstrapJson()));
    backend.setReply(kPlansPath, ScriptedReply::json(200, plansJson()));
    backend.setReply(kFeedPath, ScriptedReply::json(200, feedJson(QStringLiteral("9.0"))));
  }
  ~ContentFixture() override {
    // The Home screens go first, because their navigator calls the view model through a plain
    // pointer.
    homeScreens.reset();
    content.reset();
    // Detached work of the root view must end before the network and the session go.
    waitUntil([this] {
      return finishedActivations == activations && !session->isBootstrapping() &&
             detachedWorkEnded();
    });
  }

  // The view model over what the preferences hold now, as at a launch.
  ContentViewModel& makeContent() {
    // Same order as in the destructor, so a test can launch again. The old view model is gone
    // before the update manager it was given is replaced.
    homeScreens.reset();
    content.reset();
    appUpdate = std::make_unique<MacAppUpdateManager>(network, preferences, clock,
                                                      backend.baseUrl(), QStringLiteral("1.0"));
    appUpdate->setRequestTimeout(2s);
    ContentViewModel::Models models{*vpn,        routeStore, *session, *appUpdate,       log,
                                    preferences, opener,     scene,    backend.baseUrl()};
    // The actions capture this, so the view model must not outlive the fixture.
    ContentViewModel::Actions actions{[this] { return activate(); }, [this] { return toggle(); },
                                      [this] { return stopTunnel(); }};
    content = std::make_unique<ContentViewModel>(std::move(models), std::move(actions));
    // The Home tab over the same models; its toggle is the root view's.
    ContentViewModel* root = content.get();
    homeScreens = std::make_unique<HomeScreens>(HomeScreens::Dependencies{
        *vpn, routeStore, AccountRights::of(*session), log, {}, [this] { return toggle(); },
        Navigator{[root](AppTab tab) { root->selectTab(tab); }, [root] { root->openSettings(); },
                  [root] { root->closeSettings(); }, [root] { root->requestVPNDataConsent(); }}});
    // The signal reports only later changes, so the present value is copied over first.
    homeScreens->setHasAcceptedVPNDataConsent(root->hasAcceptedVPNDataConsent());
    // The Home screens are the context object, so the connection ends with them and the captured
    // pointer is not used afterwards.
    QObject::connect(root, &ContentViewModel::hasAcceptedVPNDataConsentChanged,
                     homeScreens.get(), [root, home = homeScreens.get()] {
                       home->setHasAcceptedVPNDataConsent(root->hasAcceptedVPNDataConsent());
                     });
    return *content;
  }

  // Call makeContent() first: until then the update manager, the view model and the Home screens
  // are null here.
  QmlScreenModels screenModels() {
    QmlScreenModels models;
    models.theme = &theme;
    models.settings = &settings;
    models.translator = &translator;
    models.vpn = vpn.get();
    models.routeStore = &routeStore;
    models.session = session.get();
    models.appUpdate = appUpdate.get();
    models.scenePhase = &scene;
    models.content = content.get();
    models.alerts = &alerts;
    models.homeScreens = homeScreens.get();
    return models;
  }

  QStringList paths() const {
    QStringList result;
    for (const RecordedRequest& request : backend.requests()) result.append(request.path);
    return result;
  }
  qsizetype requestsTo(const QString& path) const { return backend.requestsTo(path).size(); }

  void signIn() {
    // Queued before the request goes out, so that the sign-in is answered with alice's account.
    backend.queueReply(kSignInPath, ScriptedReply::json(200, signedInJson()));
    runSync(session->authenticate(QStringLiteral("alice"), QStringLiteral("pw"), true));
    // A failed ASSERT leaves only this function. The calling test runs on, though it is marked as
    // failed.
    ASSERT_TRUE(session->isSignedIn()) << session->authError().value_or("").toStdString();
  }

  void acceptConsentInPreferences() { preferences.setBool(ContentViewModel::kConsentKey, true); }

  // True once the detached work started since the fixture was made has run to its end.
  bool detachedWorkEnded() const { return runningDetachedTasks() <= detachedBefore_; }

  FakeLatencyMeasurer measurer;
  std::unique_ptr<VPNController> vpn = std::make_unique<VPNController>(log);
  RouteStore routeStore{preferences, clock, measurer};
  Translator translator{settings};
  UiTheme theme{settings};
  RecordingUrlOpener opener;
  ScenePhase scene{true};
  // This and the two models below stay empty until makeContent() fills them.
  std::unique_ptr<MacAppUpdateManager> appUpdate;
  AlertCenter alerts;
  std::unique_ptr<ContentViewModel> content;
  std::unique_ptr<HomeScreens> homeScreens;

  int activations = 0;
  int finishedActivations = 0;
  int toggles = 0;
  int tunnelStops = 0;

 private:
  // The count may include tasks started before this fixture, so it serves as a baseline. If some
  // of those end meanwhile the count drops below it, hence the <= above.
  const int detachedBefore_ = runningDetachedTasks();

  QCoro::Task<void> activate() {
    ++activations;
    // Without consent no request is sent. The call still counts as finished, or the destructor
    // would wait for it in vain.
    if (!preferences.boolValue(ContentViewModel::kConsentKey).value_or(false)) {
      ++finishedActivations;
      co_return;
    }
    // The plans are awaited before the bootstrap starts, so the two requests go out in a fixed
    // order.
    co_await session->loadPlansConfig();
    co_await session->bootstrapDevice();
    ++finishedActivations;
  }
  QCoro::Task<void> toggle() {
    ++toggles;
    co_return;
  }
  QCoro::Task<void> stopTunnel() {
    ++tunnelStops;
    co_return;
  }
};

}  // namespace corvane::test
