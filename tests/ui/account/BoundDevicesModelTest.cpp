/*
 * Checks how bound devices become the rows of the devices card, first through the static functions
 * of BoundDeviceRow, then through the model over a session with a scripted backend. The model asks
 * for the list when it is created in a signed-in session and again when the sign-in changes, and
 * its rows are read through roles. Held replies freeze a load or an unbind halfway so that the
 * state in between can be examined. The tests wait for the session to finish loading before they
 * read settled rows.
 */
#include "ui/account/BoundDevicesModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "ui/account/AccountFixture.h"
#include "ui/account/BoundDeviceRow.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::runSync;
using test::boundDeviceJson;
using test::devicesJson;
using test::kDevicesPath;
using test::kUnbindPath;
using test::ScriptedReply;

// Fields not passed stay absent, which the tests below tell apart from an empty string.
BoundDevice device(std::optional<QString> platform, bool current = false,
                   std::optional<QString> os = std::nullopt,
                   std::optional<QString> app = std::nullopt) {
  BoundDevice d;
  d.deviceID = QStringLiteral("id");
  d.current = current;
  d.platform = std::move(platform);
  d.osVersion = std::move(os);
  d.appVersion = std::move(app);
  return d;
}

TEST(BoundDeviceRowTest, PlatformSymbolsAndNames) {
  struct Row {
    std::optional<QString> platform;
    bool current;
    const char* icon;
    const char* name;
  };
  // Names match whatever their case, and "mac" counts as macOS. An absent, empty or unknown
  // platform falls back to iOS, so "windows" is named iOS. Being the current device changes the
  // icon but not the name.
  const Row rows[] = {
      {QStringLiteral("MacOS"), false, "desktopcomputer", "macOS"},
      {QStringLiteral("mac"), true, "desktopcomputer.and.macbook", "macOS"},
      {QStringLiteral("Android"), false, "iphone.gen3.circle", "Android"},
      {std::nullopt, false, "iphone.gen3.circle", "iOS"},
      {QStringLiteral("windows"), true, "iphone.gen3.circle.fill", "iOS"},
      {QString(), false, "iphone.gen3.circle", "iOS"},
  };
  for (const Row& row : rows) {
    const BoundDevice d = device(row.platform, row.current);
    const std::string label = row.platform.value_or("absent").toStdString();
    EXPECT_EQ(BoundDeviceRow::platformIcon(d), QLatin1String(row.icon)) << label;
    EXPECT_EQ(BoundDeviceRow::platformName(d), QLatin1String(row.name)) << label;
  }
}

TEST(BoundDeviceRowTest, OsVersionCleaningAndDetailLine) {
  struct Row {
    std::optional<QString> platform;
    std::optional<QString> os;
    std::optional<QString> app;
    std::optional<QString> osText;
    std::optional<QString> detail;
  };
  // The build in parentheses is dropped, then the platform name with a "version" after it: "macOS
  // Version 14.2 (Build 23C64)" gives "14.2". In the second row no platform name comes first, so
  // the word "Version" stays.
  const Row rows[] = {
      {QStringLiteral("macos"), QStringLiteral("macOS Version 14.2 (Build 23C64)"),
       QStringLiteral("1.4"), QStringLiteral("14.2"), QStringLiteral("macOS / 14.2 / App 1.4")},
      {QStringLiteral("macos"), QStringLiteral("Version 14.2.1 (Build 23C71)"), std::nullopt,
       QStringLiteral("Version 14.2.1"), QStringLiteral("macOS / Version 14.2.1")},
      {QStringLiteral("ios"), QStringLiteral("iOS 17.2"), std::nullopt, QStringLiteral("17.2"),
       QStringLiteral("iOS / 17.2")},
      {QStringLiteral("android"), QStringLiteral("ANDROID version 14"), std::nullopt,
       QStringLiteral("14"), QStringLiteral("Android / 14")},
      {QStringLiteral("macos"), QStringLiteral("   "), QStringLiteral("2.0"), std::nullopt,
       QStringLiteral("macOS / App 2.0")},
      // Only the platform prefix goes: cleaning may leave nothing, which is left out.
      {QStringLiteral("macos"), QStringLiteral(" (Build 1A2) "), std::nullopt, QString(),
       QStringLiteral("macOS")},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, QStringLiteral("iOS")},
  };
  for (const Row& row : rows) {
    const BoundDevice d = device(row.platform, true, row.os, row.app);
    const std::string label = row.os.value_or("absent").toStdString();
    // The optionals are compared as such: a version of blanks gives no value, while " (Build 1A2)
    // " gives an empty string.
    EXPECT_EQ(BoundDeviceRow::osVersionText(d), row.osText) << label;
    // The parts are joined with " / ", and a missing or empty version leaves no stray separator
    // behind.
    EXPECT_EQ(BoundDeviceRow::detailLine(d), row.detail) << label;
  }
}

