/*
 * Checks how the controller recognises, reads and writes stored tunnel profiles, and how it
 * follows or stops the session that belongs to one. The static rules are tried on tables of
 * hand-built profiles. The flow tests run a controller over a fake store: they seed profiles, set
 * a session's status, run a controller coroutine to its end with runSync and then drive further
 * reports. Such reports are applied on a later turn of the event loop, so a test waits for their
 * effect instead of reading it at once.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "l10n/AppLanguage.h"
#include "platform/TunnelIdentifiers.h"
#include "routes/RouteSelectionMode.h"
#include "routes/VPNRoute.h"
#include "support/Clock.h"
#include "support/FakeTunnelProfileStore.h"
#include "support/RunSync.h"
#include "tunnel/DiagnosticsLog.h"
#include "tunnel/VPNController.h"

namespace corvane {
namespace {

using Status = VPNConnectionStatus;
using Session = TunnelSessionStatus;
using Mode = RouteSelectionMode;
using Value = ProviderConfigurationValue;

// A profile counts as the app's own when its protocol names this bundle; profiles of other
// providers are passed over.
const QString kProvider = QLatin1String(kSystemExtensionBundleIdentifier);

// std::nullopt leaves the provider configuration absent, which is not the same as an empty one:
// savedProfileSelection() returns no selection for the first and a selection with two empty fields
// for the second.
TunnelProfile profileWith(std::optional<ProviderConfiguration> configuration,
                          QString provider = kProvider) {
  TunnelProfile profile;
  profile.localizedDescription = QStringLiteral("Corvane VPN");
  profile.enabled = true;
  profile.protocolConfiguration = TunnelProviderProtocol{
      std::move(provider), QStringLiteral("Corvane"), std::move(configuration)};
  return profile;
}

class ProfileFlowTest : public ::testing::Test {
 protected:
  void SetUp() override { resetCurrentAppLanguageForTesting(); }

  // Cuts each line after its first space, which removes the timestamp, so whole messages can be
  // compared whatever the clock says.
  QStringList loggedMessages() const {
    QStringList messages;
    for (const QString& line : log.readDiagnosticsLog().split(u'\n', Qt::SkipEmptyParts)) {
      messages << line.section(u' ', 1);
    }
    return messages;
  }

  QTemporaryDir root;
  ManualClock clock;
  DiagnosticsLog log{AppGroupContainer(root.filePath(QStringLiteral("group"))), clock};
  test::FakeTunnelProfileStore store;
  // Declared last because it refers to log and store. The null installer means that no activation
  // takes part in these tests.
  VPNController controller{log, store, nullptr};
};

// Three things have to hold together: a tunnel-provider protocol, the expected provider and a
// version stored as the integer 2. The text "2" is refused although it prints the same, because
// the type of the stored value counts as well.
TEST(ProfileRulesTest, OnlyAProviderProfileWithTheIntegerVersionTwoIsCurrent) {
  struct Row {
    const char* name;
    TunnelProfile profile;
    bool current;
  };
  // A default profile has no protocol configuration, which covers the case of a profile that is no
  // tunnel provider.
  TunnelProfile withoutProtocol;
  const Row rows[] = {
      {"integer 2", profileWith(ProviderConfiguration{{"profileVersion", Value(qint64(2))}}), true},
      {"integer 1", profileWith(ProviderConfiguration{{"profileVersion", Value(qint64(1))}}),
       false},
      {"text 2", profileWith(ProviderConfiguration{{"profileVersion", Value(QStringLiteral("2"))}}),
       false},
      {"no version", profileWith(ProviderConfiguration{{"routeID", Value(qint64(7))}}), false},
      {"no provider configuration", profileWith(std::nullopt), false},
      {"another provider",
       profileWith(ProviderConfiguration{{"profileVersion", Value(qint64(2))}},
                   QStringLiteral("com.example.other")),
       false},
      {"no tunnel-provider protocol", withoutProtocol, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(VPNController::isCurrentProfile(row.profile), row.current) << row.name;
  }
}

// The two fields are read independently, so an unusable value empties its own field and leaves the
// other: route 42 with the mode text "location" gives 42 and no mode.
TEST(ProfileRulesTest, SavedSelectionReadsOnlyAnIntegerRouteAndAKnownMode) {
  using Selection = VPNController::SavedSelection;
  struct Row {
    const char* name;
    std::optional<ProviderConfiguration> configuration;
    // std::nullopt expects no selection, unlike a Selection whose two fields are empty.
    std::optional<Selection> expected;
  };
  const Row rows[] = {
      {"manual route",
       ProviderConfiguration{{"routeID", Value(qint64(42))},
                             {"selectionMode", Value(QStringLiteral("manual"))}},
       Selection{42, Mode::manual}},
      {"automatic",
       ProviderConfiguration{{"routeID", Value(qint64(7))},
                             {"selectionMode", Value(QStringLiteral("auto"))}},
       Selection{7, Mode::automatic}},
      {"the request's mode text is no stored mode",
       ProviderConfiguration{{"routeID", Value(qint64(42))},
                             {"selectionMode", Value(QStringLiteral("location"))}},
       Selection{42, std::nullopt}},
      {"route as text, mode as integer",
       ProviderConfiguration{{"routeID", Value(QStringLiteral("42"))},
                             {"selectionMode", Value(qint64(1))}},
       Selection{std::nullopt, std::nullopt}},
      {"empty configuration", ProviderConfiguration{}, Selection{std::nullopt, std::nullopt}},
      {"no configuration", std::nullopt, std::nullopt},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(VPNController::savedProfileSelection(profileWith(row.configuration)), row.expected)
        << row.name;
  }
}

// The whole map is compared, so an added, missing or renamed key fails here. The id, port and
// version have to be qint64 because the readers match on the type: with the version stored as
// text, isCurrentProfile() would answer false for a profile the app has just written.
TEST(ProfileRulesTest, ProviderConfigurationKeepsIntegersAndTextsApart) {
  VPNRoute route;
  route.id = 9001;
  route.displayName = QStringLiteral("Tokyo");
  route.selectorTag = QStringLiteral("jp-tokyo");
  route.host = QStringLiteral("203.0.113.7");
  route.port = 443;
  const ProviderConfiguration expected{
      {"configSource", Value(QStringLiteral("remote-vpn-config"))},
      {"routeID", Value(qint64(9001))},
      {"routeName", Value(QStringLiteral("Tokyo"))},
      {"routeTag", Value(QStringLiteral("jp-tokyo"))},
      {"routeHost", Value(QStringLiteral("203.0.113.7"))},
      {"routePort", Value(qint64(443))},
      {"selectionMode", Value(QStringLiteral("manual"))},
      {"profileVersion", Value(qint64(2))},
  };
  EXPECT_EQ(VPNController::providerConfiguration(route, Mode::manual), expected);
  // This is the text that savedProfileSelection() turns back into the automatic mode, so the two
  // sides have to change together.
  EXPECT_EQ(VPNController::providerConfiguration(route, Mode::automatic).value("selectionMode"),
            Value(QStringLiteral("auto")));
}

TEST_F(ProfileFlowTest, LaunchWithoutAProfileShowsDisconnectedAndFollowsNothing) {
  // Puts the controller into connecting and busy first; on a fresh one, ending at disconnected
  // would prove nothing.
  controller.beginTransition();
  const auto selection = test::runSync(controller.loadSavedProfileState());
  EXPECT_EQ(selection, std::nullopt);
  EXPECT_EQ(controller.status(), Status::disconnected);
  // Busy flag and error text are left alone.
  EXPECT_TRUE(controller.isBusy());
  EXPECT_TRUE(loggedMessages().isEmpty());

  // A session of some other profile reporting changes nothing.
  store.fakeSession(QStringLiteral("profile-1"))->driveStatus(Session::connected);
  // No change is expected, so there is nothing to wait for. One turn of the event loop gives a
  // wrongly attached observer the chance to apply the report.
  QCoreApplication::processEvents();
  EXPECT_EQ(controller.status(), Status::disconnected);
}

TEST_F(ProfileFlowTest, LaunchShowsTheFirstProviderProfilesStatusAndReturnsItsSelection) {
  // The order of seeding matters. The first profile belongs to another provider and is skipped,
  // the second matches, and the third matches too but comes later, so route 42 is expected and
  // neither 1 nor 99.
  store.seed(profileWith(ProviderConfiguration{{"routeID", Value(qint64(1))}},
                         QStringLiteral("com.example.other")));
  const TunnelProfile first = store.seed(profileWith(ProviderConfiguration{
      {"routeID", Value(qint64(42))}, {"selectionMode", Value(QStringLiteral("manual"))}}));
  store.seed(profileWith(ProviderConfiguration{{"routeID", Value(qint64(99))}}));
  // No report is emitted here, so the controller can learn of connected only by reading the
  // session's status while it loads.
  store.fakeSession(first.identifier)->setStatusSilently(Session::connected);

  const auto selection = test::runSync(controller.loadSavedProfileState());
  EXPECT_EQ(selection, (VPNController::SavedSelection{42, Mode::manual}));
  EXPECT_EQ(controller.status(), Status::connected);

  // From now on the controller follows that session.
  store.fakeSession(first.identifier)->driveStatus(Session::disconnected);
  ASSERT_TRUE(test::waitUntil([&] { return controller.status() == Status::disconnected; }));
}

TEST_F(ProfileFlowTest, LaunchWithUnreadableProfilesShowsDisconnected) {
  // A load that fails is treated like an empty store: the caller gets no selection and no
  // exception.
  store.failNext(test::FakeTunnelProfileStore::Operation::loadAll,
                 TunnelConfigurationError(TunnelConfigurationError::Code::readWriteFailed,
                                          QStringLiteral("unreadable")));
  EXPECT_EQ(test::runSync(controller.loadSavedProfileState()), std::nullopt);
  EXPECT_EQ(controller.status(), Status::disconnected);
}

TEST_F(ProfileFlowTest, StopsWithoutAProfileAreLoggedWithTheProfileNotFoundTag) {
  // Shows connecting with no profile stored, so there is a visible state that the failing stop
  // could disturb.
  controller.applyStatus(Session::connecting);
  test::runSync(controller.stopCurrentTunnelForReconnect());
  EXPECT_EQ(loggedMessages(),
            QStringList{"app: stop current tunnel for reconnect failed error=corvane::VPNError:1"});
  // The reconnect's stop changes nothing the user sees.
  EXPECT_EQ(controller.status(), Status::connecting);

  // Unlike the stop for a reconnect, a disconnect by the user ends the attempt: although nothing
  // could be stopped, the status goes to disconnected and busy is cleared.
  test::runSync(controller.disconnect());
  EXPECT_EQ(
      loggedMessages().mid(1),
      (QStringList{"app: disconnect tapped", "app: disconnect failed error=corvane::VPNError:1"}));
  EXPECT_EQ(controller.status(), Status::disconnected);
  EXPECT_FALSE(controller.isBusy());
}

TEST_F(ProfileFlowTest, DisconnectStaysBusyUntilTheSessionReportsTheEnd) {
  const TunnelProfile stored =
      store.seed(profileWith(ProviderConfiguration{{"profileVersion", Value(qint64(2))}}));
  test::FakeTunnelSession* session = store.fakeSession(stored.identifier);
  // The session is set without a report and the controller is told by hand, so both agree on
  // connected and no queued report can interfere with the disconnect.
  session->setStatusSilently(Session::connected);
  controller.applyStatus(Session::connected);

  // Returns once the stop has been requested, not once the tunnel is down. In between,
  // disconnecting and busy are held until the session reports its end.
  test::runSync(controller.disconnect());
  EXPECT_EQ(session->stopCount(), 1);
  EXPECT_EQ(controller.status(), Status::disconnecting);
  EXPECT_TRUE(controller.isBusy());
  EXPECT_EQ(controller.errorMessage(), std::nullopt);

  session->driveStatus(Session::disconnected);
  ASSERT_TRUE(test::waitUntil([&] { return controller.status() == Status::disconnected; }));
  EXPECT_FALSE(controller.isBusy());
  // A stop the user asked for is no failed start.
  EXPECT_EQ(controller.errorMessage(), std::nullopt);
  EXPECT_EQ(loggedMessages(), QStringList{"app: disconnect tapped"});
}

TEST_F(ProfileFlowTest, ReconnectStopLeavesThePresentationAlone) {
  const TunnelProfile stored =
      store.seed(profileWith(ProviderConfiguration{{"profileVersion", Value(qint64(2))}}));
  test::FakeTunnelSession* session = store.fakeSession(stored.identifier);
  session->setStatusSilently(Session::connected);
  controller.applyStatus(Session::connected);
  // The two calls work together in a reconnect: the first presents the coming start, the second
  // keeps the old tunnel's reports from overwriting it. The suppression has to be on before the
  // stop, or its disconnecting report would be published.
  controller.beginReconnectPresentation();
  controller.setSuppressDisconnectStatusForReconnect(true);

  test::runSync(controller.stopCurrentTunnelForReconnect());
  // Waits until the disconnecting report has been handled before the next one is driven. A report
  // is applied with the status the session has at that moment, so two reports in quick succession
  // could both be read as disconnected and the disconnecting line would be missing.
  ASSERT_TRUE(test::waitUntil([&] { return loggedMessages().size() == 2; }));
  session->driveStatus(Session::disconnected);
  ASSERT_TRUE(test::waitUntil([&] { return loggedMessages().size() == 3; }));
  EXPECT_EQ(session->stopCount(), 1);
  // Still the coming start: neither of the old session's two reports got through to the status.
  EXPECT_EQ(controller.status(), Status::connecting);
  EXPECT_EQ(loggedMessages(), (QStringList{"app: stopping current tunnel for reconnect",
                                           "app: suppressing disconnecting during reconnect",
                                           "app: suppressing disconnected during reconnect"}));
}

}  // namespace
}  // namespace corvane
