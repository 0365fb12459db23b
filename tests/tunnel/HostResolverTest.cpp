/*
 * Checks HostResolver in layers: its static helpers on fixed input, a resolver on the system's own
 * lookup, and a resolver whose lookup is a table held by the fixture. Tests drive the coroutines
 * to their end with runSync and only then read what the table recorded, because the lookup may run
 * on another thread. The rewrite tests take a generated tunnel document, resolve a host for one
 * outbound tag, and compare the returned text, the protected address and the diagnostics lines.
 * Generation and resolution share one log, so it is emptied between them.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include "support/Clock.h"
#include "support/RunSync.h"
#include "support/StrictJsonError.h"
#include "tunnel/DiagnosticsLog.h"
#include "tunnel/HostResolver.h"
#include "tunnel/TunnelConfiguration.h"
#include "tunnel/VPNError.h"

namespace corvane {
namespace {

using test::runSync;

// A resolver that answers from a table and records where and for what it was asked.
struct TableLookup {
  QMap<QByteArray, HostResolver::LookupResult> answers;
  QList<QByteArray> asked;
  // Thread of the latest lookup; it stays null until a lookup has run.
  QThread* thread = nullptr;
  QMutex mutex;

  // The closure keeps a plain pointer to this table, so the table must outlive the resolver that
  // holds it. A host without an entry yields no address and an error text, which is how a failed
  // lookup is played.
  HostResolver::Lookup function() {
    return [this](const QByteArray& host) {
      QMutexLocker locker(&mutex);
      asked << host;
      thread = QThread::currentThread();
      return answers.value(host, {std::nullopt, QStringLiteral("Name or service not known")});
    };
  }
};

class HostResolverTest : public ::testing::Test {
 protected:
  // Drops the first space-separated field of a log line and keeps the rest, inner spaces included,
  // so "T app: a b" becomes "app: a b". An empty log gives an empty list.
  QStringList loggedMessages() const {
    QStringList messages;
    for (const QString& line : log.readDiagnosticsLog().split(u'\n', Qt::SkipEmptyParts)) {
      messages << line.section(u' ', 1);
    }
    return messages;
  }

  QString generatedDocument(const char* host) {
    VPNConfigResponse response;
    response.node.protocolName = QStringLiteral("trojan");
    response.node.host = QString::fromLatin1(host);
    response.node.port = 8443;
    response.node.config.insert(QStringLiteral("password"), JSONValue::fromString("pw"));
    const QString text = TunnelConfiguration::generateTunnelConfig(response, log).text;
    // Generation may write to the same log, so the file is removed here and callers see only what
    // the resolver adds.
    log.deleteDiagnosticsLogFile();
    return text;
  }

  // Declaration order matters: the log is built from root and clock, and the resolver from log and
  // table. Destruction runs backwards, so the resolver goes before the table its lookup points to.
  QTemporaryDir root;
  ManualClock clock;
  DiagnosticsLog log{AppGroupContainer(root.path()), clock};
  TableLookup table;
  HostResolver resolver{log, table.function()};
};

TEST(HostResolverLiteralTest, OnlyDottedQuadsAreIPv4Literals) {
  const struct {
    const char* host;
    bool literal;
  } rows[] = {
      {"203.0.113.7", true},
      {"0.0.0.0", true},
      {"1.2.3", false},
      {"256.1.1.1", false},
      {"::1", false},
      {"2001:db8::7", false},
      {"", false},
      {"jp1.example.net", false},
      {" 203.0.113.7", false},
      {"203.0.113.7x", false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(HostResolver::isIPv4Literal(QString::fromLatin1(row.host)), row.literal) << row.host;
  }
}

TEST(HostResolverLookupTest, FirstUsableIPv4EntryWins) {
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  sockaddr_in first{};
  first.sin_family = AF_INET;
  ::inet_pton(AF_INET, "192.0.2.10", &first.sin_addr);
  // The copy carries the address family over, so only the address itself has to be overwritten.
  sockaddr_in second = first;
  ::inet_pton(AF_INET, "192.0.2.11", &second.sin_addr);

  addrinfo entries[4] = {};
  entries[0].ai_family = AF_INET6;
  entries[0].ai_addr = reinterpret_cast<sockaddr*>(&v6);
  entries[1].ai_family = AF_INET;  // no address
  entries[2].ai_family = AF_INET;
  entries[2].ai_addr = reinterpret_cast<sockaddr*>(&first);
  entries[3].ai_family = AF_INET;
  entries[3].ai_addr = reinterpret_cast<sockaddr*>(&second);
  // Links 0 to 1, 1 to 2 and 2 to 3; the last entry keeps the null ai_next from the zero
  // initialisation, which ends the list.
  for (int i = 0; i < 3; ++i) entries[i].ai_next = &entries[i + 1];

  // The walk has to pass the IPv6 entry and the IPv4 entry with a null ai_addr before it reaches
  // 192.0.2.10.
  EXPECT_EQ(HostResolver::firstIPv4Address(entries), QStringLiteral("192.0.2.10"));
  // Starting at the last entry shows that it is usable too, so the result above was decided by
  // order.
  EXPECT_EQ(HostResolver::firstIPv4Address(&entries[3]), QStringLiteral("192.0.2.11"));
  entries[0].ai_next = nullptr;  // an IPv6 entry alone
  EXPECT_EQ(HostResolver::firstIPv4Address(&entries[0]), std::nullopt);
  EXPECT_EQ(HostResolver::firstIPv4Address(nullptr), std::nullopt);
}

TEST_F(HostResolverTest, SystemResolverAnswersLiteralsNamesAndFailures) {
  // Without a lookup argument the resolver falls back to the system's.
  HostResolver system(log);
  // The .invalid domain is reserved and never resolves. "::1" is a valid address but not an IPv4
  // one, so it must fail as well.
  const struct { const char* host; } failures[] = {{"no-such-node.invalid"}, {"::1"}};
  for (const auto& row : failures) {
    try {
      runSync(system.resolveIPv4Address(QString::fromLatin1(row.host)));
      ADD_FAILURE() << row.host << " resolved";
    } catch (const VPNError& error) {
      EXPECT_EQ(error.kind(), VPNError::Kind::dnsResolutionFailed) << row.host;
      EXPECT_TRUE(error.description().startsWith(QStringLiteral("DNS resolution failed: ")));
      // Some reason must follow the prefix; its wording depends on the system and is left open.
      EXPECT_GT(error.description().size(), QStringLiteral("DNS resolution failed: ").size());
    }
  }

  // A literal and a name from /etc/hosts. Some sandboxes have no IPv4 address but loopback, and
  // then AI_ADDRCONFIG refuses every IPv4 lookup: that is the resolver's answer, not ours.
  try {
    EXPECT_EQ(runSync(system.resolveIPv4Address(QStringLiteral("127.0.0.1"))),
              QStringLiteral("127.0.0.1"));
    EXPECT_EQ(runSync(system.resolveIPv4Address(QStringLiteral("localhost"))),
              QStringLiteral("127.0.0.1"));
  } catch (const VPNError& error) {
    // Only a thrown VPNError skips the test; a wrong address is still reported by the expectations
    // above.
    GTEST_SKIP() << "resolver refuses localhost here: " << error.description().toStdString();
  }
}

TEST_F(HostResolverTest, LookupRunsOffTheGuiThread) {
  table.answers.insert("jp1.example.net", {QStringLiteral("198.51.100.20"), {}});
  EXPECT_EQ(runSync(resolver.resolveIPv4Address(QStringLiteral("jp1.example.net"))),
            QStringLiteral("198.51.100.20"));
  // A null thread would also differ from the GUI thread and pass the next check, so it is ruled
  // out first.
  ASSERT_NE(table.thread, nullptr);
  EXPECT_NE(table.thread, QCoreApplication::instance()->thread());
}

TEST_F(HostResolverTest, SelectedHostRewrite) {
  table.answers.insert("jp1.example.net", {QStringLiteral("198.51.100.20"), {}});
  // Classic parsing lets the last of three groups fill two bytes, hence 1.2.0.3. The table gives
  // this answer, and the row below checks that the host went through the lookup.
  table.answers.insert("1.2.3", {QStringLiteral("1.2.0.3"), {}});
  table.answers.insert("v6only.example.net", {std::nullopt, QStringLiteral("No IPv4 address")});

  const QString withName = generatedDocument("jp1.example.net");
  const QString withLiteral = generatedDocument("203.0.113.7");
  // This renames the tag wherever it is quoted, in references to the outbound as well as in the
  // outbound itself.
  QString withoutNode = withName;
  withoutNode.replace(QStringLiteral("\"remote-node\""), QStringLiteral("\"elsewhere\""));

  struct Row {
    const char* name;
    QString config;
    const char* host;
    const char* lookedUp;  // nullptr: no lookup
    const char* protectedAddress;
    const char* server;  // the node outbound's server afterwards; nullptr: text unchanged
    QStringList lines;
  };
  const Row rows[] = {
      {"an IPv4 host needs no lookup",
       withLiteral,
       "203.0.113.7",
       nullptr,
       "203.0.113.7",
       nullptr,
       {QStringLiteral("app: selected route already uses IP host")}},
      {"a name is resolved and put in place",
       withName,
       "jp1.example.net",
       "jp1.example.net",
       "198.51.100.20",
       "198.51.100.20",
       {QStringLiteral("app: selected host resolution completed"),
        QStringLiteral("app: selected outbound server replaced with resolved address")}},
      {"three groups are a name",
       withName,
       "1.2.3",
       "1.2.3",
       "1.2.0.3",
       "1.2.0.3",
       {QStringLiteral("app: selected host resolution completed"),
        QStringLiteral("app: selected outbound server replaced with resolved address")}},
      {"no outbound with the tag keeps the text",
       withoutNode,
       "jp1.example.net",
       "jp1.example.net",
       "198.51.100.20",
       nullptr,
       {QStringLiteral("app: selected host resolution completed"),
        QStringLiteral("app: selected outbound tag not found")}},
  };

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Log and table live across the rows, so both are reset or the exact comparisons below would
    // see earlier entries.
    log.deleteDiagnosticsLogFile();
    table.asked.clear();
    const auto resolved = runSync(resolver.resolveSelectedHost(
        row.config, QStringLiteral("remote-node"), QString::fromLatin1(row.host)));

    EXPECT_EQ(table.asked,
              row.lookedUp ? QList<QByteArray>{QByteArray(row.lookedUp)} : QList<QByteArray>());
    // The address is reported even when no outbound carries the tag and the text stays as it was.
    EXPECT_EQ(resolved.protectedAddress, QString::fromLatin1(row.protectedAddress));
    EXPECT_EQ(loggedMessages(), row.lines);
    if (!row.server) {
      EXPECT_EQ(resolved.config, row.config);
      continue;
    }
    // Only the node outbound's server changed; the text is written with sorted keys again.
    QJsonObject expected = QJsonDocument::fromJson(row.config.toUtf8()).object();
    QJsonArray outbounds = expected.value(QStringLiteral("outbounds")).toArray();
    // The generator puts the node outbound first. Qt's JSON values are copies, so the changed node
    // must be put back into the array and the array into the document.
    QJsonObject node = outbounds[0].toObject();
    node.insert(QStringLiteral("server"), QString::fromLatin1(row.server));
    outbounds[0] = node;
    expected.insert(QStringLiteral("outbounds"), outbounds);
    EXPECT_EQ(resolved.config.toStdString(),
              QJsonDocument(expected).toJson(QJsonDocument::Indented).toStdString());
    EXPECT_TRUE(resolved.config.contains(QStringLiteral("\"server_port\": 8443")));
  }
}

TEST_F(HostResolverTest, FailuresEndTheRewrite) {
  table.answers.insert("jp1.example.net", {QStringLiteral("198.51.100.20"), {}});
  const QString tag = QStringLiteral("remote-node");
  const QString host = QStringLiteral("jp1.example.net");

  try {
    runSync(
        resolver.resolveSelectedHost(generatedDocument("x"), tag, QStringLiteral("gone.invalid")));
    ADD_FAILURE() << "resolved";
  } catch (const VPNError& error) {
    EXPECT_EQ(error.description(),
              QStringLiteral("DNS resolution failed: Name or service not known"));
  }
  // The failed lookup left no line; generatedDocument had already removed its own.
  EXPECT_EQ(loggedMessages(), QStringList());

  // These are well-formed JSON of the wrong shape. In the third row the wanted outbound comes
  // before the bad element, so the check must cover the list beyond the match.
  const struct {
    const char* name;
    const char* config;
  } invalid[] = {
      {"top level is a list", "[]"},
      {"outbounds is not a list", R"({"outbounds": {"tag": "remote-node"}})"},
      {"an outbound is not an object", R"({"outbounds": [{"tag": "remote-node"}, "direct"]})"},
      {"no outbounds", R"({"route": {}})"},
  };
  for (const auto& row : invalid) {
    try {
      runSync(resolver.resolveSelectedHost(QString::fromLatin1(row.config), tag, host));
      ADD_FAILURE() << row.name << ": accepted";
    } catch (const VPNError& error) {
      EXPECT_EQ(error.kind(), VPNError::Kind::invalidConfig) << row.name;
    }
  }
  // Text that isn't JSON at all surfaces as the parser's own error, not as invalidConfig.
  EXPECT_THROW(runSync(resolver.resolveSelectedHost(QStringLiteral("{"), tag, host)),
               StrictJsonError);
}

}  // namespace
}  // namespace corvane