class BoundDevicesModelTest : public test::AccountFixture {
 protected:
  QVariant role(const BoundDevicesModel& model, int row, BoundDevicesModel::Role role) {
    return model.data(model.index(row), role);
  }
};

TEST_F(BoundDevicesModelTest, SignedOutShowsOnlyTheHeaderAndAsksNothing) {
  BoundDevicesModel model(*session);
  // Asserts that nothing happens: a devices request would be recorded by then.
  QTest::qWait(50);
  EXPECT_FALSE(model.isSignedIn());
  EXPECT_EQ(model.subtitle(), QStringLiteral("Sign in to manage devices"));
  EXPECT_FALSE(model.showsSpinner());
  // Signed out is not the same as having no devices: the text for an empty list stays hidden as
  // well.
  EXPECT_FALSE(model.showsEmptyText());
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_TRUE(backend.requestsTo(kDevicesPath).isEmpty());
}

TEST_F(BoundDevicesModelTest, LoadsOnScreenAndOnSignInChangeThenListsRows) {
  BoundDevicesModel model(*session);
  // Set before the sign-in, which starts the first load. The delay of 150 ms keeps an answer
  // outstanding for a while, so that the two loads can overlap.
  backend.setReply(
      kDevicesPath,
      ScriptedReply::json(
          200, devicesJson({boundDeviceJson("cur", true,
                                            {{"platform", "macos"},
                                             {"os_version", "macOS 14.2"},
                                             {"app_version", "1.4"},
                                             {"online", true}}),
                            boundDeviceJson("other", false, {{"platform", "android"}})}))
          .after(150ms));
  signIn();
  // The session's own reload after the sign-in and the card's reload on the change.
  EXPECT_TRUE(test::waitUntil([&] { return backend.requestsTo(kDevicesPath).size() >= 2; }));
  // Both conditions are needed: the rows may already be there from the first answer while the
  // second load is still running.
  ASSERT_TRUE(test::waitUntil([&] { return model.rowCount() == 2 && !session->isLoadingDevices(); }));
  EXPECT_EQ(model.subtitle(), QStringLiteral("Devices bound to this account"));
  EXPECT_EQ(role(model, 0, BoundDevicesModel::TitleRole), QStringLiteral("Current Device"));
  EXPECT_EQ(role(model, 0, BoundDevicesModel::DetailLineRole),
            QStringLiteral("macOS / 14.2 / App 1.4"));
  EXPECT_TRUE(role(model, 0, BoundDevicesModel::IsOnlineRole).toBool());
  // The current device cannot be unbound from its own row.
  EXPECT_FALSE(role(model, 0, BoundDevicesModel::CanUnbindRole).toBool());
  EXPECT_EQ(role(model, 1, BoundDevicesModel::TitleRole), QStringLiteral("Bound Device"));
  // The second device was sent without an "online" field, which reads as offline.
  EXPECT_FALSE(role(model, 1, BoundDevicesModel::IsOnlineRole).toBool());
  EXPECT_TRUE(role(model, 1, BoundDevicesModel::CanUnbindRole).toBool());
  EXPECT_TRUE(role(model, 1, BoundDevicesModel::UnbindEnabledRole).toBool());
  EXPECT_EQ(role(model, 1, BoundDevicesModel::UnbindTextRole), QStringLiteral("Unbind"));
}

