/*
 * Serves one shot by passing requests from a local fake server to the development backend and,
 * where a shot asks for it, altering the JSON answer on the way out. Edits sit in a map by path
 * that the handler consults on each request, while held, refused and dropped paths are scripted on
 * the server itself.
 */
#include "ShotBackend.h"

#include <QJsonDocument>
#include <utility>

#include "DevUpdateFeed.h"
#include "DevWebPages.h"
#include "support/BuildConfig.h"
#include "support/Clock.h"

namespace corvane::shots {

ShotBackend::ShotBackend(const NodeAddress& nodes, bool offerUpdate)
    : backend_(SystemClock::shared(), optionsFor(nodes)) {
  dev::DevUpdateFeed::registerOn(backend_, QString::fromLatin1(build::kAppVersion), offerUpdate);
  dev::DevWebPages::registerOn(backend_);
  server_.setRecording(false);
  server_.setHandler([this](const test::RecordedRequest& request) {
    test::ScriptedReply reply = backend_.handle(request);
    if (const auto edit = edits_.find(request.path); edit != edits_.end()) {
      // Only the body is rewritten; the reply's status stays. A body that is not a JSON object
      // reaches the edit as an empty one.
      QJsonObject body = QJsonDocument::fromJson(reply.body).object();
      (*edit)(body);
      reply.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    }
    return reply;
  });
  // Comes last, so the handler is in place before the first request can arrive.
  server_.listen();
}

void ShotBackend::hold(const QString& path) {
  server_.setReply(path, test::ScriptedReply::silent());
}

void ShotBackend::refuse(const QString& path, int status, const QString& code) {
  server_.setReply(path,
                   test::ScriptedReply::json(status, QJsonObject{{"ok", false}, {"error", code}}));
}

void ShotBackend::drop(const QString& path) {
  server_.setReply(path, test::ScriptedReply::dropped());
}

void ShotBackend::edit(const QString& path, std::function<void(QJsonObject&)> edit) {
  // A second edit for the same path replaces the first.
  edits_.insert(path, std::move(edit));
}

dev::DevBackend::Options ShotBackend::optionsFor(const NodeAddress& nodes) {
  dev::DevBackend::Options options;
  options.nodeHost = nodes.host;
  options.nodePort = nodes.tcpPort;
  options.quicNodePort = nodes.quicPort;
  return options;
}

}  // namespace corvane::shots
