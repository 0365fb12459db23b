#include <gtest/gtest.h>

#include "tunnel/DiagnosticsRedaction.h"

namespace corvane {
namespace {

constexpr auto kOmitted = "[sensitive diagnostic line omitted]";

struct Row {
  const char* name;
  const char* line;
  const char* expected;
  const char* secret = nullptr;  // text that must not survive, when the row hides one
};

void expectRows(const Row* begin, const Row* end) {
  for (const Row* row = begin; row != end; ++row) {
    const QString result = sanitizeDiagnosticLine(QString::fromUtf8(row->line));
    EXPECT_EQ(result.toStdString(), row->expected) << row->name;
    if (row->secret) {
      EXPECT_FALSE(result.contains(QString::fromUtf8(row->secret), Qt::CaseInsensitive))
          << row->name << ": " << result.toStdString();
    }
  }
}

TEST(DiagnosticsRedactionTest, LinesWithSensitiveMarkersAreDroppedWhole) {
  const Row rows[] = {
      {"source", "tcp Source=10.0.0.2:5000 x", kOmitted},
      {"source without blank", "tcp/source=10.0.0.2", "tcp/source=[ip-redacted]"},
      {"dest", "conn DEST=example.com:443", kOmitted},
      {"dest without blank", "conn,dest=a", "conn,dest=a"},
      {"domain", "sniffed domain=mail.example.org", kOmitted},
      {"domain without blank", "subdomain=x", "subdomain=x"},
      {"access new", "[Access New: 1 conn]", kOmitted},
      {"access new other word", "access newer", "access newer"},
      {"access update", "ACCESS UPDATE: x", kOmitted},
      {"access update without colon", "access update x", "access update x"},
      {"access closed", "access closed: y", kOmitted},
      {"access closed without colon", "access closed", "access closed"},
      {"client log", "Client Log[3] hello", kOmitted},
      {"client log without bracket", "client log 3", "client log 3"},
      {"protected server ip", "protectedServerIP=1.2.3.4", kOmitted},
      {"protected server without ip", "protectedServer=ok", "protectedServer=ok"},
      {"server ip", "tun server ip=9.9.9.9", kOmitted},
      {"server without ip", "server id=9", "server id=9"},
      {"system dns", "System DNS=8.8.8.8", kOmitted},
      {"system without dns", "system ok", "system ok"},
      {"addresses", "tun Addresses=[a]", kOmitted},
      {"addresses without blank", "tun,addresses=[a]", "tun,addresses=[a]"},
      {"included", "routes included=0.0.0.0/0", kOmitted},
      {"included without blank", "routes_included=yes", "routes_included=yes"},
      {"excluded", "routes EXCLUDED=x", kOmitted},
      {"excluded without blank", "routesexcluded=x", "routesexcluded=x"},
  };
  expectRows(std::begin(rows), std::end(rows));
}

TEST(DiagnosticsRedactionTest, SecretsAreReplacedInsideKeptLines) {
  const Row rows[] = {
      {"route and tag", "x route=Tokyo 3, tag=remote-node then more",
       "x route=[redacted], tag=[redacted] then more", "Tokyo"},
      {"route without tag", "route=Tokyo 3 only", "route=Tokyo 3 only"},
      {"node", "selected node=jp-42, tier=pro", "selected node=[redacted], tier=pro", "jp-42"},
      {"node without tier", "node=jp-42 ok", "node=jp-42 ok"},
      {"resolved host", "app: resolved selected host jp.example.net -> 203.0.113.9",
       "app: resolved selected host [redacted]", "jp.example.net"},
      {"resolved host without arrow", "app: resolved selected host pending",
       "app: resolved selected host pending"},
      {"server replaced", "selected outbound server replaced jp.example.net -> 203.0.113.9",
       "selected outbound server replaced [redacted]", "jp.example.net"},
      {"server replaced without arrow",
       "app: selected outbound server replaced with resolved address",
       "app: selected outbound server replaced with resolved address"},
      {"ipv4", "peer 203.0.113.77 answered", "peer [ip-redacted] answered", "203.0.113.77"},
      {"not an ipv4", "version 1.2.3 ok", "version 1.2.3 ok"},
      {"uuid v4", "device 3F2504E0-4F89-41D3-9A0C-0305E82C3301 ok", "device [id-redacted] ok",
       "3F2504E0"},
      {"uuid of version 7 is left", "id 0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b",
       "id 0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b"},
      {"credential key in any case", "login PassWord=hunter2 done",
       "login [credential-redacted] done", "hunter2"},
      {"credential key with colon", "token: abc", "token: abc"},
      {"web address", "fetch https://api.example.com/v1?x=1 done", "fetch [url-redacted] done",
       "api.example.com"},
      {"not a web address", "fetch ftp-like text", "fetch ftp-like text"},

      {"authorization bearer header", "Authorization: Bearer eyJhbGciOi.abc.def",
       "[credential-redacted]", "eyJhbGciOi"},
      {"bare bearer", "sent bearer sk_live_123 now", "sent [credential-redacted] now",
       "sk_live_123"},
      {"access token key", "cb access_token=at-987&x=1", "cb [credential-redacted]", "at-987"},
      {"refresh token key", "refresh_token=rt-555 ok", "[credential-redacted] ok", "rt-555"},
      {"client secret key", "client_secret=cs-42", "[credential-redacted]", "cs-42"},
      {"dotted password key", "db.password=pw-1", "db.[credential-redacted]", "pw-1"},
      {"json password", R"(body {"user":"a","password":"p@ss w\"rd"})",
       R"(body {"user":"a","password":"[credential-redacted]"})", "p@ss"},
      {"json refresh token", R"({"refresh_token": "rt-json-1"})",
       R"({"refresh_token":"[credential-redacted]"})", "rt-json-1"},
      {"json other member", R"({"user":"alice"})", R"({"user":"alice"})"},
      {"ipv6 full", "peer 2001:0db8:85a3:0000:0000:8a2e:0370:7334 up", "peer [ip-redacted] up",
       "2001:0db8"},
      {"ipv6 compressed with prefix", "tun fd7a:7178:766e::2/64", "tun [ip-redacted]/64", "fd7a"},
      {"ipv6 loopback and zone", "dns ::1 and fe80::1%eth0", "dns [ip-redacted] and [ip-redacted]",
       "fe80"},
      {"clock time is not ipv6", "at 03:29:42 done", "at 03:29:42 done"},
      {"ipv6 zone before a dot", "via fe80::1%eth0. end", "via [ip-redacted] end", "fe80"},
      {"ipv6 zone before a colon stays", "fe80::1%eth0:x", "[ip-redacted]%eth0:x", "fe80"},
      {"ipv6 run glued to a word", "ab::1g and x.fe80::1", "ab::1g and x.fe80::1"},
      {"nine groups are no address", "1:2:3:4:5:6:7:8:9", "1:2:3:4:5:6:7:8:9"},
      {"two gaps are no address", "1::2::3", "1::2::3"},
      {"a line of addresses", "a::b a::b 1:2:3:4:5:6:7:8 ::",
       "[ip-redacted] [ip-redacted] [ip-redacted] [ip-redacted]", "a::b"},
      {"vless link", "import vless://a1b2c3@jp.example.net:443?security=tls#Tokyo",
       "import [url-redacted]", "jp.example.net"},
      {"vmess link", "VMESS://eyJhZGQiOiJ4In0=", "[url-redacted]", "eyJhZGQi"},
      {"trojan link", "trojan://pw@h:443", "[url-redacted]", "pw@h"},
      {"shadowsocks link", "ss://YWVzOnB3@h:8388", "[url-redacted]", "YWVzOnB3"},
      {"hysteria2 links", "hysteria2://pw1@h hy2://pw2@h", "[url-redacted] [url-redacted]", "pw2"},
      {"tuic and wss links", "tuic://u:p@h wss://h/path?key=k9", "[url-redacted] [url-redacted]",
       "k9"},
      {"scheme name alone", "protocol vless over ws", "protocol vless over ws"},
  };
  expectRows(std::begin(rows), std::end(rows));
}

