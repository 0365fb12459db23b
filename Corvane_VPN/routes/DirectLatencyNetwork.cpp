/*
 * Remembers which physical interface the latest network path offered and forwards latency probes
 * over an interface the caller passes in. The first physicalInterface() call connects applyPath()
 * and starts the monitor; from then on each path signal overwrites interface_ and raises
 * receivedPath_, which the waiting coroutine polls. The two probe methods do not read interface_,
 * so a caller first awaits physicalInterface() and then hands its result back.
 */
#include "routes/DirectLatencyNetwork.h"

#include <QCoroTimer>
#include <QPointer>
#include <chrono>

#include "platform/SystemLog.h"

namespace corvane {

namespace {

using namespace std::chrono_literals;

// The first check is immediate and the 30th comes after about 29 x 20 ms = 580 ms; one more wait
// then ends the call at about 600 ms.
constexpr int kPathChecks = 30;
constexpr auto kPathCheckInterval = 20ms;

const QLatin1StringView kExcludedPrefixes[] = {
    QLatin1StringView("utun"), QLatin1StringView("ipsec"), QLatin1StringView("ppp")};

bool qualifies(const NetworkInterface& interface) {
  const bool physicalType = interface.type == InterfaceType::wifi ||
                            interface.type == InterfaceType::cellular ||
                            interface.type == InterfaceType::wired;
  if (!physicalType) return false;
  // The reported type alone does not decide: an interface of type wired named "utun3" is still
  // turned down.
  for (const QLatin1StringView prefix : kExcludedPrefixes) {
    if (interface.name.startsWith(prefix)) return false;
  }
  return true;
}

}  // namespace

DirectLatencyNetwork::DirectLatencyNetwork(PhysicalNetwork& network, LatencyProbe& probe,
                                           QObject* parent)
    : QObject(parent), network_(network), probe_(probe) {}

std::optional<NetworkInterface> DirectLatencyNetwork::choosePhysicalInterface(
    const NetworkPath& path) {
  if (!path.satisfied) return std::nullopt;
  for (const NetworkInterface& interface : path.availableInterfaces) {
    if (qualifies(interface)) return interface;
  }
  return std::nullopt;
}

void DirectLatencyNetwork::applyPath(const NetworkPath& path) {
  // A later path replaces the choice, none included.
  interface_ = choosePhysicalInterface(path);
  // Raised even when no interface qualified, so that a waiter can tell "no path yet" from "a path
  // without a usable interface". It is not lowered again, so later calls answer at their first
  // check.
  receivedPath_ = true;
}

QCoro::Task<std::optional<NetworkInterface>> DirectLatencyNetwork::physicalInterface() {
  // The flag is set before any wait, so a second call made while the first still polls does not
  // connect twice. Connecting comes before start(), so a path signalled during start() is not
  // lost.
  if (!monitoring_) {
    monitoring_ = true;
    connect(&network_, &PhysicalNetwork::pathChanged, this, &DirectLatencyNetwork::applyPath);
    network_.start();
  }
  QPointer<DirectLatencyNetwork> self(this);
  for (int check = 0; check < kPathChecks; ++check) {
    if (receivedPath_) {
      qCInfo(SystemLog::speedTest).noquote()
          << QStringLiteral("speed test physical interface: %1")
                 .arg(interface_ ? interface_->name : QStringLiteral("unavailable"));
      // A copy: the member must survive the return.
      const std::optional<NetworkInterface> chosen = interface_;
      co_return chosen;
    }
    co_await QCoro::sleepFor(kPathCheckInterval);
    // The object may be destroyed during the sleep; the next round reads members, so this test has
    // to come first.
    if (!self) co_return std::nullopt;
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<qint64>> DirectLatencyNetwork::testTCPConnectionLatency(
    QString host, qint64 port, NetworkInterface interface) {
  return probe_.tcpConnectTime(std::move(host), port, std::move(interface));
}

QCoro::Task<std::optional<qint64>> DirectLatencyNetwork::testQUICConnectionLatency(
    QString host, qint64 port, NetworkInterface interface) {
  return probe_.quicHandshakeTime(std::move(host), port, std::move(interface));
}

}  // namespace corvane
