/*
 * Exercises the socket-based tunnel session from the app's side, mostly against a real provider
 * process and, for broken or late traffic, against a local server played by the test. A saved
 * profile yields a session; its start sends profile and options over a local socket, and status
 * reports come back as frames that name the start they belong to. Most checks compare the recorded
 * sequence of statuses, so a recorder has to be attached before the step it observes. Since
 * sessions and peers work through the event loop, tests wait by running that loop.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QFile>
#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPromise>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include "platform/JsonTunnelProfileStore.h"
#include "platform/ProviderFrame.h"
#include "platform/ProviderFrameReader.h"
#include "platform/SocketTunnelSession.h"
#include "platform/TunnelProviderLauncher.h"
#include "support/RunSync.h"
#include "support/TunnelProviderProcess.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::runSync;
using test::TunnelProviderProcess;
using test::waitUntil;
using Status = TunnelSessionStatus;

// Serves both as the node's server in the document and as the protected address in the options.
// The provider rejects a start where the two differ, so valid options need the same value in both
// places.
constexpr const char* kServer = "203.0.113.7";

// Builds the smallest document these tests need the provider to accept. The server goes into the
// outbound tagged "remote-node", the same tag that validOptions() selects, which is how the
// provider can compare it with the protected address.
QString configDocument(const QString& server) {
  const QJsonObject document{
      {"log", QJsonObject{{"level", "warn"}}},
      {"experimental", QJsonObject{}},
      {"dns", QJsonObject{{"servers", QJsonArray{}}}},
      {"inbounds", QJsonArray{QJsonObject{{"type", "tun"}, {"tag", "tun-in"}}}},
      {"outbounds",
       QJsonArray{
           QJsonObject{
               {"type", "vless"}, {"tag", "remote-node"}, {"server", server}, {"server_port", 443}},
           QJsonObject{{"type", "direct"}, {"tag", "direct"}}}},
      {"route", QJsonObject{}},
  };
  return QString::fromUtf8(QJsonDocument(document).toJson());
}

// The baseline for starts that must succeed. Tests for rejected starts take a copy and change one
// entry, so the reason for the rejection is known.
TunnelStartOptions validOptions() {
  return {{"configContent", configDocument(kServer)},
          {"selectedRouteTag", "remote-node"},
          {"selectedRouteName", "Tokyo 1"},
          {"deviceID", "device-1"},
          {"sessionID", "4f1c2d7e-0000-4000-8000-000000000001"},
          {"nodeID", "17"},
          {"protectedServerIP", kServer}};
}

// Leaves the identifier unset. Tests use the profile that save() returns, and saving this one
// twice gives two profiles with separate sessions.
TunnelProfile makeProfile() {
  TunnelProfile profile;
  profile.localizedDescription = "Corvane VPN";
  profile.enabled = true;
  profile.protocolConfiguration =
      TunnelProviderProtocol{"com.example.provider", "Corvane",
                             ProviderConfiguration{{"routeID", qint64(17)},
                                                   {"routePort", qint64(443)},
                                                   {"profileVersion", qint64(2)},
                                                   {"routeName", QStringLiteral("Tokyo 1")}}};
  return profile;
}

// Starts `target` where the provider runs or none can be started: the start is over before the
// call returns. Rethrows what the start throws.
void startAtOnce(TunnelSession* target, TunnelStartOptions options = validOptions()) {
  runSync(target->start(std::move(options)), 0ms);
}

// Every status a session announced, in order.
class StatusRecorder {
 public:
  // Records from construction on, so a recorder made after the session connected does not hold the
  // earlier statuses. It reads the status inside the signal, which relies on the session changing
  // its status before it announces it.
  explicit StatusRecorder(TunnelSession* session) {
    QObject::connect(session, &TunnelSession::statusChanged, &context_,
                     [this, session] { seen.append(session->status()); });
  }
  QList<Status> seen;

 private:
  // The receiver of the connection, which therefore ends with the recorder. It is declared after
  // `seen` and so destroyed before it: no signal can append to a list that is already gone.
  QObject context_;
};

// Supplies a saved profile and its session, but starts no provider: each test decides when one
// runs and with which flags. The session is a plain pointer obtained from `store`, so it is used
// only while the store lives.
class SocketTunnelSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    profile = runSync(store.save(makeProfile()));
    session = store.session(profile.identifier);
  }

  bool waitForStatus(Status status, std::chrono::milliseconds timeout = 5s) {
    return waitUntil([&] { return session->status() == status; }, timeout);
  }

  // Sends a provider message and waits until its handler ran; counts every call of the handler.
  std::optional<QByteArray> exchange(TunnelSession* target, const QByteArray& message, int* calls) {
    // The handler shares ownership of this storage, so it can still write the reply if it runs
    // after the wait below has given up. The counter is a plain pointer and must be 0 on entry;
    // callers that use it twice reset it in between.
    auto reply = std::make_shared<std::optional<QByteArray>>();
    target->sendProviderMessage(message, [reply, calls](std::optional<QByteArray> bytes) {
      ++*calls;
      *reply = std::move(bytes);
    });
    EXPECT_EQ(*calls, 0) << "the handler must not run inside the call";
    EXPECT_TRUE(waitUntil([&] { return *calls > 0; }, 15s)) << "no answer at all";
    return *reply;
  }

  // Declared ahead of `store`, whose initializer asks it for the runtime directory. Members are
  // built in declaration order, so moving it below the store would read an object not yet
  // constructed.
  TunnelProviderProcess provider;
  QTemporaryDir directory;
  JsonTunnelProfileStore store{directory.filePath("profiles.json"), provider.runtimeDirectory()};
  TunnelProfile profile;
  TunnelSession* session = nullptr;
};

TEST_F(SocketTunnelSessionTest, StartReachesConnectedAndTheProviderRecordsProfileAndOptions) {
  ASSERT_TRUE(provider.start()) << provider.errors().toStdString();
  StatusRecorder recorder(session);

  startAtOnce(session);
  EXPECT_EQ(session->status(), Status::connecting) << "connecting before start returns";
  EXPECT_EQ(recorder.seen, QList<Status>{Status::connecting});
  ASSERT_TRUE(waitForStatus(Status::connected));
  EXPECT_EQ(recorder.seen, (QList<Status>{Status::connecting, Status::connected}));

  const QList<QJsonObject> starts = provider.recordedStarts();
  ASSERT_EQ(starts.size(), 1);
  // The profile has gone through JSON on its way to the provider and is decoded again here, so
  // equality shows that no compared field was lost or changed by the encoding.
  EXPECT_EQ(ProviderFrame::profileFromJson(starts[0].value("profile").toObject()), profile);
  QJsonObject expectedOptions;
  const TunnelStartOptions options = validOptions();
  for (auto it = options.cbegin(); it != options.cend(); ++it) expectedOptions[it.key()] = *it;
  EXPECT_EQ(starts[0].value("options").toObject(), expectedOptions);
  EXPECT_TRUE(provider.providerLogLines().filter("provider: tunnel connected").size() == 1)
      << provider.providerLogLines().join('\n').toStdString();
}

TEST_F(SocketTunnelSessionTest, StopGoesThroughDisconnectingToDisconnected) {
  ASSERT_TRUE(provider.start());
  startAtOnce(session);
  ASSERT_TRUE(waitForStatus(Status::connected));
  StatusRecorder recorder(session);

  session->stop();
  // Read straight after stop(), without running the event loop: the session announces
  // `disconnecting` itself and does not wait for the provider's answer.
  EXPECT_EQ(session->status(), Status::disconnecting);
  ASSERT_TRUE(waitForStatus(Status::disconnected));
  EXPECT_EQ(recorder.seen, (QList<Status>{Status::disconnecting, Status::disconnected}));

  // The connection stays usable for the next start.
  startAtOnce(session);
  EXPECT_TRUE(waitForStatus(Status::connected));
}

TEST_F(SocketTunnelSessionTest, AStopReachesATunnelThisSessionDidNotStart) {
  ASSERT_TRUE(provider.start());
  // A second store over the same file and runtime directory plays another run of the app. Its
  // session has its own state, so the two sessions can learn of each other's actions only through
  // the provider.
  JsonTunnelProfileStore earlierRun(directory.filePath("profiles.json"),
                                    provider.runtimeDirectory());
  TunnelSession* earlier = earlierRun.session(profile.identifier);
  startAtOnce(earlier);
  ASSERT_TRUE(waitUntil([&] { return earlier->status() == Status::connected; }));

  // This session never called start(), so the stop cannot rest on a remembered start. Its effect
  // is read from the other session, which sees its tunnel end.
  session->stop();
  EXPECT_TRUE(waitUntil([&] { return earlier->status() == Status::disconnected; }));
}

// After a relaunch the app's new session follows the tunnel its profile started in the earlier
// run: it reports its status, takes its later reports and stops it. A session of another profile
// does not take it.
TEST_F(SocketTunnelSessionTest, ASessionCreatedLaterFollowsTheTunnelOfItsProfile) {
  ASSERT_TRUE(provider.start());
  JsonTunnelProfileStore earlierRun(directory.filePath("profiles.json"),
                                    provider.runtimeDirectory());
  TunnelSession* earlier = earlierRun.session(profile.identifier);
  startAtOnce(earlier);
  ASSERT_TRUE(waitUntil([&] { return earlier->status() == Status::connected; }));

  // Saved before `relaunched` is created, so that the profile file already holds both profiles
  // when the new store is used.
  const TunnelProfile other = runSync(store.save(makeProfile()));
  JsonTunnelProfileStore relaunched(directory.filePath("profiles.json"),
                                    provider.runtimeDirectory());
  TunnelSession* otherSession = relaunched.session(other.identifier);
  TunnelSession* following = relaunched.session(profile.identifier);
  // No start was called on this session, so `connected` can only have come from the provider.
  // Waiting for it first also gives the other profile's session time to pick up the same tunnel
  // wrongly before the next line checks it.
  ASSERT_TRUE(waitUntil([&] { return following->status() == Status::connected; }));
  EXPECT_EQ(otherSession->status(), Status::disconnected);

  int calls = 0;
  const QByteArray request =
      R"({"operation":"physical-latency-v1","targets":[{"index":0,"host":"127.0.0.1","port":9,"quic":false}]})";
  // The content of the answer does not matter here, so a port where nothing need be listening will
  // do. An answer at all shows that the following session can exchange messages, not just mirror a
  // status.
  EXPECT_NE(exchange(following, request, &calls), std::nullopt);

  StatusRecorder recorder(following);
  following->stop();
  EXPECT_TRUE(waitUntil([&] { return following->status() == Status::disconnected; }));
  EXPECT_TRUE(waitUntil([&] { return earlier->status() == Status::disconnected; }));
  EXPECT_EQ(recorder.seen, (QList<Status>{Status::disconnecting, Status::disconnected}));
  EXPECT_EQ(otherSession->status(), Status::disconnected);
}

// As a system's VPN configurations do, loaded profiles show the tunnel an earlier run of the app
// left up as soon as the load returns: the app's start-up reads the status right then.
TEST_F(SocketTunnelSessionTest, ProfilesLoadedAfterARelaunchShowTheRunningTunnelAtOnce) {
  ASSERT_TRUE(provider.start());
  startAtOnce(session);
  ASSERT_TRUE(waitForStatus(Status::connected));

  JsonTunnelProfileStore relaunched(directory.filePath("profiles.json"),
                                    provider.runtimeDirectory());
  ASSERT_EQ(runSync(relaunched.loadAll()).size(), 1);
  // Deliberately a plain check and not a wait: a status that arrived a moment after the load would
  // fail here.
  EXPECT_EQ(relaunched.session(profile.identifier)->status(), Status::connected);

  // Without a provider nothing is waited for.
  provider.kill();
  JsonTunnelProfileStore alone(directory.filePath("profiles.json"), provider.runtimeDirectory());
  // The short limit is the point of this step: with the provider killed, the load must finish
  // within 500 ms and not sit out a wait for an answer.
  ASSERT_EQ(runSync(alone.loadAll(), 500ms).size(), 1);
  EXPECT_EQ(alone.session(profile.identifier)->status(), Status::disconnected);
}

TEST_F(SocketTunnelSessionTest, AnUnreachableProviderLeavesTheStatusDisconnectedWithoutSignal) {
  struct Row {
    const char* name;
    std::function<void()> prepare;
  };
  // The order matters. The first row relies on the provider not having run yet, while the other
  // two start it themselves; the kill at the end of the loop body clears it away for the next row.
  const Row rows[] = {
      {"no runtime directory", [] {}},
      {"provider gone, socket file left",
       [this] {
         ASSERT_TRUE(provider.start());
         provider.kill();
       }},
      {"runtime directory open to others",
       [this] {
         ASSERT_TRUE(provider.start());
         // Amounts to mode 0705: full access for the owner, none for the group, read and search
         // for others. The provider is running and reachable here, so it is the directory's
         // permissions alone that must keep the session from connecting.
         QFile::setPermissions(provider.runtimeDirectory(),
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                   QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                   QFileDevice::ExeOther);
       }},
  };
  for (const Row& row : rows) {
    row.prepare();
    JsonTunnelProfileStore fresh(directory.filePath("profiles.json"), provider.runtimeDirectory());
    TunnelSession* target = fresh.session(profile.identifier);
    StatusRecorder recorder(target);
    // These sessions come from a store that was given no launcher, and an unreachable provider
    // then ends the start quietly. With a launcher, a provider that does not come up makes the
    // start throw, as a later test shows.
    EXPECT_NO_THROW(startAtOnce(target)) << row.name;
    EXPECT_EQ(target->status(), Status::disconnected) << row.name;
    // Asserts that nothing happens later either: a fixed wait.
    QTest::qWait(300);
    EXPECT_EQ(target->status(), Status::disconnected) << row.name;
    EXPECT_TRUE(recorder.seen.isEmpty()) << row.name;
    int calls = 0;
    // A message that cannot be sent still gets its handler called, with none and after the call
    // has returned; exchange() checks both.
    EXPECT_EQ(exchange(target, "{}", &calls), std::nullopt) << row.name;
    provider.kill();
  }
  EXPECT_TRUE(provider.recordedStarts().isEmpty());
}

// A launcher played by the test: counts its launches and does what the test scripts.
class ScriptedLauncher final : public TunnelProviderLauncher {
 public:
  explicit ScriptedLauncher(std::function<QFuture<bool>()> onLaunch)
      : onLaunch_(std::move(onLaunch)) {}
  QFuture<bool> launch() override {
    ++launches;
    return onLaunch_();
  }
  // Counted before the scripted result is known, so a launch that fails counts too and a test can
  // require exactly one attempt.
  int launches = 0;

 private:
  std::function<QFuture<bool>()> onLaunch_;
};

// Like the system with a tunnel extension, a start that finds no provider starts it: the provider
// runs detached (it outlives the session), and a start that cannot reach one fails clearly.
TEST_F(SocketTunnelSessionTest, AStartWithoutAProviderStartsOneOrFailsClearly) {
  const QString runtime = directory.filePath("launched-runtime");
  ProcessTunnelProviderLauncher launcher(TunnelProviderProcess::executablePath(), runtime,
                                         directory.filePath("launched-group"));
  // The launched provider is detached, so destroying the launcher or the session does not end it.
  // It is found again by the process id in its own file; without that file there is nothing to
  // kill.
  const auto endLaunchedProvider = [&] {
    QFile pidFile(runtime + "/provider.pid");
    if (pidFile.open(QIODevice::ReadOnly)) ::kill(pidFile.readAll().trimmed().toInt(), SIGKILL);
  };
  {
    SocketTunnelSession::Settings settings;
    settings.runtimeDirectory = runtime;
    settings.profile = [this] { return std::optional(profile); };
    settings.launcher = &launcher;
    settings.providerStartDeadline = 20s;
    SocketTunnelSession launching(settings);
    StatusRecorder recorder(&launching);
    // The task is kept instead of being run to its end at once. A QCoro task starts running when
    // it is called, so `connecting` can be checked here before the event loop has turned and
    // before the provider is up.
    QCoro::Task<void> start = launching.start(validOptions());
    EXPECT_EQ(launching.status(), Status::connecting) << "connecting while the provider comes up";
    EXPECT_EQ(recorder.seen, QList<Status>{Status::connecting});
    ASSERT_NO_THROW(runSync(std::move(start)));
    EXPECT_TRUE(waitUntil([&] { return launching.status() == Status::connected; }, 10s));
    EXPECT_EQ(recorder.seen, (QList<Status>{Status::connecting, Status::connected}));
  }
  // Detached: the provider is not this process's child (nothing here waits for it to end).
  QFile pidFile(runtime + "/provider.pid");
  ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
  QFile stat("/proc/" + pidFile.readAll().trimmed() + "/stat");
  ASSERT_TRUE(stat.open(QIODevice::ReadOnly));
  // The stat line reads like "123 (some name) S 1 ...", and the name may itself hold spaces or
  // parentheses. Taking what follows the last ")" leaves "S 1 ...", where item 0 is the state and
  // item 1 the parent's process id.
  const QByteArray afterName = stat.readAll().split(')').last();
  EXPECT_NE(afterName.simplified().split(' ').value(1).toLongLong(), qint64(::getpid()));
  // The session is gone; the provider and its tunnel are not.
  SocketTunnelSession::Settings settings;
  settings.runtimeDirectory = runtime;
  settings.profile = [this] { return std::optional(profile); };
  SocketTunnelSession later(settings);
  later.stop();
  EXPECT_TRUE(QFile::exists(runtime + "/provider.pid"));
  EXPECT_TRUE(QFile::exists(runtime + "/" + ProviderFrame::kSocketName));
  endLaunchedProvider();

  // Either way the `connecting` announced at once is taken back when the start fails.
  ProcessTunnelProviderLauncher missing(directory.filePath("no-such-provider"), runtime,
                                        directory.filePath("launched-group"));
  // Started but not finished, so its future stays pending and only the deadline can end that row's
  // start. It has to outlive the loop, because destroying a QPromise would finish the future.
  QPromise<bool> stillStarting;
  stillStarting.start();
  struct Row {
    const char* name;
    std::function<QFuture<bool>()> launch;
    const char* error;
  };
  // The first two rows have a launch that reports false, which fails the start as "could not be
  // started". In the other two the launch reports true or does not report at all, and both run
  // into the deadline and its different message.
  const Row rows[] = {
      {"cannot be started", [] { return QtFuture::makeReadyFuture(false); },
       "The tunnel provider could not be started."},
      {"executable missing", [&] { return missing.launch(); },
       "The tunnel provider could not be started."},
      {"never serves its socket", [] { return QtFuture::makeReadyFuture(true); },
       "The tunnel provider did not start in time."},
      {"still starting at the deadline", [&] { return stillStarting.future(); },
       "The tunnel provider did not start in time."},
  };
  for (const Row& row : rows) {
    ScriptedLauncher scripted(row.launch);
    SocketTunnelSession::Settings failing;
    // A directory that no provider in this test serves. The provider launched above used another
    // one, so a leftover socket there cannot make a row succeed.
    failing.runtimeDirectory = directory.filePath("nobody-runtime");
    failing.profile = [this] { return std::optional(profile); };
    failing.launcher = &scripted;
    // Kept short because two of the rows wait it out in full.
    failing.providerStartDeadline = 100ms;
    SocketTunnelSession target(failing);
    StatusRecorder seen(&target);
    try {
      runSync(target.start(validOptions()));
      ADD_FAILURE() << row.name << ": no failure";
    } catch (const TunnelSessionError& error) {
      EXPECT_EQ(error.code(), TunnelSessionError::Code::connectionFailed) << row.name;
      EXPECT_EQ(error.domain(), "NEVPNErrorDomain") << row.name;
      EXPECT_EQ(error.description(), row.error) << row.name;
    }
    EXPECT_EQ(scripted.launches, 1) << row.name;
    EXPECT_EQ(target.status(), Status::disconnected) << row.name;
    EXPECT_EQ(seen.seen, (QList<Status>{Status::connecting, Status::disconnected})) << row.name;
  }
}

// A session whose start has to bring the provider up, with a launcher the test drives: the
// provider (the real one) begins only when the test says so.
class ProviderLaunchTest : public SocketTunnelSessionTest {
 protected:
  // The base class has to run first: it saves the profile that the session asks for through the
  // callback set here.
  void SetUp() override {
    SocketTunnelSessionTest::SetUp();
    SocketTunnelSession::Settings settings;
    settings.runtimeDirectory = provider.runtimeDirectory();
    settings.profile = [this] { return std::optional(profile); };
    settings.launcher = &launcher;
    settings.providerStartDeadline = 20s;
    target = std::make_unique<SocketTunnelSession>(settings);
    recorder = std::make_unique<StatusRecorder>(target.get());
  }

  // Starts `target` with a node id of its own; the start waits for the provider.
  QCoro::Task<void> startWaiting(const QString& nodeID = QStringLiteral("17")) {
    TunnelStartOptions options = validOptions();
    options["nodeID"] = nodeID;
    QCoro::Task<void> start = target->start(options);
    // Holds for a second call as well, since a start made while a launch is pending joins it.
    // After a stop the next start would launch again, so this helper is meant for the first wait
    // of a test.
    EXPECT_EQ(launcher.launches, 1);
    EXPECT_EQ(target->status(), Status::connecting) << "connecting before start returns";
    return start;
  }

  // Reports success although nothing was started, which leaves the session waiting for a socket
  // until the test begins the provider. Declared before `target`, it outlives the session that
  // holds a pointer to it.
  ScriptedLauncher launcher{[] { return QtFuture::makeReadyFuture(true); }};
  std::unique_ptr<SocketTunnelSession> target;
  // Declared after `target`, so it goes first and its connection to the session is cut before the
  // session is destroyed.
  std::unique_ptr<StatusRecorder> recorder;
};

// The GUI thread runs on while the provider comes up: here the provider only begins after a
// 5 ms timer has fired 20 times since the launch, which can happen only if the start does not
// hold up the event loop.
TEST_F(ProviderLaunchTest, TheEventLoopRunsWhileTheProviderComesUp) {
  constexpr int kTicksBeforeTheProviderBegins = 20;
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    // Ticks before the launch do not count, as the left side stops the increment. The comparison
    // is an equality so that the provider begins once, on tick 20 after about 100 ms, although the
    // timer keeps firing.
    if (launcher.launches > 0 && ++ticks == kTicksBeforeTheProviderBegins) provider.begin();
  });
  ticker.start(5ms);

  QCoro::Task<void> start = startWaiting();
  EXPECT_EQ(recorder->seen, QList<Status>{Status::connecting}) << "announced at once";
  // No tick yet means that start() returned without running the event loop itself.
  EXPECT_EQ(ticks, 0);
  ASSERT_NO_THROW(runSync(std::move(start)));
  EXPECT_GE(ticks, kTicksBeforeTheProviderBegins);
  ASSERT_TRUE(waitUntil([&] { return target->status() == Status::connected; }));
  EXPECT_EQ(recorder->seen, (QList<Status>{Status::connecting, Status::connected}));
  ASSERT_EQ(provider.recordedStarts().size(), 1);
  EXPECT_EQ(provider.recordedStarts()[0].value("options").toObject().value("nodeID"), "17");
}

// While the provider comes up: a second start joins the launch and is the one handed over; a
// provider message is answered with none; the first start ends quietly.
TEST_F(ProviderLaunchTest, TheNewestStartIsHandedOverAndMessagesGetNone) {
  QCoro::Task<void> first = startWaiting("17");
  QCoro::Task<void> second = startWaiting("18");
  int calls = 0;
  EXPECT_EQ(exchange(target.get(), "{}", &calls), std::nullopt);

  provider.begin();
  ASSERT_NO_THROW(runSync(std::move(second)));
  ASSERT_NO_THROW(runSync(std::move(first)));
  EXPECT_EQ(launcher.launches, 1);
  ASSERT_TRUE(waitUntil([&] { return target->status() == Status::connected; }));
  // Two starts but a single `connecting`: the session was already in that status when the second
  // one joined, so there was nothing new to announce.
  EXPECT_EQ(recorder->seen, (QList<Status>{Status::connecting, Status::connected}));
  ASSERT_EQ(provider.recordedStarts().size(), 1);
  EXPECT_EQ(provider.recordedStarts()[0].value("options").toObject().value("nodeID"), "18");
}

// A stop while the provider comes up drops the start: nothing reached the provider, so the status
// is disconnected at once, and the provider never gets that start, even once it serves.
TEST_F(ProviderLaunchTest, AStopDropsTheWaitingStart) {
  QCoro::Task<void> start = startWaiting("17");
  target->stop();
  EXPECT_EQ(target->status(), Status::disconnected);
  // There is no `disconnecting` in between, unlike the stop of a running tunnel, because no answer
  // from the provider has to be waited for.
  EXPECT_EQ(recorder->seen, (QList<Status>{Status::connecting, Status::disconnected}));
  // The limit of 5 s lies well under the 20 s this session allows a provider to come up, so an end
  // within it is caused by the stop and not by the deadline.
  ASSERT_NO_THROW(runSync(std::move(start), 5s)) << "the dropped start ends without the provider";

  // The next start (launching again) is the only one the provider receives.
  ASSERT_TRUE(provider.start());
  // Node id 18 sets this start apart from the dropped one with 17. A dropped start that was sent
  // after all would show up as a second recorded start.
  startAtOnce(target.get(), [] {
    TunnelStartOptions options = validOptions();
    options["nodeID"] = "18";
    return options;
  }());
  ASSERT_TRUE(waitUntil([&] { return target->status() == Status::connected; }));
  const QList<QJsonObject> starts = provider.recordedStarts();
  ASSERT_EQ(starts.size(), 1);
  EXPECT_EQ(starts[0].value("options").toObject().value("nodeID"), "18");
}

// A session destroyed while its provider comes up ends the waiting start with it, quietly: the
// start must not touch the session afterwards.
TEST_F(ProviderLaunchTest, DestructionEndsTheWaitingStart) {
  QCoro::Task<void> start = startWaiting();
  // The recorder goes before the session it listens to. The task stays alive past both, which is
  // the situation under test.
  recorder.reset();
  target.reset();
  // With no time allowed, the task must already have ended when the session was destroyed; one
  // that still waited for the provider would fail here.
  EXPECT_NO_THROW(runSync(std::move(start), 0ms)) << "ended with the session";
}

TEST_F(SocketTunnelSessionTest, AKilledProviderReportsDisconnected) {
  // The first pass kills the provider while the tunnel is still connecting, the second, without a
  // flag, once it is connected. The same session serves both, so it also has to reach a new
  // provider after losing the previous one.
  for (const char* flag : {"--stay-connecting", ""}) {
    ASSERT_TRUE(provider.start(QString(flag).isEmpty() ? QStringList{} : QStringList{flag}));
    startAtOnce(session);
    const Status reached = QString(flag).isEmpty() ? Status::connected : Status::connecting;
    ASSERT_TRUE(waitForStatus(reached)) << flag;
    StatusRecorder recorder(session);
    provider.kill();
    EXPECT_TRUE(waitForStatus(Status::disconnected)) << flag;
    EXPECT_EQ(recorder.seen, QList<Status>{Status::disconnected}) << flag;
  }
}

TEST_F(SocketTunnelSessionTest, ReportsOfAReplacedStartAreIgnored) {
  ASSERT_TRUE(provider.start());
  startAtOnce(session);
  ASSERT_TRUE(waitForStatus(Status::connected));
  StatusRecorder recorder(session);

  // The provider ends the first tunnel (reporting it disconnected under the first start's id)
  // and runs the second.
  // The first start's report comes before the second's on the same connection, so it has been
  // read by the time the second start is connected.
  startAtOnce(session);
  // The second start has already moved the status to `connecting`, so this wait cannot be met by
  // the first tunnel's `connected`. If the old tunnel's report were taken, `disconnected` would
  // appear between the two expected statuses.
  ASSERT_TRUE(waitForStatus(Status::connected));
  EXPECT_EQ(recorder.seen, (QList<Status>{Status::connecting, Status::connected}));
  EXPECT_EQ(provider.recordedStarts().size(), 2);
}

TEST_F(SocketTunnelSessionTest, TheProviderEndsStartsItCannotRunDisconnected) {
  struct Row {
    const char* name;
    std::function<void(TunnelStartOptions&)> change;
    const char* reason;  // empty: the start runs
  };
  const Row rows[] = {
      {"valid", [](TunnelStartOptions&) {}, ""},
      {"missing deviceID", [](TunnelStartOptions& o) { o.remove("deviceID"); },
       "missing-option-deviceID"},
      {"missing protectedServerIP", [](TunnelStartOptions& o) { o.remove("protectedServerIP"); },
       "missing-option-protectedServerIP"},
      {"document not JSON", [](TunnelStartOptions& o) { o["configContent"] = "{\"log\":"; },
       "config-not-json"},
      {"document without route",
       [](TunnelStartOptions& o) {
         // Parsed and written again instead of cut as text, so the document stays valid JSON and
         // the missing route is what the provider objects to.
         QJsonObject document = QJsonDocument::fromJson(o["configContent"].toUtf8()).object();
         document.remove("route");
         o["configContent"] = QString::fromUtf8(QJsonDocument(document).toJson());
       },
       "config-missing-route"},
      {"node server is the host name",
       [](TunnelStartOptions& o) { o["configContent"] = configDocument("node.example"); },
       "server-not-protected-address"},
      {"protected address of another node",
       [](TunnelStartOptions& o) { o["protectedServerIP"] = "198.51.100.1"; },
       "server-not-protected-address"},
      // A node whose settings override its "tag": the document keeps its host name and the
      // provider still runs it, protecting the address it was given.
      {"no node outbound",
       [](TunnelStartOptions& o) {
         // The replacement hits the outbound's tag while the selected tag in the options stays
         // "remote-node". No outbound matches then, so the host name in the document does not lead
         // to the rejection seen two rows earlier.
         o["configContent"] = configDocument("node.example").replace("remote-node", "custom");
       },
       ""},
  };
  ASSERT_TRUE(provider.start({"--connect-delay-ms", "50"}));
  for (const Row& row : rows) {
    TunnelStartOptions options = validOptions();
    row.change(options);
    StatusRecorder recorder(session);
    startAtOnce(session, options);
    const bool runs = QString(row.reason).isEmpty();
    const Status end = runs ? Status::connected : Status::disconnected;
    EXPECT_TRUE(waitForStatus(end)) << row.name;
    // A rejected start passes through `connecting` as well, because the session announces that
    // before the provider has looked at the options.
    EXPECT_EQ(recorder.seen, (QList<Status>{Status::connecting, end})) << row.name;
    if (!runs) {
      // Only the end of the line is compared, since other text comes before it. The last line is
      // the right one because the rejection is the latest thing the provider did.
      EXPECT_TRUE(provider.providerLogLines().last().endsWith(
          QStringLiteral(" provider: start rejected reason=") + row.reason))
          << row.name << ": " << provider.providerLogLines().join('\n').toStdString();
    }
    // Brings the session back to `disconnected` so that the next row's recorder starts from the
    // same point. After a rejected start it is there already and the wait returns at once.
    session->stop();
    waitForStatus(Status::disconnected);
  }
}

TEST_F(SocketTunnelSessionTest, ScriptedProviderFailures) {
  struct Row {
    const char* name;
    QStringList flags;
    QList<Status> expected;
  };
  // The delays are far apart so that the order is certain: a drop after 100 ms comes long before a
  // connect at 5000 ms, and one after 400 ms long after a connect at 50 ms.
  const Row rows[] = {
      {"refused start", {"--refuse-start"}, {Status::connecting, Status::disconnected}},
      {"drop before connected",
       {"--connect-delay-ms", "5000", "--drop-after-ms", "100"},
       {Status::connecting, Status::disconnected}},
      {"drop after connected",
       {"--connect-delay-ms", "50", "--drop-after-ms", "400"},
       {Status::connecting, Status::connected, Status::disconnected}},
  };
  for (const Row& row : rows) {
    ASSERT_TRUE(provider.start(row.flags)) << row.name;
    JsonTunnelProfileStore fresh(directory.filePath("profiles.json"), provider.runtimeDirectory());
    TunnelSession* target = fresh.session(profile.identifier);
    StatusRecorder recorder(target);
    startAtOnce(target);
    // Waits for the number of reports and not for a status, because the last expected one,
    // `disconnected`, is also where the session begins and would be met too early.
    EXPECT_TRUE(waitUntil([&] { return recorder.seen.size() >= row.expected.size(); })) << row.name;
    // Asserts that no report follows: a fixed wait.
    QTest::qWait(100);
    EXPECT_EQ(recorder.seen, row.expected) << row.name;
  }

  // Staying in connecting, then dropped on command.
  ASSERT_TRUE(provider.start({"--stay-connecting"}));
  startAtOnce(session);
  // Asserts that the status stays: a fixed wait.
  QTest::qWait(500);
  EXPECT_EQ(session->status(), Status::connecting);
  ASSERT_TRUE(provider.control({}, "drop"));
  EXPECT_TRUE(waitForStatus(Status::disconnected));
}

TEST_F(SocketTunnelSessionTest, LatencyMessagesAreAnsweredWhileConnected) {
  // A listening socket gives the latency probe something that accepts connections, so a measured
  // time can be demanded. The system picks the port, which is why the request is built at run
  // time.
  QTcpServer target;
  ASSERT_TRUE(target.listen(QHostAddress::LocalHost));
  const QByteArray request =
      QJsonDocument(QJsonObject{{"operation", "physical-latency-v1"},
                                {"targets", QJsonArray{QJsonObject{{"index", 4},
                                                                   {"host", "127.0.0.1"},
                                                                   {"port", target.serverPort()},
                                                                   {"quic", false}}}}})
          .toJson(QJsonDocument::Compact);
  ASSERT_TRUE(provider.start({"--stay-connecting"}));
  startAtOnce(session);
  int calls = 0;
  EXPECT_EQ(exchange(session, request, &calls), std::nullopt) << "not answered while connecting";

  ASSERT_TRUE(provider.control({{"stayConnecting", false}, {"connectDelayMs", 10}}));
  // The changed settings apply to a new start; the tunnel from the first one was told to stay in
  // `connecting`.
  startAtOnce(session);
  ASSERT_TRUE(waitForStatus(Status::connected));
  calls = 0;
  const std::optional<QByteArray> reply = exchange(session, request, &calls);
  ASSERT_TRUE(reply.has_value());
  const QJsonObject response = QJsonDocument::fromJson(*reply).object();
  EXPECT_EQ(response.value("operation").toString(), "physical-latency-v1");
  const QJsonArray results = response.value("results").toArray();
  ASSERT_EQ(results.size(), 1) << reply->toStdString();
  EXPECT_EQ(results[0].toObject().value("index").toInteger(), 4);
  // A missing or non-numeric value becomes -1 and fails the check, while 0 passes, as a local
  // connection can take less than a millisecond.
  EXPECT_GE(results[0].toObject().value("milliseconds").toInteger(-1), 0) << reply->toStdString();
  // Two requests were sent but one is logged: the one made while connecting was not handled as a
  // latency request.
  EXPECT_TRUE(provider.providerLogLines().filter("provider: latency request targets=1").size() ==
              1);
}

TEST_F(SocketTunnelSessionTest, GarbledOrOversizedRepliesGiveNoneExactlyOnce) {
  struct Row {
    const char* name;
    QJsonObject providerSettings;
    qsizetype replyCap;
  };
  // The garbled row has a generous cap, so size is not what spoils its reply. The other row leaves
  // the reply intact but allows 16 bytes, fewer than the 19 characters of the operation name
  // alone.
  const Row rows[] = {
      {"garbled", {{"garbleReplies", true}}, 65'536},
      {"over the cap", {}, 16},
  };
  ASSERT_TRUE(provider.start({"--connect-delay-ms", "10"}));
  const QByteArray request =
      R"({"operation":"physical-latency-v1","targets":[{"index":1,"host":"127.0.0.1","port":9,"quic":false}]})";
  for (const Row& row : rows) {
    // Undoes what the previous row set, as the provider keeps its settings between rows. Otherwise
    // the second row would also get garbled replies and prove nothing about the cap.
    ASSERT_TRUE(provider.control(QJsonObject{{"garbleReplies", false}, {"replyDelayMs", 0}}));
    ASSERT_TRUE(provider.control(row.providerSettings));
    SocketTunnelSession::Settings settings;
    settings.runtimeDirectory = provider.runtimeDirectory();
    settings.profile = [this] { return std::optional<TunnelProfile>(profile); };
    settings.replyCapBytes = row.replyCap;
    settings.replyDeadline = 300ms;
    SocketTunnelSession target(settings);
    startAtOnce(&target);
    ASSERT_TRUE(waitUntil([&] { return target.status() == Status::connected; })) << row.name;
    int calls = 0;
    EXPECT_EQ(exchange(&target, request, &calls), std::nullopt) << row.name;
    // Asserts that the reply's deadline, passing meanwhile, calls the handler no second time: a
    // fixed wait.
    QTest::qWait(int((settings.replyDeadline + 100ms).count()));
    EXPECT_EQ(calls, 1) << row.name;
  }
}

TEST_F(SocketTunnelSessionTest, StartsThatCannotBeSentThrow) {
  ASSERT_TRUE(provider.start());
  TunnelStartOptions huge = validOptions();
  // This one value already fills the largest allowed body, so the JSON around it takes the frame
  // over the limit.
  huge["configContent"] = QString(ProviderFrame::kMaxBodyBytes, QLatin1Char('x'));
  try {
    startAtOnce(session, huge);
    ADD_FAILURE() << "an oversized start was sent";
  } catch (const TunnelSessionError& error) {
    EXPECT_EQ(error.code(), TunnelSessionError::Code::connectionFailed);
    EXPECT_EQ(error.domain(), "NEVPNErrorDomain");
  }
  EXPECT_EQ(session->status(), Status::disconnected);
  // A start that is sent follows the refused one on the same connection: once it runs, the
  // provider would have received the refused one before it.
  startAtOnce(session);
  ASSERT_TRUE(waitForStatus(Status::connected));
  EXPECT_EQ(provider.recordedStarts().size(), 1);
}

// A provider played by the test itself, for peers that break the rules.
class HostileProvider {
 public:
  // Leaves the directory to its owner alone before listening, because a session refuses a runtime
  // directory that is open to others and would not connect at all.
  HostileProvider() {
    QFile::setPermissions(directory.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    server.listen(directory.filePath(ProviderFrame::kSocketName));
    QObject::connect(&server, &QLocalServer::newConnection, [this] {
      // One signal may stand for several waiting connections, so the loop takes them until none is
      // left.
      while (QLocalSocket* socket = server.nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::readyRead, [this, socket] {
          received.append(socket->readAll());
          if (onData) onData(socket);
        });
      }
    });
  }
  QTemporaryDir directory;
  QLocalServer server;
  // Collects the bytes of all connections and is not emptied, so a handler that parses it must
  // track its own position or start again from the beginning.
  QByteArray received;
  std::function<void(QLocalSocket*)> onData;
};

// A reply that comes after its deadline, when the handler already ran with none, is dropped.
TEST_F(SocketTunnelSessionTest, AReplyAfterItsDeadlineIsDropped) {
  HostileProvider peer;
  ProviderFrameReader reader;
  qsizetype read = 0;
  QLocalSocket* client = nullptr;
  QString sessionId;
  std::optional<qint64> messageId;
  peer.onData = [&](QLocalSocket* socket) {
    client = socket;
    // Since `received` keeps growing, only the part beyond `read` is new. After 40 bytes and then
    // 100 in total, the second call passes on the last 60; passing everything again would repeat
    // frames.
    reader.append(peer.received.mid(read));
    read = peer.received.size();
    while (std::optional<QJsonObject> frame = reader.next()) {
      const QString type = frame->value("type").toString();
      if (type == QLatin1String("start")) {
        sessionId = frame->value("session").toString();
        // The report repeats the id found in the start frame, since the session ignores reports
        // that name another one.
        socket->write(ProviderFrame::encode(
            QJsonObject{{"type", "status"}, {"session", sessionId}, {"status", "connected"}}));
      } else if (type == QLatin1String("message")) {
        // Remembered but not answered, which makes the session's deadline of 100 ms pass. The id
        // is needed to write a late reply that matches the request.
        messageId = frame->value("id").toInteger();
      }
    }
  };
  SocketTunnelSession::Settings settings;
  settings.runtimeDirectory = peer.directory.path();
  settings.profile = [this] { return std::optional<TunnelProfile>(profile); };
  settings.replyDeadline = 100ms;
  SocketTunnelSession target(settings);
  startAtOnce(&target);
  ASSERT_TRUE(waitUntil([&] { return target.status() == Status::connected; }));
  int calls = 0;
  EXPECT_EQ(exchange(&target, "{}", &calls), std::nullopt);
  ASSERT_TRUE(messageId.has_value());

  // The late reply, then a report that the session reads only after it.
  client->write(ProviderFrame::encode(QJsonObject{
      {"type", "reply"}, {"id", *messageId}, {"payload", ProviderFrame::encodePayload("{}")}}));
  client->write(ProviderFrame::encode(
      QJsonObject{{"type", "status"}, {"session", sessionId}, {"status", "reasserting"}}));
  ASSERT_TRUE(waitUntil([&] { return target.status() == Status::reasserting; }));
  // The status change above proves that the session has read past the late reply, so a count of 1
  // means it was dropped and not merely still on its way.
  EXPECT_EQ(calls, 1);
}

TEST_F(SocketTunnelSessionTest, AnOversizedFrameFromTheProviderEndsTheConnection) {
  HostileProvider hostile;
  hostile.onData = [](QLocalSocket* socket) {
    QByteArray header(4, Qt::Uninitialized);
    // The header announces a body one byte over the limit, but 64 bytes follow. The session must
    // therefore give up on the length alone; if it waited for the whole body, the connection would
    // stay open and the test would time out.
    qToBigEndian(quint32(ProviderFrame::kMaxBodyBytes + 1), header.data());
    socket->write(header + QByteArray(64, '{'));
  };
  SocketTunnelSession::Settings settings;
  settings.runtimeDirectory = hostile.directory.path();
  settings.profile = [this] { return std::optional<TunnelProfile>(profile); };
  SocketTunnelSession target(settings);
  StatusRecorder recorder(&target);
  startAtOnce(&target);
  EXPECT_TRUE(waitUntil([&] { return target.status() == Status::disconnected; }));
  EXPECT_EQ(recorder.seen, (QList<Status>{Status::connecting, Status::disconnected}));
}

TEST_F(SocketTunnelSessionTest, FramesSplitAcrossReadsAreJoinedAndOthersIgnored) {
  HostileProvider peer;
  peer.onData = [&peer](QLocalSocket* socket) {
    // A new reader goes through everything received so far on each call, so a start frame that
    // arrives in pieces is found once its last bytes are in. Other frames ahead of it are skipped.
    ProviderFrameReader reader;
    reader.append(peer.received);
    std::optional<QJsonObject> start;
    while ((start = reader.next()) && start->value("type") != QLatin1String("start")) {
    }
    if (!start) return;
    const QString session = start->value("session").toString();
    peer.onData = nullptr;
    // A frame of another session first, then ours one byte at a time.
    QByteArray bytes = ProviderFrame::encode(
        QJsonObject{{"type", "status"}, {"session", "another"}, {"status", "disconnected"}});
    bytes += ProviderFrame::encode(
        QJsonObject{{"type", "status"}, {"session", session}, {"status", "connected"}});
    // Byte i is sent about i ms later and flushed on its own, so both the length header and the
    // body reach the session in pieces. The socket is the timers' context, which cancels those
    // left over if it is destroyed.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
      QTimer::singleShot(int(i), socket, [socket, byte = bytes.mid(i, 1)] {
        socket->write(byte);
        socket->flush();
      });
    }
  };
  SocketTunnelSession::Settings settings;
  settings.runtimeDirectory = peer.directory.path();
  settings.profile = [this] { return std::optional<TunnelProfile>(profile); };
  SocketTunnelSession target(settings);
  StatusRecorder recorder(&target);
  startAtOnce(&target);
  EXPECT_TRUE(waitUntil([&] { return target.status() == Status::connected; }));
  // Had the frame for "another" been taken, its `disconnected` would stand in this list.
  EXPECT_EQ(recorder.seen, (QList<Status>{Status::connecting, Status::connected}));
}

TEST_F(SocketTunnelSessionTest, APeerOfAnotherUserIsNeverSpokenTo) {
  HostileProvider hostile;
  SocketTunnelSession::Settings settings;
  settings.runtimeDirectory = hostile.directory.path();
  settings.profile = [this] { return std::optional<TunnelProfile>(profile); };
  // The peer really runs under the same user as the test, so this replaced lookup is what makes it
  // a stranger. One above the own id is sure to differ from it.
  settings.peerUserId = [](int) -> std::optional<uid_t> { return ::geteuid() + 1; };
  SocketTunnelSession target(settings);
  StatusRecorder recorder(&target);
  startAtOnce(&target);
  // Asserts that nothing reaches the stranger: a fixed wait.
  QTest::qWait(200);
  EXPECT_EQ(target.status(), Status::disconnected);
  EXPECT_TRUE(recorder.seen.isEmpty());
  EXPECT_TRUE(hostile.received.isEmpty()) << "the start options went to a stranger";

  struct Row {
    std::optional<uid_t> peer;
    bool trusted;
  };
  // The superuser is no exception: id 0 is accepted only when the process itself runs as 0. A peer
  // whose id could not be found out is refused.
  const Row rows[] = {
      {::geteuid(), true}, {::geteuid() + 1, false}, {0, ::geteuid() == 0}, {std::nullopt, false}};
  for (const Row& row : rows) {
    EXPECT_EQ(ProviderFrame::isTrustedPeer(row.peer, ::geteuid()), row.trusted)
        << (row.peer ? int(*row.peer) : -1);
  }
}

}  // namespace
}  // namespace corvane
