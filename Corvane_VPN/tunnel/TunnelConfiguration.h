#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

#include "session/JSONValue.h"
#include "session/VPNConfigTypes.h"

namespace corvane {

class DiagnosticsLog;

// The configuration document of the tunnel engine that runs inside the tunnel provider: a tun
// inbound with fixed addresses, DNS over TCP through the node, three routing rules and two
// outbounds, the node ("remote-node") and "direct". The provider reads it as JSON; its keys and
// values are a contract with that reader, including the rules below that look odd.
//
// Pure functions; the only side effect is the diagnostics line of a "vless" node's transport.
namespace TunnelConfiguration {

// The tag of the node outbound, and the detour and final outbound of every document.
inline constexpr char kSelectedOutboundTag[] = "remote-node";

struct GeneratedConfig {
  QString text;         // pretty-printed JSON, keys of every object sorted
  QString selectedTag;  // always kSelectedOutboundTag
};

// The whole document for the answer's node. Throws VPNError::invalidConfig when the node's
// outbound cannot be written (a port outside 1-65535, a non-finite number).
GeneratedConfig generateTunnelConfig(const VPNConfigResponse& response,
                                     const DiagnosticsLog& diagnostics);

// The node outbound: "tag", "type", "server", "server_port", then every setting of the node's
// config except "name", "type", "server" and "server_port" ("tag" does replace the tag). Any
// "transport" setting is dropped, except that a text one becomes a "vmess" node's "network" when
// none is set; a "vmess" node gets "network" "tcp" by default; a "vless" node keeps an object
// "transport" (see vlessTransport). Throws VPNError::invalidConfig.
QJsonObject makeOutbound(const VPNConfigNode& node, const QString& tag,
                         const DiagnosticsLog& diagnostics);

// The config's "type" when it is a non-empty text (case kept), else the protocol in lower case.
QString outboundType(const VPNConfigNode& node);

// Puts the node's "transport" object into a "vless" outbound and logs its type; logs its absence
// when the setting is missing or not an object.
void vlessTransport(const VPNConfigNode& node, QJsonObject& outbound,
                    const DiagnosticsLog& diagnostics);

// The converted object when `value` is an object; none for every other kind.
std::optional<QJsonObject> jsonObjectToDictionary(const JSONValue& value);

QJsonObject makeDNSSection(const QString& detour);
QJsonObject makeTunInbound();
QJsonObject makeRouteSection(const QString& finalOutbound);

}  // namespace TunnelConfiguration

}  // namespace corvane
