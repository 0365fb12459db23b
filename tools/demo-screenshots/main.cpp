// Saves PNGs of the popover as the application builds it: the real delegate, models and platform
// layers, the development backend of the demo build (in this process, a fresh one per shot) and
// the tunnel provider, started on demand. Each shot launches the app afresh, in a process and
// folders of its own (offscreen), drives it by object names as a user would, and saves
// "<shot>-<language>.png".
// Not part of the product.
//
// Adding a shot is one entry in kShots: the file name, the state before launch, the steps after
// it, written with the Driver's helpers (each waits for its condition, never a fixed time, and
// fails the run naming what did not come), and optionally answers of the backend that differ
// from the development backend's own (a held request, a refusal, an edited answer):
//
//   {"settings", Launch::consented, [](Driver& d) {
//      d.click("settingsButton");
//      d.waitVisible("settingsScreen");
//    }},
//
//   {"online-limit-alert", Launch::consented,
//    [](Driver& d) { ... },
//    [](ShotBackend& b) { b.refuse("/v1/vpn/config", 429, "concurrent_limit_reached"); }},
//
// Launch::firstRun starts as a first launch (the consent sheet), Launch::consented with data
// collection accepted, Launch::updateOffered the same against a backend that offers a newer
// release; Launch::noKeyring without a Secret Service, Launch::keyringRefusesWrites with one
// that reads but stores nothing. A shot that needs an account signs in through the screens
// (signInOnTheMeTab), with a fresh account or with the development backend's seeded demo account
// and its referral data.

#include <signal.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "DevBackend.h"
#include "DevNodeListener.h"
#include "DevUpdateFeed.h"
#include "DevWebPages.h"
#include "l10n/AppLanguage.h"
#include "app/MacAppDelegate.h"
#include "app/MacAppState.h"
#include "platform/SecretStore.h"
#include "platform/UrlOpener.h"
#include "session/AccountPasswordStore.h"
#include "session/AppSession.h"
#include "support/AppPaths.h"
#include "support/BuildConfig.h"
#include "support/Clock.h"
#include "support/FakeBackend.h"
#include "support/Preferences.h"
#include "tunnel/VPNConnectionStatus.h"
#include "tunnel/VPNController.h"
#include "ui/PopoverScreens.h"
#include "ui/home/ContentViewModel.h"

namespace {

using namespace corvane;
using namespace std::chrono_literals;

constexpr auto kStepTimeout = 20s;
// Lets transitions and the last repaint finish before a picture is taken.
constexpr int kSettleBeforeGrabMs = 400;

// The desktop keyring a shot starts with.
enum class Keyring {
  open,           // keeps what it is given
  unavailable,    // no Secret Service on the bus
  refusesWrites,  // reads (finding nothing) but stores nothing
};

// Secrets of a screenshot run stay in memory: each shot starts without device, tokens or
// password, and the user's keyring is never touched.
class MemorySecretStore final : public SecretStore {
 public:
  explicit MemorySecretStore(Keyring keyring) : keyring_(keyring) {}

  ReadResult read(const QString& service, const QString& account) override {
    if (keyring_ == Keyring::unavailable) return {Status::unavailable, {}};
    const auto found = values_.find(service + u'\n' + account);
    if (found == values_.end()) return {Status::notFound, {}};
    return {Status::found, *found};
  }
  bool replace(const QString& service, const QString& account, const QByteArray& value) override {
    if (keyring_ != Keyring::open) return false;
    values_.insert(service + u'\n' + account, value);
    return true;
  }
  Status remove(const QString& service, const QString& account) override {
    if (keyring_ == Keyring::unavailable) return Status::unavailable;
    return values_.remove(service + u'\n' + account) ? Status::found : Status::notFound;
  }

  // Drops every item of `account`, whatever its service, as a user clearing the keyring would.
  void forgetAccount(const QString& account) {
    for (auto item = values_.begin(); item != values_.end();) {
      item = item.key().endsWith(u'\n' + account) ? values_.erase(item) : std::next(item);
    }
  }