TEST_F(BoundDevicesModelTest, SpinnerOnlyWhileTheFirstListLoadsThenTheEmptyText) {
  signIn();
  // The held reply has to be in place before the model is created, because creating it sends the
  // request.
  backend.setReply(kDevicesPath, ScriptedReply::held(200, devicesJson({})));
  BoundDevicesModel model(*session);
  ASSERT_TRUE(test::waitUntil([&] { return backend.heldCount() == 1; }));
  // Without rows, the spinner and the empty text take turns: the spinner while the load runs, the
  // text once it has ended.
  EXPECT_TRUE(model.showsSpinner());
  EXPECT_FALSE(model.showsEmptyText());
  backend.releaseHeld();
  ASSERT_TRUE(test::waitUntil([&] { return !session->isLoadingDevices(); }));
  EXPECT_FALSE(model.showsSpinner());
  EXPECT_TRUE(model.showsEmptyText());

  // A failed reload keeps the text and shows the error under it.
  backend.setReply(kDevicesPath, ScriptedReply::json(500, test::errorJson("server_busy")));
  // The reload goes through the session and not the model, which still picks up the error. The
  // code server_busy is shown with a space.
  runSync(session->loadDevices());
  EXPECT_TRUE(model.showsEmptyText());
  EXPECT_EQ(model.errorText(), QStringLiteral("server busy"));
}

TEST_F(BoundDevicesModelTest, OneUnbindAtATimeWithItsExactBody) {
  // A standing reply, because the list is asked for more than once: at the sign-in and again by
  // the new model.
  backend.setReply(kDevicesPath,
                   ScriptedReply::json(200, devicesJson({boundDeviceJson("cur", true),
                                                         boundDeviceJson("a", false),
                                                         boundDeviceJson("b", false)})));
  signIn();
  BoundDevicesModel model(*session);
  ASSERT_TRUE(test::waitUntil([&] { return model.rowCount() == 3 && !session->isLoadingDevices(); }));

  // Holding the answer keeps the first unbind under way while the second is tried.
  backend.setReply(kUnbindPath, ScriptedReply::held(200, QJsonObject{{"ok", true}}));
  model.unbind(QStringLiteral("a"));
  model.unbind(QStringLiteral("b"));
  ASSERT_TRUE(test::waitUntil([&] { return backend.heldCount() == 1; }));
  // The ID also serves as the sign that an unbind is running; it is empty when there is none,
  // which is what the wait further down relies on.
  EXPECT_EQ(model.unbindingDeviceID(), QStringLiteral("a"));
  // Row 1 is device "a", as the current device takes row 0.
  EXPECT_TRUE(role(model, 1, BoundDevicesModel::IsUnbindingRole).toBool());
  EXPECT_EQ(role(model, 1, BoundDevicesModel::UnbindTextRole), QStringLiteral("Unbinding"));
  // The row being unbound waits; a tap on another row meanwhile sent nothing (one request held).
  EXPECT_FALSE(role(model, 1, BoundDevicesModel::UnbindEnabledRole).toBool());

  backend.releaseHeld();
  ASSERT_TRUE(test::waitUntil([&] { return model.unbindingDeviceID().isEmpty(); }));
  const auto unbinds = backend.requestsTo(kUnbindPath);
  // Still one request after the first has ended: the unbind of "b" was dropped, not queued for
  // later.
  ASSERT_EQ(unbinds.size(), 1);
  // The body names two devices: the one that asks, under device_id, and the one to be removed,
  // under target_device_id.
  EXPECT_EQ(unbinds[0].jsonObject(),
            (QJsonObject{{"device_id", session->deviceID()}, {"target_device_id", "a"}}));
  EXPECT_EQ(unbinds[0].header(QStringLiteral("authorization")), QStringLiteral("Bearer at1"));
}

}  // namespace
}  // namespace corvane