// The credential forms that tunnel engines and HTTP stacks write into the log, and look-alikes
// that carry no secret.
TEST(DiagnosticsRedactionTest, CredentialFormsOfTunnelEnginesAndHttpStacks) {
  const Row rows[] = {
      {"cookie header", "> Cookie: sid=abc123; theme=dark", "> Cookie: [credential-redacted]",
       "abc123"},
      {"set-cookie header", "< set-cookie: session=s3cr3t; Path=/; HttpOnly",
       "< set-cookie: [credential-redacted]", "s3cr3t"},
      {"json cookie", R"({"cookie":"sid=zz9"})", R"({"cookie":"[credential-redacted]"})", "zz9"},
      {"private key", "wg: private_key=4Ga9x+abc/== listen_port=51820",
       "wg: [credential-redacted] listen_port=51820", "4Ga9x"},
      {"private key as configuration line", "PrivateKey = yAnz5TF+lXXJte",
       "[credential-redacted]", "yAnz5TF"},
      {"prefixed private key", "peer wg.private_key=k-1 up", "peer [credential-redacted] up",
       "k-1"},
      {"pre-shared key", "preshared_key=ab12cd", "[credential-redacted]", "ab12cd"},
      {"psk", "peer psk=k3y-9 endpoint", "peer [credential-redacted] endpoint", "k3y-9"},
      {"json private key", R"({"type":"wireguard","private_key":"pk-777","peers":[]})",
       R"({"type":"wireguard","private_key":"[credential-redacted]","peers":[]})", "pk-777"},
      {"json pre-shared key", R"({"pre_shared_key": "psk-888"})",
       R"({"pre_shared_key":"[credential-redacted]"})", "psk-888"},
      {"json psk", R"({"psk":"p9q"})", R"({"psk":"[credential-redacted]"})", "p9q"},

      {"cookie without colon", "cookie jar holds 3 entries", "cookie jar holds 3 entries"},
      {"plural header name", "Cookies: 3 stored", "Cookies: 3 stored"},
      {"other header naming cookies", "X-Cookie-Policy: strict", "X-Cookie-Policy: strict"},
      {"public key", "public_key=Ab12 peer ok", "public_key=Ab12 peer ok"},
      {"key length", "psk_len=32 ok", "psk_len=32 ok"},
      {"keyword", "keyword=value", "keyword=value"},
      {"json public key", R"({"public_key":"pub-1"})", R"({"public_key":"pub-1"})"},
  };
  expectRows(std::begin(rows), std::end(rows));
}

TEST(DiagnosticsRedactionTest, WholeTextKeepsLineStructure) {
  EXPECT_EQ(sanitizeDiagnostics(QString()), QString());
  EXPECT_EQ(sanitizeDiagnostics(QStringLiteral("a 1.2.3.4\n\nconn dest=x\nroute=A, tag=b\n")),
            QStringLiteral("a [ip-redacted]\n\n") + QLatin1String(kOmitted) +
                QStringLiteral("\nroute=[redacted], tag=[redacted]\n"));
  // Expressions never reach across a line: a route name on one line and a tag on the next are
  // two unrelated lines.
  EXPECT_EQ(sanitizeDiagnostics(QStringLiteral("route=A\nx, tag=b")),
            QStringLiteral("route=A\nx, tag=b"));
  // Two markers on one line drop it once; the lines around it stay.
  EXPECT_EQ(sanitizeDiagnostics(QStringLiteral("keep\n source= dest=\nkeep")),
            QStringLiteral("keep\n") + QLatin1String(kOmitted) + QStringLiteral("\nkeep"));
}

}  // namespace
}  // namespace corvane
