#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <stdexcept>

#include "DevBackend.h"
#include "DevUpdateFeed.h"
#include "support/Clock.h"
#include "support/FakeBackend.h"

// corvane-dev-backend --port PORT [--token-lifetime SECONDS]
// Serves the backend API on http://127.0.0.1:PORT until it is stopped.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("corvane-dev-backend");

  QCommandLineParser parser;
  parser.setApplicationDescription("Local in-memory backend for the Corvane VPN demo.");
  parser.addHelpOption();
  parser.addOption({"port", "Port on 127.0.0.1 (0 picks a free one).", "port", "18443"});
  parser.addOption({"token-lifetime", "Access-token lifetime in seconds.", "seconds", "900"});
  parser.process(app);

  bool portOk = false;
  const uint port = parser.value("port").toUInt(&portOk);
  bool lifetimeOk = false;
  const qint64 lifetime = parser.value("token-lifetime").toLongLong(&lifetimeOk);
  if (!portOk || port > 65535 || !lifetimeOk || lifetime <= 0) {
    std::fputs("corvane-dev-backend: --port needs 0-65535, --token-lifetime a positive number\n",
               stderr);
    return 2;
  }

  corvane::test::FakeBackend server;
  server.setRecording(false);
  try {
    server.listen(static_cast<quint16>(port));
  } catch (const std::runtime_error& error) {
    std::fprintf(stderr, "corvane-dev-backend: %s\n", error.what());
    return 1;
  }
  corvane::dev::DevBackend::Options options;
  options.nodePort = server.port();
  options.accessTokenLifetimeSeconds = lifetime;
  corvane::dev::DevBackend backend(corvane::SystemClock::shared(), options);
  corvane::dev::DevUpdateFeed::registerOn(backend);

  QTextStream out(stdout);
  server.setHandler([&backend, &out](const corvane::test::RecordedRequest& request) {
    auto reply = backend.handle(request);
    // Method, path and status only: bodies and headers carry passwords and tokens.
    out << request.method << ' ' << request.path << " -> " << reply.status << Qt::endl;
    return reply;
  });
  out << "corvane-dev-backend listening on " << server.baseUrl().toString()
      << " (demo account: " << corvane::dev::DevBackend::kDemoUsername << " / "
      << corvane::dev::DevBackend::kDemoPassword << ")" << Qt::endl;
  return app.exec();
}
