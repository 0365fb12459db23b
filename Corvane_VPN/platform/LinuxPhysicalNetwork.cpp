/*
 * Works out which interfaces carry a default route, best first, and emits that list when it
 * differs from the one last delivered. start() opens a netlink socket whose messages serve as a
 * wake-up: drainNetlink() throws their content away and arms a timer, and refresh() then reads the
 * files again through readPath(). When the socket cannot be opened or bound, a repeating timer
 * calls refresh() instead. readPath() and readType() are static and keep no state; what was
 * delivered last is held in delivered_ and last_.
 */
#include "platform/LinuxPhysicalNetwork.h"

// <net/if.h> before the kernel headers, which then leave out their own copies.
#include <net/if.h>
// clang-format off
#include <linux/if_arp.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
// clang-format on
#include <net/route.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <algorithm>
#include <chrono>
#include <optional>

namespace corvane {

namespace {

using namespace std::chrono_literals;

// Bursts of netlink messages (an interface coming up adds several routes) give one re-read.
constexpr auto kCoalesceDelay = 50ms;
// Without rtnetlink (some sandboxes) the tables are re-read this often.
constexpr auto kPollInterval = 2s;
// Longer content is cut off here without an error.
constexpr qsizetype kMaxSysfsFileBytes = 4096;

struct DefaultRoute {
  QString interfaceName;
  quint32 metric = 0;
};

// A missing file and an empty one both give an empty array, which the callers treat as "not
// known". The trim matters because sysfs values end in a newline, and isUp() compares whole words.
QByteArray readSmallFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.read(kMaxSysfsFileBytes).trimmed();
}

// Empty text fails to parse too, so a file that could not be read ends up as nullopt and not as
// zero.
std::optional<quint32> parseHex(const QByteArray& text) {
  bool ok = false;
  const quint32 value = text.toUInt(&ok, 16);
  if (!ok) return std::nullopt;
  return value;
}

// /proc/net/route: "Iface Destination Gateway Flags RefCnt Use Metric Mask ..." in hex.
void collectIpv4(const QString& procNetDir, QList<DefaultRoute>& routes) {
  QFile file(procNetDir + QStringLiteral("/route"));
  if (!file.open(QIODevice::ReadOnly)) return;
  file.readLine();  // header
  while (!file.atEnd()) {
    const QList<QByteArray> fields = file.readLine().simplified().split(' ');
    // The mask at index 7 is the last field read below.
    if (fields.size() < 8) continue;
    const auto destination = parseHex(fields[1]);
    const auto flags = parseHex(fields[3]);
    const auto metric = parseHex(fields[6]);
    const auto mask = parseHex(fields[7]);
    if (!destination || !flags || !metric || !mask) continue;
    if (*destination != 0 || *mask != 0) continue;
    // A reject route refuses traffic instead of carrying it. Flags 0003 (up, gateway) pass, while
    // 0201 (up, reject) does not.
    if ((*flags & RTF_UP) == 0 || (*flags & RTF_REJECT) != 0) continue;
    routes.append({QString::fromLatin1(fields[0]), *metric});
  }
}

// /proc/net/ipv6_route: "dest plen src splen nexthop metric refcnt use flags iface" in hex.
void collectIpv6(const QString& procNetDir, QList<DefaultRoute>& routes) {
  QFile file(procNetDir + QStringLiteral("/ipv6_route"));
  if (!file.open(QIODevice::ReadOnly)) return;
  while (!file.atEnd()) {
    const QList<QByteArray> fields = file.readLine().simplified().split(' ');
    if (fields.size() < 10) continue;
    const auto prefixLength = parseHex(fields[1]);
    const auto metric = parseHex(fields[5]);
    const auto flags = parseHex(fields[8]);
    if (!prefixLength || !metric || !flags) continue;
    // The address is compared as 32 hex digits because it does not fit the 32 bits of parseHex().
    // The prefix length is needed as well, since ::/1 has the same digits.
    if (fields[0] != QByteArray(32, '0') || *prefixLength != 0) continue;
    if ((*flags & RTF_UP) == 0 || (*flags & RTF_REJECT) != 0) continue;
    routes.append({QString::fromLatin1(fields[9]), *metric});
  }
}

// Needs both the administrative flag and a working link, as an enabled port without a cable still
// has IFF_UP. The flags file reads like "0x1003": mid(2) drops the "0x", and 1003 has the lowest
// bit, IFF_UP, set. Drivers that do not report a link state show "unknown", so that counts as up.
bool isUp(const QString& sysClassNetDir, const QString& name) {
  const QString base = sysClassNetDir + QLatin1Char('/') + name;
  const auto flags = parseHex(readSmallFile(base + QStringLiteral("/flags")).mid(2));
  if (!flags || (*flags & IFF_UP) == 0) return false;
  const QByteArray operstate = readSmallFile(base + QStringLiteral("/operstate"));
  return operstate == "up" || operstate == "unknown";
}

// The file holds KEY=value lines, and 8 is the length of "DEVTYPE=", so "DEVTYPE=wlan" gives
// "wlan". Without such a line the result is empty and matches no test in readType().
QByteArray ueventDevType(const QString& base) {
  const QList<QByteArray> lines = readSmallFile(base + QStringLiteral("/uevent")).split('\n');
  for (const QByteArray& line : lines) {
    if (line.startsWith("DEVTYPE=")) return line.mid(8);
  }
  return {};
}

}  // namespace

