#include "Shots.h"

#include <QJsonObject>
#include <QLatin1String>
#include <QObject>
#include <QQuickItem>
#include <QString>

#include "Driver.h"
#include "ShotAccount.h"
#include "ShotBackend.h"
#include "StepFailed.h"
#include "app/MacAppState.h"
#include "session/AccountPasswordStore.h"
#include "session/AppSession.h"
#include "tunnel/VPNConnectionStatus.h"
#include "tunnel/VPNController.h"

namespace corvane::shots {
namespace {

// A latency as the app shows a measured one ("42 ms"), not a default estimate of seconds.
const QString kMeasuredLatency = QStringLiteral("^\\d{1,3} ms$");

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
    // plans show again with that card pressed until the checkout opens 0.2 s later. Work that
    // follows a sign-in can hold the event loop longer than that, so no look between two turns of
    // it is sure to see the pressed card: the picture is taken inside the session's change that
    // ends the wait, once the tab's model (connected before) has closed the login page.
    {"subscription-plan-pressed", Launch::consented,
     [](Driver& d) {
       d.click("tab_subscription");
       d.click("planCard_pro_month");
       d.waitVisible("purchaseLoginPage");
       const auto plansWithCardPressed = [&d] {
         return !d.find(QStringLiteral("purchaseLoginPage")) &&
                planCardPressed(d, QStringLiteral("pro_month"));
       };
       QObject whileSigningIn;
       QObject::connect(&d.state().appSession(), &AppSession::changed, &whileSigningIn, [&] {
         if (!d.picture && plansWithCardPressed()) d.captureNow();
       });
       signInOnTheForm(d, kDemoAccount);
       d.waitUntil([&] { return d.picture.has_value(); },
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
       d.waitVisible("ticketAccepted");
     }},
    {"customer-support-refused", Launch::consented,
     [](Driver& d) {
       fillCustomerSupport(d);
       d.click("ticketSubmitButton");
       d.waitVisible("ticketError");
     },
     [](ShotBackend& b) {
       b.refuse(QStringLiteral("/v1/support/tickets"), 429, QStringLiteral("rate_limited"));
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

}  // namespace

std::span<const Shot> allShots() { return kShots; }

}  // namespace corvane::shots