 private:
  Keyring keyring_;
  QHash<QString, QByteArray> values_;
};

// What the development backend's nodes listen on, shared by every shot of a run.
struct NodeAddress {
  QString host;
  quint16 tcpPort = 0;
  quint16 quicPort = 0;
};

// The backend of one shot: the development backend on a fresh loopback port, with the answers a
// shot scripts on top of it.
class ShotBackend final {
 public:
  ShotBackend(const NodeAddress& nodes, bool offerUpdate)
      : backend_(SystemClock::shared(), optionsFor(nodes)) {
    dev::DevUpdateFeed::registerOn(backend_, QString::fromLatin1(build::kAppVersion),
                                   offerUpdate);
    dev::DevWebPages::registerOn(backend_);
    server_.setRecording(false);
    server_.setHandler([this](const test::RecordedRequest& request) {
      test::ScriptedReply reply = backend_.handle(request);
      if (const auto edit = edits_.find(request.path); edit != edits_.end()) {
        QJsonObject body = QJsonDocument::fromJson(reply.body).object();
        (*edit)(body);
        reply.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
      }
      return reply;
    });
    server_.listen();
  }

  QUrl origin() const { return server_.baseUrl(); }

  // Keeps every request to `path` unanswered for the rest of the shot.
  void hold(const QString& path) { server_.setReply(path, test::ScriptedReply::silent()); }

  // Answers every request to `path` with a failure carrying the error code `code`.
  void refuse(const QString& path, int status, const QString& code) {
    server_.setReply(path,
                     test::ScriptedReply::json(status, QJsonObject{{"ok", false}, {"error", code}}));
  }

  // Ends every request to `path` by closing the connection, as a dropped network does.
  void drop(const QString& path) { server_.setReply(path, test::ScriptedReply::dropped()); }

  // Passes the development backend's answers to `path` through `edit`.
  void edit(const QString& path, std::function<void(QJsonObject&)> edit) {
    edits_.insert(path, std::move(edit));
  }

 private:
  static dev::DevBackend::Options optionsFor(const NodeAddress& nodes) {
    dev::DevBackend::Options options;
    options.nodeHost = nodes.host;
    options.nodePort = nodes.tcpPort;
    options.quicNodePort = nodes.quicPort;
    return options;
  }

  dev::DevBackend backend_;
  test::FakeBackend server_;
  QHash<QString, std::function<void(QJsonObject&)>> edits_;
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
  Driver(QQuickView& view, QUrl backend, MacAppState& state, MemorySecretStore& keyring)
      : view_(view), backend_(std::move(backend)), state_(state), keyring_(keyring) {}

  MacAppState& state() const { return state_; }
  MemorySecretStore& keyring() const { return keyring_; }

