#include "StartCheck.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace corvane::provider {

namespace {

constexpr const char* kRequiredOptions[] = {
    "configContent", "selectedRouteTag", "selectedRouteName", "deviceID",
    "sessionID",     "nodeID",           "protectedServerIP"};
constexpr const char* kDocumentSections[] = {"log",      "experimental", "dns",
                                             "inbounds", "outbounds",    "route"};
constexpr const char* kNodeOutboundTag = "remote-node";

}  // namespace

QString startProblem(const QJsonObject& options) {
  for (const char* key : kRequiredOptions) {
    if (!options.value(key).isString()) return QStringLiteral("missing-option-") + key;
  }
  QJsonParseError error{};
  const QJsonDocument document =
      QJsonDocument::fromJson(options.value("configContent").toString().toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) {
    return QStringLiteral("config-not-json");
  }
  const QJsonObject config = document.object();
  for (const char* section : kDocumentSections) {
    if (!config.contains(section)) return QStringLiteral("config-missing-") + section;
  }
  for (const QJsonValue& outbound : config.value("outbounds").toArray()) {
    const QJsonObject object = outbound.toObject();
    if (object.value("tag").toString() != QLatin1String(kNodeOutboundTag)) continue;
    if (object.value("server").toString() != options.value("protectedServerIP").toString()) {
      return QStringLiteral("server-not-protected-address");
    }
    return {};
  }
  // No outbound carries the node's tag (its settings chose another one): the document goes
  // through as it is, and "protectedServerIP" still names the address to keep out of the tunnel.
  return {};
}

}  // namespace corvane::provider
