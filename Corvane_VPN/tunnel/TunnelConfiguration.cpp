/*
 * Builds the complete tunnel configuration text from one node of the API response.
 * generateTunnelConfig passes a single tag to the node outbound, the DNS detour and the final
 * route, which is how those sections refer to each other; the tags "direct" and "cloudflare" are
 * likewise repeated across sections and must be changed together. makeOutbound does the
 * node-specific work and throws invalidConfig before any text is produced, while the other
 * sections are fixed apart from that tag.
 */
#include "tunnel/TunnelConfiguration.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <algorithm>
#include <cmath>

#include "tunnel/DiagnosticsLog.h"
#include "tunnel/VPNError.h"

namespace corvane::TunnelConfiguration {

namespace {

// Settings of the node's config that never reach the outbound.
const QStringList& outboundReservedKeys() {
  // Apart from "name", makeOutbound writes these itself; copying them too would undo the type it
  // chose and the port it checked.
  static const QStringList keys = {QStringLiteral("name"), QStringLiteral("type"),
                                   QStringLiteral("server"), QStringLiteral("server_port")};
  return keys;
}

constexpr qint64 kLowestPort = 1;
constexpr qint64 kHighestPort = 65535;

// A node setting as the document carries it: integral numbers within the signed 64-bit range
// become integers, other numbers stay floating.
QJsonValue plainValue(const JSONValue& value) {
  return QJsonValue::fromVariant(value.foundationValue());
}

// JSON has no infinities or NaN: a setting holding one cannot be written. (Qt would quietly write
// it as null.)
bool isWritable(const JSONValue& value) {
  // Containers are searched to any depth, so {"a":[1,NaN]} is refused because of its inner number.
  // Empty containers pass.
  switch (value.kind()) {
    case JSONValue::Kind::number:
      return std::isfinite(value.number());
    case JSONValue::Kind::array:
      return std::all_of(value.array().begin(), value.array().end(),
                         [](const JSONValue& element) { return isWritable(element); });
    case JSONValue::Kind::object:
      return std::all_of(value.object().begin(), value.object().end(),
                         [](const JSONValue& element) { return isWritable(element); });
    default:
      return true;
  }
}

QJsonObject makeLogSection() {
  return {{QStringLiteral("level"), QStringLiteral("warn")}, {QStringLiteral("timestamp"), true}};
}

QJsonObject makeExperimentalSection() {
  return {{QStringLiteral("cache_file"), QJsonObject{{QStringLiteral("enabled"), false}}}};
}

QJsonObject makeDirectOutbound() {
  return {{QStringLiteral("type"), QStringLiteral("direct")},
          {QStringLiteral("tag"), QStringLiteral("direct")}};
}

}  // namespace

QString outboundType(const VPNConfigNode& node) {
  const auto type = node.config.constFind(QStringLiteral("type"));
  // A missing, non-string or empty "type" falls back to the lowercased protocol name, so "VLESS"
  // gives "vless". A type taken from the config keeps its spelling.
  if (type != node.config.cend() && type->kind() == JSONValue::Kind::string &&
      !type->string().isEmpty()) {
    return type->string();
  }
  return node.protocolName.toLower();
}

std::optional<QJsonObject> jsonObjectToDictionary(const JSONValue& value) {
  // nullopt means "not an object"; an empty object is still returned as a value, so callers can
  // tell the two apart.
  if (value.kind() != JSONValue::Kind::object) return std::nullopt;
  return plainValue(value).toObject();
}

void vlessTransport(const VPNConfigNode& node, QJsonObject& outbound,
                    const DiagnosticsLog& diagnostics) {
  // Read from the node, because makeOutbound has already taken "transport" out of the outbound.
  // Only an object is put back; with a string or no value the outbound goes without one.
  const auto setting = node.config.constFind(QStringLiteral("transport"));
  const auto transport =
      setting == node.config.cend() ? std::nullopt : jsonObjectToDictionary(*setting);
  if (!transport) {
    diagnostics.appendDiagnostic(QStringLiteral("app: vless transport missing in API config"));
    return;
  }
  outbound.insert(QStringLiteral("transport"), *transport);
  // Used for the log line only: a transport without a string type is kept all the same.
  const QJsonValue type = transport->value(QStringLiteral("type"));
  diagnostics.appendDiagnostic(
      QStringLiteral("app: vless transport preserved type=") +
      (type.isString() ? DiagnosticsLog::escapedOutsideText(type.toString())
                       : QStringLiteral("unknown")));
}

QJsonObject makeOutbound(const VPNConfigNode& node, const QString& tag,
                         const DiagnosticsLog& diagnostics) {
  // Both limits are valid ports: 1 and 65535 pass, 0 and 65536 throw.
  if (node.port < kLowestPort || node.port > kHighestPort) throw VPNError::invalidConfig();

  const QString type = outboundType(node);
  QJsonObject outbound{
      {QStringLiteral("tag"), tag},
      {QStringLiteral("type"), type},
      {QStringLiteral("server"), node.host},
      {QStringLiteral("server_port"), node.port},
  };
  for (auto setting = node.config.cbegin(); setting != node.config.cend(); ++setting) {
    if (outboundReservedKeys().contains(setting.key())) continue;
    // One unwritable setting rejects the whole node, so no altered value reaches the document.
    if (!isWritable(setting.value())) throw VPNError::invalidConfig();
    outbound.insert(setting.key(), plainValue(setting.value()));
  }

  // Removed for every type; only the vless branch below puts it back. For vmess a string becomes
  // "network": transport "ws" without a network gives "ws", while an existing network wins.
  const QJsonValue transport = outbound.take(QStringLiteral("transport"));
  const QString network = QStringLiteral("network");
  if (transport.isString() && type == u"vmess" && !outbound.contains(network)) {
    outbound.insert(network, transport);
  }
  // Must follow the step above, otherwise "tcp" would already occupy the key and the transport
  // string would be lost.
  if (type == u"vmess" && !outbound.contains(network)) {
    outbound.insert(network, QStringLiteral("tcp"));
  }
  if (type == u"vless") vlessTransport(node, outbound, diagnostics);

  return outbound;
}

QJsonObject makeDNSSection(const QString& detour) {
  // "detour" sends the DNS queries through the outbound with that tag. The server's own tag is
  // what "final" below and the route's default_domain_resolver name.
  const QJsonObject server{
      {QStringLiteral("tag"), QStringLiteral("cloudflare")},
      {QStringLiteral("type"), QStringLiteral("tcp")},
      {QStringLiteral("server"), QStringLiteral("1.1.1.1")},
      {QStringLiteral("server_port"), 53},
      {QStringLiteral("detour"), detour},
  };
  return {
      {QStringLiteral("servers"), QJsonArray{server}},
      {QStringLiteral("final"), QStringLiteral("cloudflare")},
      {QStringLiteral("strategy"), QStringLiteral("ipv4_only")},
  };
}

QJsonObject makeTunInbound() {
  return {
      {QStringLiteral("type"), QStringLiteral("tun")},
      {QStringLiteral("tag"), QStringLiteral("tun-in")},
      {QStringLiteral("address"),
       QJsonArray{QStringLiteral("10.88.77.2/29"), QStringLiteral("fd7a:7178:766e::2/64")}},
      {QStringLiteral("stack"), QStringLiteral("gvisor")},
      {QStringLiteral("mtu"), 1500},
      {QStringLiteral("auto_route"), true},
      {QStringLiteral("strict_route"), false},
  };
}

QJsonObject makeRouteSection(const QString& finalOutbound) {
  const QJsonArray rules{
      QJsonObject{{QStringLiteral("action"), QStringLiteral("sniff")}},
      QJsonObject{{QStringLiteral("protocol"), QStringLiteral("dns")},
                  {QStringLiteral("action"), QStringLiteral("hijack-dns")}},
      QJsonObject{{QStringLiteral("ip_is_private"), true},
                  {QStringLiteral("outbound"), QStringLiteral("direct")}},
  };
  return {
      {QStringLiteral("rules"), rules},
      {QStringLiteral("default_domain_resolver"), QStringLiteral("cloudflare")},
      {QStringLiteral("auto_detect_interface"), true},
      {QStringLiteral("final"), finalOutbound},
  };
}

GeneratedConfig generateTunnelConfig(const VPNConfigResponse& response,
                                     const DiagnosticsLog& diagnostics) {
  const QString tag = QLatin1String(kSelectedOutboundTag);
  // Built first, so an invalid node throws before any section is assembled.
  const QJsonObject outbound = makeOutbound(response.node, tag, diagnostics);
  // QJsonObject keeps its keys sorted, so the text lists "dns", "experimental", "inbounds",
  // "log", "outbounds", "route", as the reader expects.
  const QJsonObject document{
      {QStringLiteral("log"), makeLogSection()},
      {QStringLiteral("experimental"), makeExperimentalSection()},
      {QStringLiteral("dns"), makeDNSSection(tag)},
      {QStringLiteral("inbounds"), QJsonArray{makeTunInbound()}},
      {QStringLiteral("outbounds"), QJsonArray{outbound, makeDirectOutbound()}},
      {QStringLiteral("route"), makeRouteSection(tag)},
  };
  return {QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Indented)), tag};
}

}  // namespace corvane::TunnelConfiguration
