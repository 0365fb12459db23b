/*
 * Compares what TunnelConfiguration builds from a backend node with expected JSON written out in
 * full. Nodes are decoded from JSON text, run through generateTunnelConfig or makeOutbound, and
 * the result is compared as indented text together with the diagnostics lines it caused. Document
 * tests set the expected node outbound into a fixed frame, while rule tests look at the outbound
 * alone. The remaining tests cover integers too large for a double, and ports or numbers that must
 * be refused.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <limits>

#include "support/Clock.h"
#include "tunnel/DiagnosticsLog.h"
#include "tunnel/TunnelConfiguration.h"
#include "tunnel/VPNError.h"

namespace corvane {
namespace {

using namespace TunnelConfiguration;

// A parse error is reported but doesn't stop the test; the result is then an empty object. JSON
// whose top level isn't an object also gives an empty one, without a report.
QJsonObject parseObject(const QByteArray& json) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(json, &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
  return document.object();
}

// QJsonObject keeps its keys sorted, so the key order in the literals of this test doesn't matter,
// and a mismatch prints as a readable text difference.
std::string pretty(const QJsonObject& object) {
  return QJsonDocument(object).toJson(QJsonDocument::Indented).toStdString();
}

// The node of a backend answer, decoded as the client decodes it.
VPNConfigNode nodeFrom(const char* protocol, const char* configJson, qint64 port = 443) {
  // The pieces are joined unescaped: protocol must hold no quotes, and configJson must be a
  // complete JSON value.
  const QByteArray body = QByteArray(R"({"id":"n-1","name":"Tokyo 1","protocol":")") + protocol +
                          R"(","host":"jp1.example.net","port":)" + QByteArray::number(port) +
                          R"(,"config":)" + configJson + "}";
  return VPNConfigNode::fromJson(body);
}

// Everything of the document but the node outbound.
constexpr char kFixedSections[] = R"({
  "dns": {
    "final": "cloudflare",
    "servers": [{"detour": "remote-node", "server": "1.1.1.1", "server_port": 53,
                 "tag": "cloudflare", "type": "tcp"}],
    "strategy": "ipv4_only"
  },
  "experimental": {"cache_file": {"enabled": false}},
  "inbounds": [{"address": ["10.88.77.2/29", "fd7a:7178:766e::2/64"], "auto_route": true,
                "mtu": 1500, "stack": "gvisor", "strict_route": false, "tag": "tun-in",
                "type": "tun"}],
  "log": {"level": "warn", "timestamp": true},
  "outbounds": [null, {"tag": "direct", "type": "direct"}],
  "route": {
    "auto_detect_interface": true,
    "default_domain_resolver": "cloudflare",
    "final": "remote-node",
    "rules": [{"action": "sniff"}, {"action": "hijack-dns", "protocol": "dns"},
              {"ip_is_private": true, "outbound": "direct"}]
  }
})";

// The frame holds null in the first outbound slot, which is replaced by the node's outbound;
// "direct" stays second. The array is a copy and has to be inserted again.
QJsonObject expectedDocument(const QJsonObject& nodeOutbound) {
  QJsonObject document = parseObject(kFixedSections);
  QJsonArray outbounds = document.value(QStringLiteral("outbounds")).toArray();
  outbounds[0] = nodeOutbound;
  document.insert(QStringLiteral("outbounds"), outbounds);
  return document;
}

// The keys of the document's top level, in the order the text lists them.
QStringList topLevelKeysInTextOrder(const QString& text) {
  // Indented output puts top-level keys behind exactly four spaces and deeper ones behind at least
  // eight, where the quote no longer matches. The multiline option lets ^ match at each line
  // start.
  static const QRegularExpression topLevelKey(QStringLiteral("^    \"([^\"]+)\":"),
                                              QRegularExpression::MultilineOption);
  QStringList keys;
  auto matches = topLevelKey.globalMatch(text);
  while (matches.hasNext()) keys << matches.next().captured(1);
  return keys;
}

class TunnelConfigurationTest : public ::testing::Test {
 protected:
  // Cuts a line after its first space, so only the message is compared and not the field before
  // it.
  QStringList loggedMessages() const {
    QStringList messages;
    for (const QString& line : log.readDiagnosticsLog().split(u'\n', Qt::SkipEmptyParts)) {
      messages << line.section(u' ', 1);
    }
    return messages;
  }

  // The log is built from the two members above it, so they must stay declared first.
  QTemporaryDir root;
  ManualClock clock;
  DiagnosticsLog log{AppGroupContainer(root.path()), clock};
};

TEST_F(TunnelConfigurationTest, GoldenDocuments) {
  struct Row {
    const char* name;
    const char* protocol;
    const char* config;
    const char* outbound;
    // The diagnostics lines expected, in order; an empty list demands that nothing was logged.
    QStringList lines;
  };
  const Row rows[] = {
      {"vmess over websocket",
       "VMess",
       R"({"uuid": "b831381d-6324-4d53-ad4f-8cda48b30811", "alter_id": 0, "security": "auto",
           "transport": "ws", "tls": {"enabled": true, "server_name": "jp1.example.net"},
           "name": "not the node's name", "server": "198.51.100.1", "server_port": 8443})",
       R"({"tag": "remote-node", "type": "vmess", "server": "jp1.example.net",
           "server_port": 443, "uuid": "b831381d-6324-4d53-ad4f-8cda48b30811", "alter_id": 0,
           "security": "auto", "network": "ws",
           "tls": {"enabled": true, "server_name": "jp1.example.net"}})",
       {}},
      {"vless with an object transport",
       "vless",
       R"({"uuid": "0c0f1e2d-1111-4222-8333-444455556666", "flow": "",
           "transport": {"type": "ws", "path": "/ray", "headers": {"Host": "cdn.example.net"}},
           "tls": {"enabled": true, "server_name": "cdn.example.net", "insecure": false}})",
       R"({"tag": "remote-node", "type": "vless", "server": "jp1.example.net",
           "server_port": 443, "uuid": "0c0f1e2d-1111-4222-8333-444455556666", "flow": "",
           "transport": {"type": "ws", "path": "/ray", "headers": {"Host": "cdn.example.net"}},
           "tls": {"enabled": true, "server_name": "cdn.example.net", "insecure": false}})",
       {QStringLiteral("app: vless transport preserved type=ws")}},
      {"vless without a transport",
       "VLESS",
       R"({"uuid": "0c0f1e2d-1111-4222-8333-444455556666", "flow": "xtls-rprx-vision",
           "tls": {"enabled": true, "reality": {"enabled": true, "public_key": "pk",
                                                "short_id": "ab"}}})",
       R"({"tag": "remote-node", "type": "vless", "server": "jp1.example.net",
           "server_port": 443, "uuid": "0c0f1e2d-1111-4222-8333-444455556666",
           "flow": "xtls-rprx-vision",
           "tls": {"enabled": true, "reality": {"enabled": true, "public_key": "pk",
                                                "short_id": "ab"}}})",
       {QStringLiteral("app: vless transport missing in API config")}},
      {"trojan drops its transport",
       "Trojan",
       R"({"password": "trojan-pass", "transport": {"type": "grpc", "service_name": "x"},
           "tls": {"enabled": true, "alpn": ["h2", "http/1.1"]}})",
       R"({"tag": "remote-node", "type": "trojan", "server": "jp1.example.net",
           "server_port": 443, "password": "trojan-pass",
           "tls": {"enabled": true, "alpn": ["h2", "http/1.1"]}})",
       {}},
      {"hysteria2",
       "hysteria2",
       R"({"password": "hy-pass", "up_mbps": 100, "down_mbps": 500.0,
           "obfs": {"type": "salamander", "password": "obfs-pass"},
           "tls": {"enabled": true, "server_name": "jp1.example.net"}, "hop_interval": null})",
       R"({"tag": "remote-node", "type": "hysteria2", "server": "jp1.example.net",
           "server_port": 443, "password": "hy-pass", "up_mbps": 100, "down_mbps": 500,
           "obfs": {"type": "salamander", "password": "obfs-pass"},
           "tls": {"enabled": true, "server_name": "jp1.example.net"}, "hop_interval": null})",
       {}},
  };

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Rows share one log, so lines from the row before would break the exact comparison.
    log.deleteDiagnosticsLogFile();
    VPNConfigResponse response;
    response.ok = true;
    // Protocols come in mixed case here, while the expected types are lower case.
    response.node = nodeFrom(row.protocol, row.config);

    const GeneratedConfig generated = generateTunnelConfig(response, log);

    EXPECT_EQ(generated.selectedTag, QStringLiteral("remote-node"));
    const QJsonObject document = parseObject(generated.text.toUtf8());
    EXPECT_EQ(pretty(document), pretty(expectedDocument(parseObject(row.outbound))));
    // Order is checked on the raw text because the parsed object sorts its keys by itself and
    // would hide a difference.
    EXPECT_EQ(topLevelKeysInTextOrder(generated.text),
              QStringList({"dns", "experimental", "inbounds", "log", "outbounds", "route"}));
    EXPECT_EQ(loggedMessages(), row.lines);
  }
}

// Each row isolates one rule of makeOutbound. The outbound is compared in full, so a setting that
// should have been dropped fails the row just like a missing one.
TEST_F(TunnelConfigurationTest, OutboundRules) {
  struct Row {
    const char* name;
    const char* protocol;
    const char* config;
    const char* outbound;  // expected, in full
    // Null means that no line may be logged.
    const char* line;      // the one diagnostics line expected, if any
  };
  // A non-empty text "type" setting is used as it stands; otherwise the protocol in lower case is.
  // The vmess and vless rules then compare that type exactly, so "VMESS" gets no "network" and its
  // text transport is simply dropped. For vmess the order is the network setting, then a text
  // transport, then "tcp". For vless only an object transport counts as present, and its type is
  // logged as "unknown" if it isn't text.
  const Row rows[] = {
      {"vmess gets tcp by default", "VMess", "{}",
       R"({"tag":"remote-node","type":"vmess","server":"jp1.example.net","server_port":443,
           "network":"tcp"})",
       nullptr},
      {"vmess text transport becomes the network", "vmess", R"({"transport":"ws"})",
       R"({"tag":"remote-node","type":"vmess","server":"jp1.example.net","server_port":443,
           "network":"ws"})",
       nullptr},
      {"vmess network setting wins over the transport", "vmess",
       R"({"transport":"ws","network":"grpc"})",
       R"({"tag":"remote-node","type":"vmess","server":"jp1.example.net","server_port":443,
           "network":"grpc"})",
       nullptr},
      {"vmess object transport is dropped", "vmess", R"({"transport":{"type":"ws"}})",
       R"({"tag":"remote-node","type":"vmess","server":"jp1.example.net","server_port":443,
           "network":"tcp"})",
       nullptr},
      {"type setting keeps its case", "trojan", R"({"type":"Trojan"})",
       R"({"tag":"remote-node","type":"Trojan","server":"jp1.example.net","server_port":443})",
       nullptr},
      {"empty type setting falls back to the protocol", "VLESS", R"({"type":""})",
       R"({"tag":"remote-node","type":"vless","server":"jp1.example.net","server_port":443})",
       "app: vless transport missing in API config"},
      {"non-text type setting falls back to the protocol", "Shadowsocks", R"({"type":7})",
       R"({"tag":"remote-node","type":"shadowsocks","server":"jp1.example.net",
           "server_port":443})",
       nullptr},
      {"type setting VMESS is not vmess", "vmess", R"({"type":"VMESS","transport":"ws"})",
       R"({"tag":"remote-node","type":"VMESS","server":"jp1.example.net","server_port":443})",
       nullptr},
      {"vless transport without a text type", "vless", R"({"transport":{"type":3}})",
       R"({"tag":"remote-node","type":"vless","server":"jp1.example.net","server_port":443,
           "transport":{"type":3}})",
       "app: vless transport preserved type=unknown"},
      {"a vless transport type cannot forge a log line", "vless",
       R"({"transport":{"type":"ws\n2026-01-01T00:00:00Z app: forged"}})",
       R"({"tag":"remote-node","type":"vless","server":"jp1.example.net","server_port":443,
           "transport":{"type":"ws\n2026-01-01T00:00:00Z app: forged"}})",
       "app: vless transport preserved type=ws\\n2026-01-01T00:00:00Z app: forged"},
      {"vless text transport counts as missing", "vless", R"({"transport":"ws"})",
       R"({"tag":"remote-node","type":"vless","server":"jp1.example.net","server_port":443})",
       "app: vless transport missing in API config"},
      {"other types drop a text transport", "trojan", R"({"transport":"ws"})",
       R"({"tag":"remote-node","type":"trojan","server":"jp1.example.net","server_port":443})",
       nullptr},
      {"reserved settings never override, tag does", "trojan",
       R"({"name":"x","server":"evil.example","server_port":1,"tag":"custom"})",
       R"({"tag":"custom","type":"trojan","server":"jp1.example.net","server_port":443})", nullptr},
      {"numbers: integral become integers, exactly", "trojan",
       R"({"a":443.0,"b":1.5,"c":1152921504606846977,"d":-7,"e":1e300})",
       R"({"tag":"remote-node","type":"trojan","server":"jp1.example.net","server_port":443,
           "a":443,"b":1.5,"c":1152921504606846977,"d":-7,"e":1e300})",
       nullptr},
  };

  // In the row with a newline in the transport type, the outbound keeps the real newline while the
  // log shows a backslash and an n. Written raw, it would split into two lines and
  // loggedMessages() would return two entries. In the number row 443.0 becomes 443, but 1e300
  // stays a floating-point number because it doesn't fit in 64 bits.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    log.deleteDiagnosticsLogFile();
    const QJsonObject outbound =
        makeOutbound(nodeFrom(row.protocol, row.config), QStringLiteral("remote-node"), log);
    EXPECT_EQ(pretty(outbound), pretty(parseObject(row.outbound)));
    EXPECT_EQ(loggedMessages(),
              row.line ? QStringList{QString::fromUtf8(row.line)} : QStringList());
  }
}

TEST_F(TunnelConfigurationTest, LargeIntegersStayExactInTheText) {
  VPNConfigResponse response;
  // The value is 2^60 + 1. A double has 53 significant bits and would round it to
  // 1152921504606846976, so the last digit shows whether the number passed through one.
  response.node = nodeFrom("trojan", R"({"c":1152921504606846977})");
  EXPECT_TRUE(generateTunnelConfig(response, log)
                  .text.contains(QStringLiteral("\"c\": 1152921504606846977")));
}

TEST_F(TunnelConfigurationTest, UnwritableNodesAreInvalidConfigs) {
  struct Row {
    const char* name;
    qint64 port;
    JSONValue setting;
    bool valid;
  };
  // Ports are valid from 1 to 65535, tested at both ends and one step beyond. JSON has no form for
  // infinity or NaN, and Qt would write null in their place, so such settings must be refused. The
  // NaN sits in a list within an object, which requires the check to descend into nested values.
  const Row rows[] = {
      {"port 1", 1, JSONValue::fromInteger(1), true},
      {"port 65535", 65535, JSONValue::fromInteger(1), true},
      {"port 0", 0, JSONValue::fromInteger(1), false},
      {"port 65536", 65536, JSONValue::fromInteger(1), false},
      {"negative port", -443, JSONValue::fromInteger(1), false},
      {"infinite setting", 443, JSONValue::fromNumber(std::numeric_limits<double>::infinity()),
       false},
      {"NaN deep inside a setting", 443,
       JSONValue::fromObject(
           {{QStringLiteral("list"), JSONValue::fromArray({JSONValue::fromNumber(std::nan(""))})}}),
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    VPNConfigResponse response;
    response.node = nodeFrom("trojan", "{}");
    // Port and setting are put in after decoding, since an infinite or NaN value could not be
    // written in the JSON that nodeFrom parses.
    response.node.port = row.port;
    response.node.config.insert(QStringLiteral("setting"), row.setting);
    if (row.valid) {
      EXPECT_NO_THROW(generateTunnelConfig(response, log));
    } else {
      try {
        generateTunnelConfig(response, log);
        // Reached only if nothing was thrown; it records the failure and lets the remaining rows
        // run.
        ADD_FAILURE() << "no failure";
      } catch (const VPNError& error) {
        EXPECT_EQ(error.kind(), VPNError::Kind::invalidConfig);
        // Bad ports and bad numbers give the same text, so the message doesn't tell which setting
        // was at fault.
        EXPECT_EQ(error.description(), QStringLiteral("VPN config is invalid."));
      }
    }
  }
}

}  // namespace
}  // namespace corvane
