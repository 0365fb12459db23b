// Saves PNGs of the popover as the application builds it: the real delegate, models and platform
// layers, the development backend of the demo build and the tunnel provider, started on demand.
// Each shot launches the app afresh in folders of its own (offscreen), drives it by object names
// as a user would, and saves "<shot>-<language>.png". Not part of the product.
//
// Adding a shot is one entry in kShots: the file name, the state before launch, and the steps
// after it, written with the Driver's helpers (each waits for its condition, never a fixed time,
// and fails the run naming what did not come):
//
//   {"settings", Launch::consented, [](Driver& d) {
//      d.click("settingsButton");
//      d.waitVisible("settingsScreen");
//    }},
//
// Launch::firstRun starts as a first launch (the consent sheet), Launch::consented with data
// collection accepted, Launch::updateOffered the same against a backend that offers a newer
// release. A shot that needs an account signs in through the screens (signInOnTheMeTab), with a
// fresh account or with the development backend's seeded demo account and its referral data.

#include <signal.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "l10n/AppLanguage.h"
#include "app/MacAppDelegate.h"
#include "app/MacAppState.h"
#include "platform/SecretStore.h"
#include "platform/UrlOpener.h"
#include "support/AppPaths.h"
#include "support/BuildConfig.h"
#include "support/Preferences.h"
#include "ui/PopoverScreens.h"
#include "ui/home/ContentViewModel.h"

namespace {

using namespace corvane;
using namespace std::chrono_literals;

constexpr auto kStepTimeout = 20s;
// Lets transitions and the last repaint finish before a picture is taken.
constexpr int kSettleBeforeGrabMs = 400;

// Secrets of a screenshot run stay in memory: each shot starts without device, tokens or
// password, and the user's keyring is never touched.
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

// A screenshot run opens no browser.
class NoBrowser final : public UrlOpener {
 public:
  bool openUrl(const QUrl& url) override {
    qInfo("would open %s", qPrintable(url.toString()));
    return true;
  }
};

class StepFailed final : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Walks the visual tree: delegates of repeaters and loaders are visual children, not always
// QObject children.
QQuickItem* findVisibleItem(QQuickItem* item, const QString& objectName) {
  if (!item->isVisible()) return nullptr;
  if (item->objectName() == objectName && item->width() > 0 && item->height() > 0) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = findVisibleItem(child, objectName)) return found;
  }
  return nullptr;
}

// The running application of one shot, acted on by object names.
class Driver final {
 public:
  Driver(QQuickView& view, QUrl backend) : view_(view), backend_(std::move(backend)) {}

  // Set by capture(): the shot's picture, taken before its steps ended.
  std::optional<QImage> picture;

  // The visible item named `objectName`, sheets and alerts included; null when there is none.
  QQuickItem* find(const QString& objectName) const {
    return findVisibleItem(view_.contentItem(), objectName);
  }