  // Waits until the tunnel reports `status`.
  void waitStatus(VPNConnectionStatus status) {
    waitUntil([&] { return state_.vpn().status() == status; },
              QStringLiteral("the tunnel status %1").arg(static_cast<int>(status)));
  }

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
    // What a screen makes after its first frame (the consent sheet's end) grows the content for
    // a frame or two: the end is taken once the height holds between two looks.
    qreal seen = -1;
    waitUntil(
        [&] {
          const qreal height = item->property("contentHeight").toReal();
          const bool settled = height == seen && height > item->height();
          seen = height;
          return settled;
        },
        objectName + " to have something to scroll", 50);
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
  MacAppState& state_;
  MemorySecretStore& keyring_;
  QNetworkAccessManager network_;
};

enum class Launch { firstRun, consented, updateOffered, noKeyring, keyringRefusesWrites };

struct Shot {
  const char* name;
  Launch launch;
  std::function<void(Driver&)> steps;
  // Answers of this shot's backend that differ from the development backend's own.
  std::function<void(ShotBackend&)> backend = nullptr;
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
  d.click("regionRow");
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
  d.click("supportRow");
}

// Opens the bug report form from the support page and fills it in.
void fillBugReport(Driver& d) {
  openSupport(d);
  // Below the troubleshooting answers, which in the longer languages fill the first screen.
  d.scrollToEnd("supportList");
  d.click("reportBugRow");
  d.type("ticketEmailField", QStringLiteral("jamie.rivera@gmail.com"));
  d.type("ticketIssueEditor", QStringLiteral("The tunnel drops after a minute on Wi-Fi."));
}

// Connects from Home and waits for the tunnel.
void connectFromHome(Driver& d) {
  d.waitText("regionLatency", kMeasuredLatency);
  d.click("connectButton");
  d.waitVisible("statusConnected");
}

// Opens the sign-in form on the Me tab and sends `account`'s credentials.
void signInFromTheMeTab(Driver& d, const ShotAccount& account) {
  d.click("tab_me");
  d.click("entryLogInButton");
  signInOnTheForm(d, account);
}

// Opens the customer-support sheet from the support page and fills it in.
void fillCustomerSupport(Driver& d) {
  openSupport(d);
  d.scrollToEnd("supportList");
  d.click("chatWithSupportRow");
  d.waitVisible("customerSupportPage");
  d.type("ticketEmailField", QStringLiteral("jamie.rivera@gmail.com"));
  d.type("ticketIssueEditor", QStringLiteral("Which plan lets me use three devices at once?"));
}

// The backend's answers with the device's free data used up.
void exhaustFreeData(ShotBackend& b) {
  const auto exhaust = [](QJsonObject& body) {
    QJsonObject device = body.value(QLatin1String("device")).toObject();
    if (device.isEmpty()) return;
    device.insert("free_used_mb", device.value(QLatin1String("free_limit_mb")));
    device.insert("free_remaining_mb", 0);
    body.insert("device", device);
  };
  for (const char* path : {"/v1/device/bootstrap", "/v1/auth/signin", "/v1/auth/signup"}) {
    b.edit(QLatin1String(path), exhaust);
  }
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
       d.waitVisible("connectButton");
       d.waitText("regionLatency", kMeasuredLatency);
     }},
    {"home-connected", Launch::consented,
     [](Driver& d) {
       d.waitText("regionLatency", kMeasuredLatency);
       d.click("connectButton");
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
    // As the tab opens, with the account card at the top; then scrolled to the devices.
    {"me-signed-in", Launch::consented, [](Driver& d) { signInOnTheMeTab(d); }},
    {"me-signed-in-devices", Launch::consented,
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
       d.click("changePasswordRow");
       d.type("newPasswordFieldInput", QStringLiteral("abc"));
       d.type("confirmPasswordFieldInput", QStringLiteral("abd"));
       d.waitVisible("confirmPasswordHint");
     }},
    {"delete-account-warning", Launch::consented,
     [](Driver& d) {
       openAccountSettings(d);
       d.click("deleteAccountRow");
       d.waitVisible("deleteContinueButton");
     }},
    {"delete-account-password", Launch::consented,
     [](Driver& d) {
       openAccountSettings(d);
       d.click("deleteAccountRow");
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
       d.click("chatWithSupportRow");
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
       d.click("planCard_pro_month");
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
    {"activation-pending", Launch::consented,
     [](Driver& d) {
       d.click("regionRow");
       d.waitVisible("accessMessage");
     },
     [](ShotBackend& b) { b.hold(QStringLiteral("/v1/device/bootstrap")); }},
    {"activation-failed", Launch::keyringRefusesWrites,
     [](Driver& d) {
       d.click("tab_me");
       d.waitVisible("profileActivation");
     }},
    {"home-connecting", Launch::consented,
     [](Driver& d) {
       d.waitText("regionLatency", kMeasuredLatency);
       d.click("connectButton");
       d.waitStatus(VPNConnectionStatus::connecting);
     },
     [](ShotBackend& b) { b.hold(QStringLiteral("/v1/vpn/config")); }},
    {"home-disconnecting", Launch::consented,
     [](Driver& d) {
       connectFromHome(d);
       d.click("connectButton");
       d.captureWhen([&] { return d.state().vpn().status() == VPNConnectionStatus::disconnecting; },
                     QStringLiteral("the tunnel to disconnect"));
       d.waitStatus(VPNConnectionStatus::disconnected);
     }},
    // Opening the picker starts a speed test; the picture is taken while it runs.
    {"speed-test-running", Launch::consented,
     [](Driver& d) {
       d.waitText("regionLatency", kMeasuredLatency);
       d.click("regionRow");
       d.captureWhen([&] { return d.find(QStringLiteral("speedTestProgress")) != nullptr; },
                     QStringLiteral("the speed test to run"));
       d.waitGone("speedTestProgress");
     }},
    {"region-picker-connected", Launch::consented,
     [](Driver& d) {
       connectFromHome(d);
       d.click("regionRow");
       d.waitVisible("regionPickerPage");
       d.waitGone("speedTestProgress");
     }},
    {"data-exhausted-card", Launch::consented,
     [](Driver& d) {
       d.click("regionRow");
       d.waitVisible("dataExhaustedCard");
     },
     exhaustFreeData},
    {"data-exhausted-alert", Launch::consented,
     [](Driver& d) {
       d.waitText("regionLatency", kMeasuredLatency);
       d.waitUntil([&] { return d.state().appSession().isPlanExhausted(); },
                   QStringLiteral("the device's answer with its data used up"));
       d.click("connectButton");
       d.waitVisible("dataExhaustedAlertTitle");
     },
     exhaustFreeData},
    {"setup-caution-alert", Launch::consented,
     [](Driver& d) {
       d.waitText("regionLatency", kMeasuredLatency);
       d.click("connectButton");
       d.waitVisible("setupCautionAlertTitle");
     },
     [](ShotBackend& b) { b.refuse(QStringLiteral("/v1/vpn/config"), 403, "permission_denied"); }},
    {"online-limit-alert", Launch::consented,
     [](Driver& d) {
       d.waitText("regionLatency", kMeasuredLatency);
       d.click("connectButton");
       d.waitVisible("onlineLimitAlertTitle");
     },
     [](ShotBackend& b) {
       b.refuse(QStringLiteral("/v1/vpn/config"), 429, "concurrent_limit_reached");
     }},
    {"account-deleted-alert", Launch::consented,
     [](Driver& d) {
       openAccountSettings(d);
       d.click("deleteAccountRow");
       d.click("deleteContinueButton");
       d.type("deletePasswordFieldInput", kShotAccount.password);
       d.click("deleteAccountButton");
       d.waitVisible("accountDeletedAlertTitle");
     }},
    {"password-unavailable-alert", Launch::consented,
     [](Driver& d) {
       signInOnTheMeTab(d);
       d.keyring().forgetAccount(QLatin1String(AccountPasswordStore::kAccount));
       d.click("profilePasswordVisibility");
       d.waitVisible("passwordAlertTitle");
     }},
    {"referral-connection-failed", Launch::consented,
     [](Driver& d) {
       signInOnTheMeTab(d, kDemoAccount);
       d.click("tab_referral");
       d.waitVisible("referralErrorText");
     },
     [](ShotBackend& b) { b.drop(QStringLiteral("/v1/referral/me")); }},
    {"me-sign-up", Launch::consented,
     [](Driver& d) {
       d.click("tab_me");
       d.click("entrySignUpButton");
       d.waitVisible("usernameRowInput");
     }},
    {"me-keyring-unavailable", Launch::noKeyring,
     [](Driver& d) {
       signInFromTheMeTab(d, kDemoAccount);
       d.waitVisible("authError");
     }},
    {"change-password-success", Launch::consented,
     [](Driver& d) {
       openAccountSettings(d);
       d.click("changePasswordRow");
       d.type("newPasswordFieldInput", QStringLiteral("corvane-2027"));
       d.type("confirmPasswordFieldInput", QStringLiteral("corvane-2027"));
       d.click("changePasswordButton");
       d.waitGone("changePasswordPage");
     }},
    {"customer-support-filled", Launch::consented, [](Driver& d) { fillCustomerSupport(d); }},
    {"customer-support-submitted", Launch::consented,
     [](Driver& d) {
       fillCustomerSupport(d);
       d.click("ticketSubmitButton");
       d.waitText("ticketSubmitIcon", QStringLiteral("^check_circle$"));
     }},
    {"language-menu", Launch::consented,
     [](Driver& d) {
       d.click("settingsButton");
       d.click("languageMenu");
       d.waitVisible("languageOption_de");
     }},
    {"referral-bind", Launch::consented,
     [](Driver& d) {
       signInOnTheMeTab(d);
       d.click("tab_referral");
       d.waitVisible("referralBindCard");
       d.type("referralCodeInput", QStringLiteral("CORVANE8"));
     }},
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

Keyring keyringOf(Launch launch) {
  switch (launch) {
    case Launch::noKeyring:
      return Keyring::unavailable;
    case Launch::keyringRefusesWrites:
      return Keyring::refusesWrites;
    default:
      return Keyring::open;
  }
}

QImage takeShot(const Shot& shot, AppLanguage language, const NodeAddress& nodes) {
  setCurrentAppLanguage(language);
  prepareLaunch(shot.launch, language);

  // Declared before the app: it answers until the app has gone.
  ShotBackend backend(nodes, shot.launch == Launch::updateOffered);
  if (shot.backend) shot.backend(backend);
  const QUrl origin = backend.origin();
  MacAppState::Dependencies dependencies = MacAppState::Dependencies::forApplication();
  dependencies.apiOrigin = origin;
  const auto keyring = std::make_shared<MemorySecretStore>(keyringOf(shot.launch));
  dependencies.secretStore = keyring;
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
    Driver driver(*popover, origin, delegate.appState(), *keyring);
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

// The languages named in `codes` ("en,ja"; "all" for every one), in the order given.
std::optional<QList<AppLanguage>> languagesFrom(const QString& codes) {
  if (codes == QLatin1String("all")) return QList<AppLanguage>(kAllAppLanguages.begin(), kAllAppLanguages.end());
  QList<AppLanguage> languages;
  for (const QString& code : codes.split(u',', Qt::SkipEmptyParts)) {
    const auto language = appLanguageFromCode(code.trimmed());
    if (!language) return std::nullopt;
    languages.append(*language);
  }
  if (languages.isEmpty()) return std::nullopt;
  return languages;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Corvane VPN"));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Saves PNGs of the Corvane VPN popover."));
  parser.addHelpOption();
  parser.addPositionalArgument(QStringLiteral("dir"), QStringLiteral("Folder for the PNG files"));
  const QCommandLineOption only(QStringLiteral("only"),
                                QStringLiteral("Take only the shots whose name matches."),
                                QStringLiteral("regex"));
  const QCommandLineOption languagesOption(
      QStringLiteral("languages"),
      QStringLiteral("Language codes, comma-separated (en, zh-Hant, ja, ko, es, pt, de), or all."),
      QStringLiteral("codes"), QStringLiteral("en,ja"));
  const QCommandLineOption nodeHost(
      QStringLiteral("node-host"),
      QStringLiteral("Address the nodes answer on; the latency probes must reach it."),
      QStringLiteral("address"), QStringLiteral("127.0.0.1"));
  const QCommandLineOption quicPort(
      QStringLiteral("quic-port"),
      QStringLiteral("UDP port of a QUIC server on the node address (0: none)."),
      QStringLiteral("port"), QStringLiteral("0"));
  const QCommandLineOption single(
      QStringLiteral("single"),
      QStringLiteral("Take the selected shots in this process (otherwise each in a child)."));
  parser.addOptions({only, languagesOption, nodeHost, quicPort, single});
  parser.process(app);
  if (parser.positionalArguments().size() != 1) parser.showHelp(2);
  const auto languages = languagesFrom(parser.value(languagesOption));
  bool quicPortOk = false;
  const uint quic = parser.value(quicPort).toUInt(&quicPortOk);
  const QHostAddress nodeAddress(parser.value(nodeHost));
  if (!languages || !quicPortOk || quic > 65535 || nodeAddress.isNull()) parser.showHelp(2);
  const QDir out(parser.positionalArguments().first());
  if (!out.exists() && !QDir().mkpath(out.path())) return 1;

  const QRegularExpression selected(parser.isSet(only) ? parser.value(only) : QStringLiteral("."));

  // Each shot runs in a child process of its own: a shot that crashes or leaves work behind
  // ends with its process, and the next one starts clean.
  if (!parser.isSet(single)) {
    int failures = 0;
    for (const Shot& shot : kShots) {
      if (!selected.match(QLatin1String(shot.name)).hasMatch()) continue;
      for (const AppLanguage language : *languages) {
        const QString name = QLatin1String(shot.name) + u'-' + appLanguageCode(language);
        const int exitCode = QProcess::execute(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--single"), QStringLiteral("--only"),
             u'^' + QRegularExpression::escape(QLatin1String(shot.name)) + u'$',
             QStringLiteral("--languages"), appLanguageCode(language), QStringLiteral("--node-host"),
             parser.value(nodeHost), QStringLiteral("--quic-port"), parser.value(quicPort),
             out.absolutePath()});
        if (exitCode != 0) {
          qWarning("%s: the shot's process ended with %d", qPrintable(name), exitCode);
          ++failures;
        }
      }
    }
    return failures == 0 ? 0 : 1;
  }

  dev::DevNodeListener nodeListener;
  if (!nodeListener.listen(nodeAddress)) {
    qWarning("cannot listen for the nodes on %s", qPrintable(nodeAddress.toString()));
    return 1;
  }
  const NodeAddress nodes{nodeAddress.toString(), nodeListener.port(),
                          static_cast<quint16>(quic)};

  QTemporaryDir scratch;
  int failures = 0;
  for (const Shot& shot : kShots) {
    if (!selected.match(QLatin1String(shot.name)).hasMatch()) continue;
    for (const AppLanguage language : *languages) {
      const QString name = QLatin1String(shot.name) + u'-' + appLanguageCode(language);
      useFreshFolders(scratch, name);
      try {
        const QImage picture = takeShot(shot, language, nodes);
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
