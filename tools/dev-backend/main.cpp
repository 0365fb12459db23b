/*
 * Checks the command line, opens the HTTP server and the node listener, then builds the backend
 * and hands it to the server as its handler. The order matters: the backend's options need the
 * port the node listener got, and the routes are registered before the event loop starts. Wrong
 * arguments end the program with 2, a failure to listen with 1.
 */
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <stdexcept>

#include "DevBackend.h"
#include "DevNodeListener.h"
#include "DevUpdateFeed.h"
#include "DevWebPages.h"
#include "support/BuildConfig.h"
#include "support/Clock.h"
#include "support/FakeBackend.h"

// corvane-dev-backend --port PORT [--token-lifetime SECONDS] [--offer-update] [--node-host ADDR]
//                     [--quic-port PORT]
// Serves the backend API, the update feed and the web pages on http://127.0.0.1:PORT, and the
// nodes on ADDR (127.0.0.1 by default), until it is stopped.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("corvane-dev-backend");

  QCommandLineParser parser;
  parser.setApplicationDescription("Local in-memory backend for the Corvane VPN demo.");
  parser.addHelpOption();
  parser.addOption({"port", "Port on 127.0.0.1 (0 picks a free one).", "port", "18443"});
  parser.addOption({"token-lifetime", "Access-token lifetime in seconds.", "seconds", "900"});
  parser.addOption({"offer-update", "Offer a release newer than the app in the update feed."});
  parser.addOption({"node-host",
                    "Address the nodes answer on; the latency probes must reach it from the "
                    "physical interface.",
                    "address", "127.0.0.1"});
  parser.addOption({"quic-port",
                    "UDP port of a QUIC server on the node address for the QUIC nodes "
                    "(hysteria2, tuic); without one they answer no probe.",
                    "port", "0"});
  // Ends the program by itself for --help and for an unknown option.
  parser.process(app);

  bool portOk = false;
  // Parsed wider than a port, so that 65537 is refused below instead of wrapping to 1 in the cast
  // to quint16.
  const uint port = parser.value("port").toUInt(&portOk);
  bool lifetimeOk = false;
  const qint64 lifetime = parser.value("token-lifetime").toLongLong(&lifetimeOk);
  // Takes only a literal IP address; a host name such as "localhost" gives a null address, which
  // is refused below.
  const QHostAddress nodeAddress(parser.value("node-host"));
  bool quicPortOk = false;
  const uint quicPort = parser.value("quic-port").toUInt(&quicPortOk);
  if (!portOk || port > 65535 || !lifetimeOk || lifetime <= 0 || nodeAddress.isNull() ||
      !quicPortOk || quicPort > 65535) {
    std::fputs("corvane-dev-backend: --port needs 0-65535, --token-lifetime a positive number, "
               "--node-host an IP address\n",
               stderr);
    return 2;
  }

  corvane::test::FakeBackend server;
  // Nothing here looks back at past requests, and the process may run for a long time.
  server.setRecording(false);
  try {
    server.listen(static_cast<quint16>(port));
  } catch (const std::runtime_error& error) {
    std::fprintf(stderr, "corvane-dev-backend: %s\n", error.what());
    return 1;
  }
  corvane::dev::DevNodeListener nodes;
  if (!nodes.listen(nodeAddress)) {
    std::fprintf(stderr, "corvane-dev-backend: cannot listen for the nodes on %s\n",
                 qPrintable(nodeAddress.toString()));
    return 1;
  }
  corvane::dev::DevBackend::Options options;
  // Read after listen() has succeeded, since the listener's port is known only then.
  options.nodeHost = nodeAddress.toString();
  options.nodePort = nodes.port();
  options.quicNodePort = static_cast<quint16>(quicPort);
  options.accessTokenLifetimeSeconds = lifetime;
  corvane::dev::DevBackend backend(corvane::SystemClock::shared(), options);
  corvane::dev::DevUpdateFeed::registerOn(backend, QString::fromLatin1(corvane::build::kAppVersion),
                                          parser.isSet("offer-update"));
  corvane::dev::DevWebPages::registerOn(backend);

  QTextStream out(stdout);
  // The captured references are to locals of main, which live for as long as exec() runs.
  server.setHandler([&backend, &out](const corvane::test::RecordedRequest& request) {
    auto reply = backend.handle(request);
    // Method, path and status only: bodies and headers carry passwords and tokens.
    out << request.method << ' ' << request.path << " -> " << reply.status << Qt::endl;
    return reply;
  });
  // The address comes from the server and not from the option, so that --port 0 shows the port
  // that was picked. Qt::endl flushes, so the line appears at once even when the output is a pipe.
  out << "corvane-dev-backend listening on " << server.baseUrl().toString()
      << " (demo account: " << corvane::dev::DevBackend::kDemoUsername << " / "
      << corvane::dev::DevBackend::kDemoPassword << ")" << Qt::endl;
  return app.exec();
}