  // Waits until `condition` holds, looking every `pollMs`; fails the shot naming `what`
  // otherwise.
  void waitUntil(const std::function<bool()>& condition, const QString& what, int pollMs = 20) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
      if (std::chrono::milliseconds(timer.elapsed()) > kStepTimeout) {
        throw StepFailed("timed out waiting for " + what.toStdString());
      }
      QTest::qWait(pollMs);
    }
  }

  void waitVisible(const QString& objectName) {
    waitUntil([&] { return find(objectName) != nullptr; }, objectName + " to show");
  }

  void waitGone(const QString& objectName) {
    waitUntil([&] { return find(objectName) == nullptr; }, objectName + " to go");
  }

  // Waits until the named item's text matches `pattern`.
  void waitText(const QString& objectName, const QString& pattern) {
    const QRegularExpression expression(pattern);
    waitUntil(
        [&] {
          QQuickItem* item = find(objectName);
          return item && expression.match(item->property("text").toString()).hasMatch();
        },
        objectName + " to read " + pattern);
  }

  // Clicks the centre of the named item once it shows.
  void click(const QString& objectName) {
    waitVisible(objectName);
    QQuickItem* item = find(objectName);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&view_, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
  }

  // Types `text` into the named field, key by key, once it shows.
  void type(const QString& objectName, const QString& text) {
    waitVisible(objectName);
    view_.requestActivate();
    find(objectName)->forceActiveFocus(Qt::MouseFocusReason);
    for (const QChar character : text) {
      QTest::sendKeyEvent(QTest::Click, &view_, Qt::Key_unknown, QString(character),
                          Qt::NoModifier);
    }
  }

  // Drags the mouse from the top of the tab's content (below the settings button) `dy` pixels
  // down and releases it.
  void dragDown(int dy) {
    const QPoint start(view_.width() / 2, 70);
    constexpr int kSteps = 12;
    QTest::mousePress(&view_, Qt::LeftButton, Qt::NoModifier, start);
    for (int step = 1; step <= kSteps; ++step) {
      QTest::mouseMove(&view_, start + QPoint(0, dy * step / kSteps), 16);
    }
    QTest::mouseRelease(&view_, Qt::LeftButton, Qt::NoModifier, start + QPoint(0, dy));
  }

  // Takes the shot's picture after `ms`, for a state that passes before the steps could end.
  void capture(int ms) {
    QTest::qWait(ms);
    picture = view_.grabWindow();
  }

  // Takes the shot's picture as soon as `condition` holds, for a state that lasts a moment: the
  // window is drawn from the items as they are when the condition is seen.
  void captureWhen(const std::function<bool()>& condition, const QString& what) {
    waitUntil(condition, what, 2);
    picture = view_.grabWindow();
  }

  // Posts `body` to the backend as another device would and returns the HTTP status; fails the
  // shot when no answer comes.
  int post(const QString& path, const QJsonObject& body) {
    QNetworkRequest request(backend_.resolved(QUrl(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = network_.post(request, QJsonDocument(body).toJson());
    waitUntil([reply] { return reply->isFinished(); }, path + QStringLiteral(" to answer"));
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
      throw StepFailed(path.toStdString() + " failed: " + reply->errorString().toStdString());
    }
    return status.toInt();
  }

  // Scrolls the named Flickable (or the first one inside the named item) to its end.
  void scrollToEnd(const QString& objectName) {
    waitVisible(objectName);
    QQuickItem* item = flickableIn(find(objectName));
    if (!item) throw StepFailed("nothing to scroll in " + objectName.toStdString());
    waitUntil([&] { return item->property("contentHeight").toReal() > item->height(); },
              objectName + " to have something to scroll");
    item->setProperty("contentY", item->property("contentHeight").toReal() - item->height());
  }

 private:
  static QQuickItem* flickableIn(QQuickItem* item) {
    if (!item) return nullptr;
    if (item->inherits("QQuickFlickable")) return item;
    for (QQuickItem* child : item->childItems()) {
      if (QQuickItem* found = flickableIn(child)) return found;
    }
    return nullptr;
  }

  QQuickView& view_;
  QUrl backend_;
  QNetworkAccessManager network_;
};

enum class Launch { firstRun, consented, updateOffered };

struct Shot {
  const char* name;
  Launch launch;
  std::function<void(Driver&)> steps;
};

// A latency as the app shows a measured one ("42 ms"), not a default estimate of seconds.
const QString kMeasuredLatency = QStringLiteral("^\\d{1,3} ms$");

struct ShotAccount {
  QString username;
  QString password;
};
// The account of the shots, made on first use: a free plan, no referral activity.
const ShotAccount kShotAccount{QStringLiteral("corvane2026"), QStringLiteral("corvane-demo")};
// The development backend's seeded demo account: a pro plan, the friend who invited it, the
// friends it invited and their rewards.
const ShotAccount kDemoAccount{QStringLiteral("corvanedemo"), QStringLiteral("corvane-demo")};
// A phone bound to the account besides the machine of the shot.
const QString kShotPhone = QStringLiteral("6f1c2a9e-3b7d-4e58-9a21-c4d0e8f7b312");

// Signs in on the sign-in form shown, as a user types.
void signInOnTheForm(Driver& d, const ShotAccount& account) {
  d.type("usernameRowInput", account.username);
  d.type("passwordRowInput", account.password);
  d.click("authSubmitButton");
}

// Binds the phone to the account (making the account when it is new), then signs in through the
// Me tab and waits for both devices.
void signInOnTheMeTab(Driver& d, const ShotAccount& account = kShotAccount) {
  d.post(QStringLiteral("/v1/device/bootstrap"), {{"device_id", kShotPhone},
                                                  {"platform", "ios"},
                                                  {"os_version", "iOS 17.2"},
                                                  {"app_version", "2.3 (41)"}});
  const QJsonObject credentials{
      {"username", account.username}, {"password", account.password}, {"device_id", kShotPhone}};
  if (d.post(QStringLiteral("/v1/auth/signup"), credentials) != 200 &&
      d.post(QStringLiteral("/v1/auth/signin"), credentials) != 200) {
    throw StepFailed("the phone could not sign in");
  }
  d.click("tab_me");
  d.click("entryLogInButton");
  signInOnTheForm(d, account);
  d.waitVisible(QStringLiteral("deviceRow_") + kShotPhone);
}

// Opens the region picker once Home shows its measured latency, and waits for the speed test.
void openRegionPicker(Driver& d) {
  d.waitText("regionLatency", kMeasuredLatency);
  d.click("regionRowArea");
  d.waitVisible("regionPickerPage");
  d.waitGone("speedTestProgress");
  d.waitText("autoLatency", kMeasuredLatency);
}

// Signs in, opens Settings and scrolls to its account rows.
void openAccountSettings(Driver& d) {
  signInOnTheMeTab(d);
  d.click("settingsButton");
  d.scrollToEnd("settingsList");
}

// Opens Settings and its support page.
void openSupport(Driver& d) {
  d.click("settingsButton");
  d.click("supportRowArea");
}

// Opens the bug report form from the support page and fills it in.
void fillBugReport(Driver& d) {
  openSupport(d);
  d.click("reportBugRowArea");
  d.type("ticketEmailField", QStringLiteral("jamie.rivera@gmail.com"));
  d.type("ticketIssueEditor", QStringLiteral("The tunnel drops after a minute on Wi-Fi."));
}

// Whether the plan card of `code` shows and is drawn pressed.
bool planCardPressed(Driver& d, const QString& code) {
  QQuickItem* card = d.find(QStringLiteral("planCard_") + code);
  const auto* values = card ? card->property("card").value<QObject*>() : nullptr;
  return values && values->property("isPressed").toBool();
}

const Shot kShots[] = {
    {"consent", Launch::firstRun, [](Driver& d) { d.waitVisible("consentTitle"); }},
    {"consent-end", Launch::firstRun, [](Driver& d) { d.scrollToEnd("consentScroll"); }},
    {"update", Launch::updateOffered, [](Driver& d) { d.waitVisible("updateTitle"); }},
    {"home", Launch::consented,
     [](Driver& d) {
       d.waitVisible("connectButtonArea");
       d.waitText("regionLatency", kMeasuredLatency);
     }},
    {"home-connected", Launch::consented,
     [](Driver& d) {
       d.waitText("regionLatency", kMeasuredLatency);
       d.click("connectButtonArea");
       d.waitVisible("statusConnected");
     }},
    {"region-picker", Launch::consented, [](Driver& d) { openRegionPicker(d); }},
    {"region-picker-end", Launch::consented,
     [](Driver& d) {
       openRegionPicker(d);
       d.scrollToEnd("regionPickerPage");
     }},
    {"settings", Launch::consented,
     [](Driver& d) {
       d.click("settingsButton");
       d.waitVisible("settingsScreen");
     }},
    {"me-signed-out", Launch::consented,
     [](Driver& d) {
       d.click("tab_me");
       d.waitVisible("authEntryCard");
     }},
    {"me-sign-in-error", Launch::consented,
     [](Driver& d) {
       d.click("tab_me");
       d.click("entryLogInButton");
       d.type("usernameRowInput", kShotAccount.username);
       d.type("passwordRowInput", "12345");
       d.click("authSubmitButton");
       d.waitVisible("authError");
     }},
    {"me-sign-up-error", Launch::consented,
     [](Driver& d) {
       d.click("tab_me");
       d.click("entrySignUpButton");
       d.type("usernameRowInput", "ab_c");
       d.type("passwordRowInput", "1234");
       d.waitVisible("usernameHint");
     }},
    {"me-signed-in", Launch::consented,
     [](Driver& d) {
       signInOnTheMeTab(d);
       d.scrollToEnd("meScroll");
     }},
    {"me-refreshing", Launch::consented,
     [](Driver& d) {
       signInOnTheMeTab(d);
       // The refresh over loopback is quick: the picture is taken while the header settles.
       d.dragDown(370);
       d.capture(120);
     }},
    {"me-recovery", Launch::consented,
     [](Driver& d) {
       d.click("tab_me");
       d.click("entryLogInButton");
       d.click("forgotPasswordButton");
       d.type("recoveryEmailInput", "someone@example.com");
       d.type("recoveryUsernameInput", kShotAccount.username);
       d.waitVisible("recoveryEmailLine");
     }},
    {"settings-signed-in", Launch::consented,
     [](Driver& d) {
       openAccountSettings(d);
       d.waitVisible("signOutRow");
     }},
    {"change-password-error", Launch::consented,
     [](Driver& d) {
       openAccountSettings(d);
       d.click("changePasswordRowArea");
       d.type("newPasswordFieldInput", QStringLiteral("abc"));
       d.type("confirmPasswordFieldInput", QStringLiteral("abd"));
       d.waitVisible("confirmPasswordHint");
     }},
    {"delete-account-warning", Launch::consented,
     [](Driver& d) {
       openAccountSettings(d);
       d.click("deleteAccountRowArea");
       d.waitVisible("deleteContinueButton");
     }},
    {"delete-account-password", Launch::consented,
     [](Driver& d) {
       openAccountSettings(d);
       d.click("deleteAccountRowArea");
       d.click("deleteContinueButton");
       d.type("deletePasswordFieldInput", QStringLiteral("corvane"));
       d.waitVisible("deleteAccountButton");
     }},
    {"support", Launch::consented,
     [](Driver& d) {
       openSupport(d);
       d.waitVisible("supportPage");
     }},
    {"support-end", Launch::consented,
     [](Driver& d) {
       openSupport(d);
       d.scrollToEnd("supportList");
     }},
    {"report-bug-filled", Launch::consented, [](Driver& d) { fillBugReport(d); }},
    {"report-bug-submitted", Launch::consented,
     [](Driver& d) {
       fillBugReport(d);
       d.click("ticketSubmitButton");
       d.waitText("ticketSubmitIcon", QStringLiteral("^check_circle$"));
     }},
    {"customer-support", Launch::consented,
     [](Driver& d) {
       openSupport(d);
       d.scrollToEnd("supportList");
       d.click("chatWithSupportRowArea");
       d.waitVisible("customerSupportPage");
     }},
    {"referral-signed-out", Launch::consented,
     [](Driver& d) {
       d.click("tab_referral");
       d.waitVisible("referralSignInCard");
     }},
    {"referral-overview", Launch::consented,
     [](Driver& d) {
       signInOnTheMeTab(d, kDemoAccount);
       d.click("tab_referral");
       d.waitVisible("referralInvitedWith");
       d.waitText("referralStat2Value", QStringLiteral("^\\d+/\\d+$"));
     }},
    {"referral-activity", Launch::consented,
     [](Driver& d) {
       signInOnTheMeTab(d, kDemoAccount);
       d.click("tab_referral");
       d.waitVisible("referralOverviewCard");
       d.click("referralSection_activity");
       d.waitText("referralTotalText", QStringLiteral("^\\d+ Pro days$"));
       d.waitUntil(
           [&] {
             QQuickItem* list = d.find(QStringLiteral("referralActivity"));
             return list && list->property("count").toInt() > 0;
           },
           QStringLiteral("the reward history"));
     }},
    {"subscription", Launch::consented,
     [](Driver& d) {
       d.click("tab_subscription");
       d.waitVisible("planCard_pro_year");
     }},
    // A paid plan tapped signed out waits, pressed, on the login page; after the sign-in the
    // plans show again with that card pressed until the checkout opens a moment later.
    {"subscription-plan-pressed", Launch::consented,
     [](Driver& d) {
       d.click("tab_subscription");
       d.click("planCard_pro_monthArea");
       d.waitVisible("purchaseLoginPage");
       signInOnTheForm(d, kDemoAccount);
       d.captureWhen(
           [&] {
             return !d.find(QStringLiteral("purchaseLoginPage")) &&
                    planCardPressed(d, QStringLiteral("pro_month"));
           },
           QStringLiteral("the plans with the card pressed"));
       d.waitUntil([&] { return !planCardPressed(d, QStringLiteral("pro_month")); },
                   QStringLiteral("the checkout to open"));
     }},
};

const AppLanguage kLanguages[] = {AppLanguage::english, AppLanguage::japanese};

struct Origins {
  QUrl backend;
  QUrl offeringBackend;
};

// Points the XDG folders of this process at fresh ones, so the app starts as on a new machine.
void useFreshFolders(const QTemporaryDir& scratch, const QString& shotName) {
  const QString base = scratch.filePath(shotName);
  const std::pair<const char*, const char*> folders[] = {
      {"XDG_CONFIG_HOME", "config"},
      {"XDG_DATA_HOME", "data"},
      {"XDG_CACHE_HOME", "cache"},
      {"XDG_RUNTIME_DIR", "runtime"},
  };
  for (const auto& [variable, folder] : folders) {
    const QString path = base + u'/' + QLatin1String(folder);
    QDir().mkpath(path);
    QFile::setPermissions(path,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv(variable, QFile::encodeName(path));
  }
}

void prepareLaunch(Launch launch, AppLanguage language) {
  Preferences preferences(AppPaths::preferencesFile());
  preferences.setString(QStringLiteral("Corvane.appLanguage"), appLanguageCode(language));
  if (launch != Launch::firstRun) {
    preferences.setBool(QString::fromLatin1(ContentViewModel::kConsentKey), true);
  }
  preferences.sync();
}

// Ends the provider the app started for this shot (it outlives the app, like the extension).
void endStartedProvider() {
  QFile pidFile(AppPaths::providerRuntimeDirectory() + QStringLiteral("/provider.pid"));
  if (!pidFile.open(QIODevice::ReadOnly)) return;
  bool ok = false;
  const qint64 pid = pidFile.readAll().trimmed().toLongLong(&ok);
  if (ok && pid > 0) ::kill(static_cast<pid_t>(pid), SIGTERM);
}

QImage takeShot(const Shot& shot, AppLanguage language, const Origins& origins) {
  setCurrentAppLanguage(language);
  prepareLaunch(shot.launch, language);

  const QUrl origin =
      shot.launch == Launch::updateOffered ? origins.offeringBackend : origins.backend;
  MacAppState::Dependencies dependencies = MacAppState::Dependencies::forApplication();
  dependencies.apiOrigin = origin;
  dependencies.secretStore = std::make_shared<MemorySecretStore>();
  // The installer keeps the opener it was built with.
  dependencies.keepAlive.push_back(dependencies.urlOpener);
  dependencies.urlOpener = std::make_shared<NoBrowser>();
  MacAppDelegate::Platform platform = PopoverScreens::applicationPlatform();
  platform.webOrigin = origin;

  QImage picture;
  {
    MacAppDelegate delegate(std::move(dependencies), std::move(platform));
    delegate.applicationDidFinishLaunching();
    QQuickView* popover = delegate.popover();
    if (!popover) throw StepFailed("the delegate built no popover");
    Driver driver(*popover, origin);
    driver.waitUntil([&] { return popover->isExposed(); }, QStringLiteral("the popover to show"));
    shot.steps(driver);
    if (driver.picture) {
      picture = *driver.picture;
    } else {
      QTest::qWait(kSettleBeforeGrabMs);
      picture = popover->grabWindow();
    }
    delegate.applicationWillTerminate();
  }
  endStartedProvider();
  return picture;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Corvane VPN"));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Saves PNGs of the Corvane VPN popover."));
  parser.addHelpOption();
  parser.addPositionalArgument(QStringLiteral("dir"), QStringLiteral("Folder for the PNG files"));
  const QCommandLineOption offeringOrigin(
      QStringLiteral("offering-origin"),
      QStringLiteral("A development backend started with --offer-update (for the update shot)."),
      QStringLiteral("url"));
  const QCommandLineOption only(QStringLiteral("only"),
                                QStringLiteral("Take only the shots whose name matches."),
                                QStringLiteral("regex"));
  parser.addOptions({offeringOrigin, only});
  parser.process(app);
  if (parser.positionalArguments().size() != 1) parser.showHelp(2);
  const QDir out(parser.positionalArguments().first());
  if (!out.exists() && !QDir().mkpath(out.path())) return 1;

  Origins origins;
  origins.backend = QUrl(QString::fromUtf8(build::kApiOrigin));
  origins.offeringBackend =
      parser.isSet(offeringOrigin) ? QUrl(parser.value(offeringOrigin)) : origins.backend;
  const QRegularExpression selected(parser.isSet(only) ? parser.value(only) : QStringLiteral("."));

  QTemporaryDir scratch;
  int failures = 0;
  for (const Shot& shot : kShots) {
    if (!selected.match(QLatin1String(shot.name)).hasMatch()) continue;
    for (const AppLanguage language : kLanguages) {
      const QString name = QLatin1String(shot.name) + u'-' + appLanguageCode(language);
      useFreshFolders(scratch, name);
      try {
        const QImage picture = takeShot(shot, language, origins);
        const QString path = out.filePath(name + QStringLiteral(".png"));
        if (picture.isNull() || !picture.save(path)) throw StepFailed("could not save the PNG");
        qInfo("saved %s", qPrintable(path));
      } catch (const std::exception& error) {
        qWarning("%s: %s", qPrintable(name), error.what());
        endStartedProvider();
        ++failures;
      }
    }
  }
  return failures == 0 ? 0 : 1;
}