LinuxPhysicalNetwork::LinuxPhysicalNetwork(QString procNetDir, QString sysClassNetDir,
                                           QObject* parent)
    : PhysicalNetwork(parent),
      procNetDir_(std::move(procNetDir)),
      sysClassNetDir_(std::move(sysClassNetDir)) {
  // Starting a running timer begins its delay again, so the wait counts from the last wake-up:
  // wake-ups at 0, 30 and 60 ms give one refresh at about 110 ms.
  coalesce_.setSingleShot(true);
  coalesce_.setInterval(kCoalesceDelay);
  connect(&coalesce_, &QTimer::timeout, this, &LinuxPhysicalNetwork::refresh);
  poll_.setInterval(kPollInterval);
  connect(&poll_, &QTimer::timeout, this, &LinuxPhysicalNetwork::refresh);
}

LinuxPhysicalNetwork::~LinuxPhysicalNetwork() {
  // The notifier goes before the descriptor it watches is closed, as the number could otherwise be
  // reused while still being watched.
  notifier_.reset();
  if (netlinkFd_ >= 0) ::close(netlinkFd_);
}

void LinuxPhysicalNetwork::start() {
  if (started_) return;
  started_ = true;
  // drainNetlink() relies on SOCK_NONBLOCK: its loop ends when recv() fails on an empty queue, and
  // a blocking socket would hang the thread there.
  netlinkFd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
  if (netlinkFd_ >= 0 &&
      ::bind(netlinkFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    notifier_ = std::make_unique<QSocketNotifier>(netlinkFd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this,
            &LinuxPhysicalNetwork::drainNetlink);
  } else {
    // The descriptor is reset to -1 so that the destructor does not close it a second time.
    if (netlinkFd_ >= 0) ::close(netlinkFd_);
    netlinkFd_ = -1;
    poll_.start();
  }
  // Netlink reports changes, not the present state, so one read is needed at the start. It comes
  // after the subscription, so a change in between still causes another read.
  QMetaObject::invokeMethod(this, &LinuxPhysicalNetwork::refresh, Qt::QueuedConnection);
}

void LinuxPhysicalNetwork::drainNetlink() {
  char buffer[8192];
  while (::recv(netlinkFd_, buffer, sizeof buffer, 0) > 0) {
  }
  // Also after an overrun (ENOBUFS): the tables are re-read as a whole either way.
  coalesce_.start();
}

void LinuxPhysicalNetwork::refresh() {
  NetworkPath path = readPath(procNetDir_, sysClassNetDir_);
  // Without delivered_, a first path with no interfaces would equal the default last_ and not be
  // reported.
  if (delivered_ && path == last_) return;
  delivered_ = true;
  last_ = path;
  emit pathChanged(path);
}

InterfaceType LinuxPhysicalNetwork::readType(const QString& sysClassNetDir, const QString& name) {
  const QString base = sysClassNetDir + QLatin1Char('/') + name;
  bool ok = false;
  const int arpType = readSmallFile(base + QStringLiteral("/type")).toInt(&ok);
  // An entry that cannot be read becomes `other`, which readPath() leaves out.
  if (!ok) return InterfaceType::other;
  if (arpType == ARPHRD_LOOPBACK) return InterfaceType::loopback;
  // TUN/TAP devices are other programs' tunnels, even in TAP (Ethernet) mode.
  if (QFileInfo::exists(base + QStringLiteral("/tun_flags"))) return InterfaceType::other;
  const QByteArray devType = ueventDevType(base);
  // Wi-Fi and some cellular devices also report ARPHRD_ETHER, so both are tested before the wired
  // case.
  if (QFileInfo::exists(base + QStringLiteral("/wireless")) ||
      QFileInfo::exists(base + QStringLiteral("/phy80211")) || devType == "wlan") {
    return InterfaceType::wifi;
  }
  if (devType == "wwan" || arpType == ARPHRD_RAWIP) return InterfaceType::cellular;
  if (arpType == ARPHRD_ETHER) return InterfaceType::wired;
  return InterfaceType::other;
}

NetworkPath LinuxPhysicalNetwork::readPath(const QString& procNetDir,
                                           const QString& sysClassNetDir) {
  QList<DefaultRoute> routes;
  collectIpv4(procNetDir, routes);
  collectIpv6(procNetDir, routes);
  // A lower metric is the better route. The stable sort keeps equal metrics in the order
  // collected, IPv4 before IPv6.
  std::stable_sort(routes.begin(), routes.end(),
                   [](const auto& a, const auto& b) { return a.metric < b.metric; });

  NetworkPath path;
  for (const DefaultRoute& route : routes) {
    const QString& name = route.interfaceName;
    // Names come from the kernel's table; refuse anything that is not a plain device name
    // before it becomes part of a path.
    if (name.isEmpty() || name.size() >= IFNAMSIZ || name.contains(QLatin1Char('/')) ||
        name.startsWith(QLatin1Char('.'))) {
      continue;
    }
    // An interface can have several default routes; it is listed once, at its best one. Routes
    // eth0 100, wlan0 600, wlan0 1024 give eth0, wlan0.
    const bool listed =
        std::any_of(path.availableInterfaces.cbegin(), path.availableInterfaces.cend(),
                    [&](const NetworkInterface& i) { return i.name == name; });
    if (listed || !isUp(sysClassNetDir, name)) continue;
    const InterfaceType type = readType(sysClassNetDir, name);
    if (type == InterfaceType::other || type == InterfaceType::loopback) continue;
    path.availableInterfaces.append({name, type});
  }
  path.satisfied = !path.availableInterfaces.isEmpty();
  return path;
}

}  // namespace corvane
