#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <cstring>

#include "TunnelProvider.h"
#include "platform/AppGroupContainer.h"
#include "support/AppPaths.h"
#include "support/AtomicFile.h"

namespace {

// The tests' build of the provider lets its behaviour be scripted at run time by "control"
// frames; the provider that is installed beside the app ignores them.
#ifdef CORVANE_PROVIDER_SERVES_CONTROL
constexpr bool kServesControl = true;
#else
constexpr bool kServesControl = false;
#endif

// Who serves the socket, so that the demo and the tests can end a provider the app started. The
// file is whole or absent: a left-over one would name a process that no longer serves the socket
// (or, its id reused, another program), and a cut one a wrong process.
void writePidFile(const QString& path) {
  const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
  QString error;
  if (corvane::AtomicFile::replace(path, pid, QFileDevice::ReadOwner | QFileDevice::WriteOwner,
                                   &error)) {
    return;
  }
  QFile::remove(path);
  std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(error));
}

}  // namespace

// The stand-in for the packet-tunnel extension: records starts, checks the configuration, plays
// the tunnel's status and measures latency for the app. It carries no packets.
int main(int argc, char** argv) {
  // Started by the app: the process it started ends at once (the app waits for that) and the
  // provider goes on in a session of its own, so it outlives the app and is never its child.
  // Forked here, before anything else runs, while this process is small and has one thread.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--detach") != 0) continue;
    const pid_t child = ::fork();
    if (child < 0) return 1;
    if (child > 0) return 0;
    ::setsid();
    break;
  }
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Stand-in tunnel provider for the Corvane VPN demo and tests (carries no packets).");
  parser.addHelpOption();
  const QCommandLineOption runtimeDir("runtime-dir", "Directory of the provider socket.", "dir",
                                      corvane::AppPaths::providerRuntimeDirectory());
  const QCommandLineOption appGroupDir("app-group-dir", "Directory of the diagnostics log.", "dir",
                                       corvane::AppPaths::appGroupDirectory());
  const QCommandLineOption recordFile("record", "Append every start as a JSON line here.", "file");
  const QCommandLineOption connectDelay("connect-delay-ms", "Connecting to connected.", "ms",
                                        "300");
  const QCommandLineOption stayConnecting("stay-connecting", "Never reach connected.");
  const QCommandLineOption refuseStart("refuse-start", "End every start disconnected.");
  const QCommandLineOption dropAfter("drop-after-ms", "Drop each tunnel after this long.", "ms",
                                     "-1");
  const QCommandLineOption replyDelay("reply-delay-ms", "Hold message replies.", "ms", "0");
  const QCommandLineOption garbleReplies("garble-replies", "Answer messages with broken JSON.");
  const QCommandLineOption detach("detach",
                                  "Go on in a session of its own; the first process ends.");
  parser.addOptions({runtimeDir, appGroupDir, recordFile, connectDelay, stayConnecting, refuseStart,
                     dropAfter, replyDelay, garbleReplies, detach});
  parser.process(app);

  using std::chrono::milliseconds;
  corvane::provider::TunnelProvider::Settings settings;
  settings.runtimeDirectory = parser.value(runtimeDir);
  settings.appGroupDirectory = parser.value(appGroupDir);
  settings.recordFile = parser.value(recordFile);
  settings.behaviour.connectDelay = milliseconds(parser.value(connectDelay).toLongLong());
  settings.behaviour.stayConnecting = parser.isSet(stayConnecting);
  settings.behaviour.refuseStart = parser.isSet(refuseStart);
  settings.behaviour.dropAfter = milliseconds(parser.value(dropAfter).toLongLong());
  settings.behaviour.replyDelay = milliseconds(parser.value(replyDelay).toLongLong());
  settings.behaviour.garbleReplies = parser.isSet(garbleReplies);
  settings.serveControl = kServesControl;

  // The app may not have made the shared container yet; made here, it and the folders above it
  // are the user's alone, as when the app makes them.
  corvane::AppGroupContainer(settings.appGroupDirectory).ensureExists();
  corvane::provider::TunnelProvider provider(settings);
  if (!provider.listen()) return 1;
  writePidFile(settings.runtimeDirectory + QStringLiteral("/provider.pid"));
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}
