/*
 * Runs the same tests against each provider kind, with a new provider and private bus for every
 * test. The tests reach the provider in two ways: direct D-Bus calls through callService(), and
 * secret-tool child processes started by the provider object. The D-Bus helpers turn a failed call
 * into an empty path or an empty optional, so a provider that does not answer shows up as a failed
 * expectation and not as a hang. The later tests change the provider's state by locking it,
 * stopping its process or destroying it, then check from the client side what is left.
 */
#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <optional>

#include "SecretServiceProvider.h"

namespace corvane::test {
namespace {

using Kind = SecretServiceProvider::Kind;

constexpr int kCallTimeoutMs = 2'000;

// Blocks until the reply or the timeout. Failures do not throw: they come back as a message of
// type ErrorMessage, so callers check the type before reading arguments.
QDBusMessage callService(const SecretServiceProvider& provider, const QString& path,
                         const QString& interface, const QString& method,
                         const QVariantList& arguments, int timeoutMs = kCallTimeoutMs) {
  QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
                                                        path, interface, method);
  message.setArguments(arguments);
  return provider.bus().call(message, QDBus::Block, timeoutMs);
}

// The "default" collection as the provider names it; empty when it does not answer.
QString defaultCollection(const SecretServiceProvider& provider, int timeoutMs = kCallTimeoutMs) {
  const QDBusMessage reply =
      callService(provider, QStringLiteral("/org/freedesktop/secrets"),
                  QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"),
                  {QStringLiteral("default")}, timeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage) return {};
  return reply.arguments().value(0).value<QDBusObjectPath>().path();
}

// Empty when the provider does not answer, so comparing the result with either true or false fails
// then. It makes two calls, alias first and property second, each with its own timeout.
std::optional<bool> isLocked(const SecretServiceProvider& provider) {
  const QDBusMessage reply =
      callService(provider, defaultCollection(provider),
                  QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                  {QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")});
  if (reply.type() != QDBusMessage::ReplyMessage) return {};
  // Properties.Get wraps the value in a D-Bus variant, which has to be unpacked before the bool
  // can be read.
  return reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
}

class SecretServiceProviderTest : public ::testing::TestWithParam<Kind> {
 protected:
  // A fatal failure here keeps the test body from running, so the tests may dereference provider_
  // unchecked.
  void SetUp() override {
    provider_.emplace(GetParam());
    ASSERT_TRUE(provider_->isRunning()) << provider_->failure().toStdString();
  }

  // Optional so that SetUp() can build it from the parameter and a test can destroy it early.
  std::optional<SecretServiceProvider> provider_;
};

TEST_P(SecretServiceProviderTest, AnswersOnItsOwnBusWithADefaultCollection) {
  const QString collection = defaultCollection(*provider_);
  EXPECT_TRUE(collection.startsWith(QStringLiteral("/org/freedesktop/secrets/collection/")))
      << collection.toStdString();
  EXPECT_NE(provider_->busAddress(), qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
  EXPECT_EQ(provider_->environment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")),
            provider_->busAddress());
}

TEST_P(SecretServiceProviderTest, SecretToolStoresLooksUpAndClears) {
  const QStringList attributes = {QStringLiteral("service"), QStringLiteral("corvane.harness"),
                                  QStringLiteral("account"), QStringLiteral("someone")};
  const auto stored = provider_->secretTool(
      QStringList{QStringLiteral("store"), QStringLiteral("--label=harness")} + attributes,
      "the secret");
  ASSERT_EQ(stored.exitCode, 0) << stored.err.toStdString();

  const auto found = provider_->secretTool(QStringList{QStringLiteral("lookup")} + attributes);
  EXPECT_EQ(found.exitCode, 0) << found.err.toStdString();
  EXPECT_EQ(found.out, "the secret");

  const auto cleared = provider_->secretTool(QStringList{QStringLiteral("clear")} + attributes);
  EXPECT_EQ(cleared.exitCode, 0) << cleared.err.toStdString();
  const auto gone = provider_->secretTool(QStringList{QStringLiteral("lookup")} + attributes);
  // A lookup without a match must both fail and print nothing.
  EXPECT_NE(gone.exitCode, 0);
  EXPECT_TRUE(gone.out.isEmpty()) << gone.out.toStdString();
}

// The first round starts from the state a login leaves (KWallet's collection reads locked while its
// wallet is open). While locked, a client searches: a locked KeePassXC holds the search until it
// is unlocked, and is unlocked and locked again all the same. What was stored before stays, and
// each round stores more.
TEST_P(SecretServiceProviderTest, LocksAndUnlocksTheDefaultCollectionKeepingItsItems) {
  // QtDBus can only marshal the attribute map of SearchItems once its type is registered.
  qDBusRegisterMetaType<QMap<QString, QString>>();
  // The account differs per round, so the second store adds an item beside the first.
  const auto attributes = [](int round) {
    return QStringList{QStringLiteral("service"), QStringLiteral("corvane.harness"),
                       QStringLiteral("account"), QStringLiteral("round %1").arg(round)};
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const auto stored = provider_->secretTool(
        QStringList{QStringLiteral("store"), QStringLiteral("--label=harness")} + attributes(round),
        QByteArray::number(round));
    ASSERT_EQ(stored.exitCode, 0) << stored.err.toStdString();

    ASSERT_TRUE(provider_->lock()) << provider_->failure().toStdString();
    // Asks over D-Bus as a client would, independently of what lock() reported.
    EXPECT_EQ(isLocked(*provider_), true);
    // The reply is ignored, since an answer and a timeout are both fine here; 500 ms caps the
    // wait.
    callService(*provider_, QStringLiteral("/org/freedesktop/secrets"),
                QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"),
                {QVariant::fromValue(QMap<QString, QString>{
                    {QStringLiteral("service"), QStringLiteral("corvane.harness")}})},
                500);
    ASSERT_TRUE(provider_->unlock()) << provider_->failure().toStdString();
    EXPECT_EQ(isLocked(*provider_), false);

    // Round 0 looks up "0"; round 1 looks up "0" and "1", so the first item has been through two
    // locks.
    for (int earlier = 0; earlier <= round; ++earlier) {
      const auto found =
          provider_->secretTool(QStringList{QStringLiteral("lookup")} + attributes(earlier));
      EXPECT_EQ(found.out, QByteArray::number(earlier)) << found.err.toStdString();
    }
  }
}

TEST_P(SecretServiceProviderTest, StoppedItKeepsItsNameButDoesNotAnswer) {
  provider_->stop();
  const QDBusMessage reply =
      callService(*provider_, QStringLiteral("/org/freedesktop/secrets"),
                  QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"),
                  {QStringLiteral("default")}, 500);
  EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
  // NoReply is the timeout error. Had the name left the bus, the call would fail with a different
  // error, so this also shows the name is still owned.
  EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.NoReply"));
  provider_->cont();
  EXPECT_FALSE(defaultCollection(*provider_).isEmpty());
}

TEST_P(SecretServiceProviderTest, GoesWithItsBus) {
  // Copied first, because the provider is gone after the reset.
  const QString address = provider_->busAddress();
  provider_.reset();
  const QString name = QStringLiteral("corvane-test-after-provider");
  const bool connected = QDBusConnection::connectToBus(address, name).isConnected();
  // Qt keeps a named connection until it is removed, even one that failed to connect.
  QDBusConnection::disconnectFromBus(name);
  EXPECT_FALSE(connected) << address.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Providers, SecretServiceProviderTest, ::testing::ValuesIn(SecretServiceProvider::all()),
    [](const ::testing::TestParamInfo<Kind>& info) {
      // GoogleTest does not allow spaces in parameter names: "GNOME Keyring" becomes
      // "GNOMEKeyring".
      return SecretServiceProvider::name(info.param).remove(u' ').toStdString();
    });

}  // namespace
}  // namespace corvane::test
