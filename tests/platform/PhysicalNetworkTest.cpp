/*
 * Checks how the physical interfaces are found from the kernel's route tables and sysfs, and that
 * probes really leave through the chosen one. The first half writes imitation proc and sysfs files
 * into a temporary directory, has readPath parse them and compares the result as one line of text.
 * The second half builds two network namespaces joined by a veth pair, listens in the outer one
 * and starts this same test binary again in the inner one. The parent passes the port and link
 * name through the environment; without them the child's test skips itself, so a normal run
 * doesn't execute it.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <thread>

#include "platform/LinuxLatencyProbe.h"
#include "platform/LinuxPhysicalNetwork.h"
#include "routes/DirectLatencyNetwork.h"
#include "support/RunSync.h"

using namespace corvane;

namespace {

// The IPv4 table starts with this line of column names; the IPv6 table has no such line.
const char kRouteHeader[] =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// One line of /proc/net/route: destination and mask as the kernel writes them (hex).
QByteArray ipv4Route(const char* name, const char* destination, const char* mask, int metric,
                     const char* flags = "0003") {
  // Addresses are 32-bit values in network byte order printed as little-endian hex, so the bytes
  // appear reversed: the gateway 010200C0 is 192.0.2.1. In the default flags 0003, bit 0x1 means
  // the route is up and 0x2 that it uses a gateway.
  return QByteArray(name) + '\t' + destination + "\t010200C0\t" + flags + "\t0\t0\t" +
         QByteArray::number(metric) + '\t' + mask + "\t0\t0\t0\n";
}

// One line of /proc/net/ipv6_route for a default route (metric in hex as the kernel writes it).
QByteArray ipv6DefaultRoute(const char* name, const char* metricHex,
                            const char* flags = "00000003") {
  // Thirty-two zeros with prefix length 00 stand for ::/0, once as destination and once as source.
  // The metric is hex here but decimal in the IPv4 table: 00000400 is 1024.
  return QByteArray(32, '0') + " 00 " + QByteArray(32, '0') +
         " 00 fd000000000000000000000000000001 " + metricHex + " 00000002 00000000 " + flags +
         "     " + name + "\n";
}

struct Link {
  const char* name;
  // The ARP hardware type from sysfs: 1 for Ethernet, 772 for loopback, 65534 for devices without
  // a link-layer header.
  int arpType;
  bool up;
  const char* extra;  // "wireless", "tun", "wwan" or ""
};

// A /proc/net and /sys/class/net as the kernel would show them.
class NetworkTree {
 public:
  // Directories come first, because opening a file for writing doesn't create its parents. Routes
  // and links are independent, so a route may name an interface that has no sysfs entry.
  NetworkTree(const QByteArray& ipv4Routes, const QByteArray& ipv6Routes,
              const QList<Link>& links) {
    QDir root(dir_.path());
    root.mkpath(QStringLiteral("proc/net"));
    write(QStringLiteral("proc/net/route"), kRouteHeader + ipv4Routes);
    write(QStringLiteral("proc/net/ipv6_route"), ipv6Routes);
    for (const Link& link : links) {
      const QString base = QStringLiteral("sys/class/net/") + QLatin1StringView(link.name);
      root.mkpath(base);
      write(base + QStringLiteral("/type"), QByteArray::number(link.arpType) + '\n');
      // The two values differ in bit 0x1, the flag for an interface that is administratively up.
      write(base + QStringLiteral("/flags"), link.up ? "0x1003\n" : "0x1002\n");
      write(base + QStringLiteral("/operstate"), link.up ? "up\n" : "down\n");
      // Written last, because a cellular link still adds its DEVTYPE line below.
      QByteArray uevent = "INTERFACE=" + QByteArray(link.name) + "\nIFINDEX=4\n";
      const QByteArray extra(link.extra);
      // Wi-Fi is marked by the mere existence of this directory; it stays empty.
      if (extra == "wireless") root.mkpath(base + QStringLiteral("/wireless"));
      if (extra == "tun") write(base + QStringLiteral("/tun_flags"), "0x1001\n");
      if (extra == "wwan") uevent += "DEVTYPE=wwan\n";
      write(base + QStringLiteral("/uevent"), uevent);
    }
  }
  QString procNet() const { return dir_.filePath(QStringLiteral("proc/net")); }
  QString sysClassNet() const { return dir_.filePath(QStringLiteral("sys/class/net")); }

 private:
  // A function of its own because ASSERT_TRUE returns from the enclosing function, which a
  // constructor doesn't permit. A failure ends this call but not the construction of the tree.
  void write(const QString& relative, const QByteArray& content) {
    QFile file(dir_.filePath(relative));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }
  // Deletes the files on destruction, so a tree has to outlive whatever reads from its paths.
  QTemporaryDir dir_;
};

const char* const kDefault = "00000000";
constexpr Link eth0{"eth0", 1, true, ""};
constexpr Link wlan0{"wlan0", 1, true, "wireless"};
constexpr Link tun0{"tun0", 65534, true, "tun"};
// Has the hardware type of an Ethernet card; its tun_flags file is what sets it apart from eth0.
constexpr Link tap0{"tap0", 1, true, "tun"};
// The reverse of tap0: no tun_flags file, but a hardware type that isn't Ethernet.
constexpr Link wg0{"wg0", 65534, true, ""};
constexpr Link lo{"lo", 772, true, ""};
constexpr Link wwan0{"wwan0", 519, true, "wwan"};
constexpr Link eth1Down{"eth1", 1, false, ""};

// Gives, for example, "satisfied eth0:wired wlan0:wifi". With no interfaces the space after the
// first word remains, hence the expected "unsatisfied ".
QString describe(const NetworkPath& path) {
  QStringList names;
  for (const NetworkInterface& i : path.availableInterfaces) {
    // Indexed by the numeric value of InterfaceType, so the order must match the enum, and a new
    // enumerator needs an entry here to keep the index in range.
    static const char* const kTypes[] = {"wired", "wifi", "cellular", "other", "loopback"};
    names.append(i.name + QLatin1Char(':') + QLatin1StringView(kTypes[static_cast<int>(i.type)]));
  }
  return (path.satisfied ? QStringLiteral("satisfied ") : QStringLiteral("unsatisfied ")) +
         names.join(QLatin1Char(' '));
}

}  // namespace

TEST(LinuxPhysicalNetwork, PathListsUpInterfacesWithADefaultRouteBestFirst) {
  struct Case {
    const char* name;
    QByteArray ipv4;
    QByteArray ipv6;
    QList<Link> links;
    QString expected;
  };
  const QByteArray lan = ipv4Route("eth0", "000200C0", "00FFFFFF", 0);
  // The order of the table lines is often the opposite of the expected order, so the metric has to
  // decide: in the first case wlan0 comes first with 600 but is listed after eth0 with 100. The
  // tunnels have metric 0 and would win if they weren't filtered out. The reject route has neither
  // the up bit nor a physical interface.
  const Case cases[] = {
      {"wired, then Wi-Fi by metric",
       ipv4Route("wlan0", kDefault, kDefault, 600) + ipv4Route("eth0", kDefault, kDefault, 100),
       {},
       {eth0, wlan0},
       QStringLiteral("satisfied eth0:wired wlan0:wifi")},
      {"Wi-Fi with the better metric first",
       ipv4Route("eth0", kDefault, kDefault, 100) + ipv4Route("wlan0", kDefault, kDefault, 50),
       {},
       {eth0, wlan0},
       QStringLiteral("satisfied wlan0:wifi eth0:wired")},
      {"tunnels of other programs left out",
       ipv4Route("tun0", kDefault, kDefault, 0) + ipv4Route("wg0", kDefault, kDefault, 0) +
           ipv4Route("tap0", kDefault, kDefault, 0) + ipv4Route("eth0", kDefault, kDefault, 100),
       {},
       {tun0, wg0, tap0, eth0},
       QStringLiteral("satisfied eth0:wired")},
      {"only a tunnel carries the default route",
       ipv4Route("tun0", kDefault, kDefault, 0) + lan,
       {},
       {tun0, eth0},
       QStringLiteral("unsatisfied ")},
      {"no default route", lan, {}, {eth0}, QStringLiteral("unsatisfied ")},
      {"default route over a down interface",
       ipv4Route("eth1", kDefault, kDefault, 0),
       {},
       {eth1Down},
       QStringLiteral("unsatisfied ")},
      {"route not up",
       ipv4Route("eth0", kDefault, kDefault, 0, "0002"),
       {},
       {eth0},
       QStringLiteral("unsatisfied ")},
      {"IPv6 only",
       {},
       ipv6DefaultRoute("eth0", "00000400"),
       {eth0},
       QStringLiteral("satisfied eth0:wired")},
      {"IPv6 reject route on loopback ignored",
       {},
       ipv6DefaultRoute("lo", "ffffffff", "00200200"),
       {lo},
       QStringLiteral("unsatisfied ")},
      {"one interface with IPv4 and IPv6 listed once",
       ipv4Route("eth0", kDefault, kDefault, 100),
       ipv6DefaultRoute("eth0", "00000400"),
       {eth0},
       QStringLiteral("satisfied eth0:wired")},
      {"cellular modem",
       ipv4Route("wwan0", kDefault, kDefault, 700),
       {},
       {wwan0},
       QStringLiteral("satisfied wwan0:cellular")},
      {"interface without a sysfs entry",
       ipv4Route("ghost0", kDefault, kDefault, 0),
       {},
       {},
       QStringLiteral("unsatisfied ")},
      {"name that would leave the directory",
       ipv4Route("../../x", kDefault, kDefault, 0),
       {},
       {eth0},
       QStringLiteral("unsatisfied ")},
  };
  for (const Case& c : cases) {
    const NetworkTree tree(c.ipv4, c.ipv6, c.links);
    EXPECT_EQ(describe(LinuxPhysicalNetwork::readPath(tree.procNet(), tree.sysClassNet())),
              c.expected)
        << c.name;
  }
}

TEST(LinuxPhysicalNetwork, FirstPathArrivesFromTheEventLoopAfterStart) {
  const NetworkTree tree(ipv4Route("eth0", kDefault, kDefault, 0), {}, {eth0});
  LinuxPhysicalNetwork network(tree.procNet(), tree.sysClassNet());
  // Connected before start, so that an early signal would be counted too.
  QSignalSpy paths(&network, &PhysicalNetwork::pathChanged);
  network.start();
  network.start();
  // No event loop has run since start, so a signal here would have been emitted from inside one of
  // the two calls. The wait below runs the loop.
  EXPECT_EQ(paths.count(), 0);
  ASSERT_TRUE(paths.wait(5000));
  EXPECT_EQ(describe(paths.at(0).at(0).value<NetworkPath>()),
            QStringLiteral("satisfied eth0:wired"));
}

// In a network namespace whose only way out is a veth pair, the pair's end is the physical
// interface and a probe bound to it reaches the other end.

namespace {

// Carries the listener's port and, by being set at all, tells the child's test to run.
const char kChildEnvironment[] = "CORVANE_NETNS_PROBE_PORT";

// False if ip is missing, takes longer than 10 seconds, crashes or returns an error. The exit
// status is checked before the code, which means nothing after a crash.
bool run(const QStringList& arguments) {
  QProcess ip;
  ip.start(QStringLiteral("ip"), arguments);
  return ip.waitForFinished(10000) && ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
}

}  // namespace

TEST(PhysicalNetworkNamespace, VethEndIsThePhysicalInterfaceAndProbesReachThroughIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for network namespaces";
  // The process id keeps the names of parallel runs apart.
  const QString id = QString::number(getpid());
  const QString inside = QStringLiteral("corvane-in-") + id;
  const QString outside = QStringLiteral("corvane-out-") + id;
  // Linux limits interface names to 15 characters, hence the short prefix: three letters and a
  // process id of up to seven digits make ten. Namespace names have no such limit.
  const QString insideLink = QStringLiteral("cvi") + id;
  const QString outsideLink = QStringLiteral("cvo") + id;
  // Declared before the setup, so its destructor also runs when a later step skips or fails the
  // test. Deleting a namespace that was never created just makes run return false, which is
  // ignored.
  struct Cleanup {
    QString a, b;
    ~Cleanup() {
      run({QStringLiteral("netns"), QStringLiteral("del"), a});
      run({QStringLiteral("netns"), QStringLiteral("del"), b});
    }
  } cleanup{inside, outside};
  const QList<QStringList> setup = {
      {QStringLiteral("netns"), QStringLiteral("add"), inside},
      {QStringLiteral("netns"), QStringLiteral("add"), outside},
      {QStringLiteral("link"), QStringLiteral("add"), insideLink, QStringLiteral("type"),
       QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"), outsideLink},
      {QStringLiteral("link"), QStringLiteral("set"), insideLink, QStringLiteral("netns"), inside},
      {QStringLiteral("link"), QStringLiteral("set"), outsideLink, QStringLiteral("netns"),
       outside},
      {QStringLiteral("-n"), outside, QStringLiteral("addr"), QStringLiteral("add"),
       QStringLiteral("10.77.0.1/24"), QStringLiteral("dev"), outsideLink},
      {QStringLiteral("-n"), outside, QStringLiteral("link"), QStringLiteral("set"), outsideLink,
       QStringLiteral("up")},
      {QStringLiteral("-n"), inside, QStringLiteral("addr"), QStringLiteral("add"),
       QStringLiteral("10.77.0.2/24"), QStringLiteral("dev"), insideLink},
      {QStringLiteral("-n"), inside, QStringLiteral("link"), QStringLiteral("set"), insideLink,
       QStringLiteral("up")},
      {QStringLiteral("-n"), inside, QStringLiteral("link"), QStringLiteral("set"),
       QStringLiteral("lo"), QStringLiteral("up")},
      {QStringLiteral("-n"), inside, QStringLiteral("route"), QStringLiteral("add"),
       QStringLiteral("default"), QStringLiteral("via"), QStringLiteral("10.77.0.1")},
  };
  for (const QStringList& arguments : setup) {
    // Without the ip tool or veth support the environment is unsuitable, so the test is skipped
    // rather than failed.
    if (!run(arguments)) GTEST_SKIP() << "ip " << arguments.join(' ').toStdString() << " failed";
  }

  // A listener created inside the outer namespace stays there.
  int listener = -1;
  quint16 port = 0;
  // setns moves just the calling thread, so a short-lived one enters the namespace and the test's
  // own thread stays where it was. Joining at once makes listener and port readable below without
  // a lock.
  std::thread([&] {
    const int ns = ::open(("/var/run/netns/" + outside.toStdString()).c_str(), O_RDONLY);
    // Leaves listener at -1 and port at 0, which the check after the join turns into a skip.
    if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0) return;
    ::close(ns);
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr("10.77.0.1");
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 16);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }).join();
  if (listener < 0 || port == 0) GTEST_SKIP() << "cannot enter the namespace";

  QProcess child;
  // The new environment replaces the inherited one, so it starts as a copy to keep variables such
  // as PATH.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QLatin1StringView(kChildEnvironment), QString::number(port));
  environment.insert(QStringLiteral("CORVANE_NETNS_LINK"), insideLink);
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  // Besides switching the namespace, ip netns exec mounts a matching /sys, so that /sys/class/net
  // shows the inner interfaces to the child.
  child.start(QStringLiteral("ip"),
              {QStringLiteral("netns"), QStringLiteral("exec"), inside,
               QCoreApplication::applicationFilePath(),
               QStringLiteral("--gtest_filter=PhysicalNetworkNamespace.InsideTheNamespace")});
  // The listener stays open until the child has ended; the kernel answers its connects from the
  // backlog.
  ASSERT_TRUE(child.waitForFinished(60000));
  const QByteArray output = child.readAll();
  ::close(listener);
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  // The exit code is 0 for a skipped test as well, so the output has to prove that one test really
  // passed.
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

// Runs only as the child of the test above, inside the inner namespace.
TEST(PhysicalNetworkNamespace, InsideTheNamespace) {
  const QByteArray port = qgetenv(kChildEnvironment);
  if (port.isEmpty()) GTEST_SKIP() << "runs only inside the namespace test";
  const QString link = QString::fromLocal8Bit(qgetenv("CORVANE_NETNS_LINK"));

  LinuxPhysicalNetwork network;
  LinuxLatencyProbe probe;
  DirectLatencyNetwork direct(network, probe);
  // Filled by the polling below, whose own result is dropped because the assertion after it covers
  // a time-out.
  std::optional<NetworkInterface> chosen;
  // The carrier of a fresh veth pair may take a moment to come up.
  test::waitUntil([&] {
    chosen = DirectLatencyNetwork::choosePhysicalInterface(LinuxPhysicalNetwork::readPath(
        QStringLiteral("/proc/net"), QStringLiteral("/sys/class/net")));
    return chosen.has_value();
  });
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->name, link);
  // A veth end has the Ethernet hardware type and no wireless or tunnel marker, so it counts as
  // wired.
  EXPECT_EQ(chosen->type, InterfaceType::wired);

  // The same choice again, now through the network object instead of a direct read; the two have
  // to agree.
  const auto watched = test::runSync(direct.physicalInterface());
  ASSERT_TRUE(watched.has_value());
  EXPECT_EQ(*watched, *chosen);

  EXPECT_TRUE(test::runSync(direct.testTCPConnectionLatency(QStringLiteral("10.77.0.1"),
                                                            port.toLongLong(), *watched))
                  .has_value());
  // Bound to the veth end, the probe cannot take the loopback route to a local listener that a
  // probe over loopback reaches.
  const int local = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(local, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(local, 16);
  socklen_t length = sizeof address;
  ::getsockname(local, reinterpret_cast<sockaddr*>(&address), &length);
  const quint16 localPort = ntohs(address.sin_port);
  EXPECT_FALSE(test::runSync(direct.testTCPConnectionLatency(QStringLiteral("127.0.0.1"), localPort,
                                                             *watched))
                   .has_value());
  // The control for the check above: listener, address and port are the same and the interface
  // alone differs, so the failure there came from the binding and not from a dead listener.
  EXPECT_TRUE(test::runSync(
                  direct.testTCPConnectionLatency(QStringLiteral("127.0.0.1"), localPort,
                                                  {QStringLiteral("lo"), InterfaceType::loopback}))
                  .has_value());
  ::close(local);
}
