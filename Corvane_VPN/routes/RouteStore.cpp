/*
 * Keeps the route list, the selection and the speed-test state, announces changes through signals
 * and stores them in the preferences. The constructor restores the stored state;
 * applyRefreshedRoutes later merges a new node list with the stored snapshot and repairs the
 * selection. startSpeedTest lets one test run at a time and shares its future with later callers;
 * the test goes through runSpeedTest, probeRoutes and applySpeedTestResults and ends in
 * finishSpeedTest. selectedRoute works out the route in use from the mode, the group key, the
 * selected id and the latencies on each call, so it can differ from the route with the selected
 * id.
 */
#include "routes/RouteStore.h"

#include <QCoroFuture>
#include <QPromise>
#include <algorithm>
#include <cmath>
#include <limits>

#include "l10n/Localization.h"
#include "routes/RouteOrdering.h"
#include "support/Clock.h"
#include "support/Detach.h"
#include "support/Preferences.h"

namespace corvane {

namespace {

using namespace std::chrono_literals;

const QString kSelectedRouteIDKey = QStringLiteral("Corvane.selectedRouteID");
const QString kSelectedRouteGroupKeyKey = QStringLiteral("Corvane.selectedRouteGroupKey");
const QString kSelectionModeKey = QStringLiteral("Corvane.selectionMode");
const QString kDidRunSpeedTestKey = QStringLiteral("Corvane.didRunSpeedTest");
const QString kRoutesSnapshotKey = QStringLiteral("Corvane.routesSnapshot");
const QString kSpeedTestCompletedAtKey = QStringLiteral("Corvane.speedTestCompletedAt");

constexpr auto kCooldownTickInterval = 250ms;
constexpr int kMaxTunnelBatchSize = 20;
const QString kProTier = QStringLiteral("pro");

// Milliseconds since 1970 that QDateTime can hold; a stored time beyond them is absurd anyway.
constexpr double kLargestEpochMs = 8.64e15;

// Applied when the snapshot is loaded, not when it is saved: placeholders without a node are
// written along with the rest but dropped on the next start.
bool isStorable(const VPNRoute& route) {
  return route.nodeID && !route.host.isEmpty() && route.port != 0;
}

// A route without a node is never eligible, whatever the access. Callers rely on this when they
// dereference nodeID of an eligible route.
bool isEligible(const VPNRoute& route, bool includePro) {
  return route.nodeID && (includePro || route.tier != kProTier);
}

// Applies probe results in the order they finish, starting the next probe only after the
// previous result has been applied, so that no more than the window are ever in flight.
struct DirectProbeRun {
  // Not owned; the measurer has to outlive the probes, which may go on after the store is gone.
  LatencyMeasurer* measurer = nullptr;
  QList<VPNRoute> routes;
  // Indexes into `routes`. Results are keyed by these, not by route id.
  QList<qint64> positions;
  std::function<void(qint64, std::optional<qint64>)> onResult;
  RouteStore::SpeedTestResults results;
  qsizetype window = 1;
  qsizetype nextToStart = 0;
  qsizetype inFlight = 0;
  qsizetype finished = 0;
  bool filling = false;
  // Finished by the last probe and awaited by probeDirectly. With no positions nothing would
  // finish it, so probeRoutes returns early in that case.
  QPromise<void> allFinished;
};

QCoro::Task<void> runDirectProbe(std::shared_ptr<DirectProbeRun> run, qint64 position);

// Starts probes until the window is full. A probe that completes without suspending re-enters
// here through its completion; the outer loop then carries on, so the probes never nest.
void fillProbeWindow(const std::shared_ptr<DirectProbeRun>& run) {
  if (run->filling) return;
  run->filling = true;
  while (run->inFlight < run->window && run->nextToStart < run->positions.size()) {
    // Counted before the probe starts, because a probe that completes without suspending has
    // already lowered the count again when detach returns.
    ++run->inFlight;
    detach(runDirectProbe(run, run->positions.at(run->nextToStart++)));
  }
  run->filling = false;
}

QCoro::Task<void> runDirectProbe(std::shared_ptr<DirectProbeRun> run, qint64 position) {
  std::optional<qint64> milliseconds;
  try {
    milliseconds = co_await run->measurer->measureDirect(run->routes.at(position));
  } catch (...) {
    // A probe never fails the test: a failed probe is a route without a value.
    milliseconds.reset();
  }
  // Frees the slot, but the next probe starts only in fillProbeWindow below, after the result has
  // been handed on.
  --run->inFlight;
  run->results.insert(position, milliseconds);
  run->onResult(position, milliseconds);
  ++run->finished;
  if (run->finished == run->positions.size()) {
    run->allFinished.finish();
    co_return;
  }
  fillProbeWindow(run);
}

std::optional<QDateTime> completionTimeFromSeconds(double seconds) {
  // Written as a negated comparison so that NaN is rejected together with zero and negative times.
  if (!(seconds > 0)) return std::nullopt;
  // The cap keeps the rounded value within qint64. A stored 1.5 seconds becomes 1500 ms.
  const double ms = std::min(seconds * 1000.0, kLargestEpochMs);
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(ms)), Qt::UTC);
}

}  // namespace

RouteStore::RouteStore(Preferences& preferences, Clock& clock, LatencyMeasurer& measurer,
                       QObject* parent)
    : QObject(parent), preferences_(preferences), clock_(clock), measurer_(measurer) {
  cooldownTicker_.setObjectName(QStringLiteral("speedTestCooldownTicker"));
  cooldownTicker_.setInterval(kCooldownTickInterval);
  connect(&cooldownTicker_, &QTimer::timeout, this, &RouteStore::tickCooldown);

  // The routes come first because the selected id is checked against them. Fields are assigned
  // directly here, so restoring emits no change signals for them.
  routes_ = loadRoutesSnapshot();
  selectedRouteID_ = preferences_.int64Value(kSelectedRouteIDKey).value_or(0);
  selectedRouteGroupKey_ = preferences_.stringValue(kSelectedRouteGroupKeyKey);
  // An id that is no longer in the list falls back to the first route, which exists because
  // loadRoutesSnapshot never gives an empty list.
  if (!hasRoute(selectedRouteID_)) selectedRouteID_ = routes_.isEmpty() ? 1 : routes_.first().id;
  selectionMode_ = preferences_.stringValue(kSelectionModeKey) == QLatin1String("manual")
                       ? RouteSelectionMode::manual
                       : RouteSelectionMode::automatic;

  const double completedAt = preferences_.doubleValue(kSpeedTestCompletedAtKey).value_or(0);
  const bool anyMeasured = std::any_of(routes_.cbegin(), routes_.cend(),
                                       [](const VPNRoute& route) { return route.latencyMs; });
  // The stored flag alone is not enough: without a completion time and at least one latency,
  // routeForConnection could skip a new test with no measured route to choose from.
  didRunSpeedTest_ =
      preferences_.boolValue(kDidRunSpeedTestKey).value_or(false) && completedAt > 0 && anyMeasured;

  if (completedAt > 0) {
    // Handing the stored completion time to the gate lets a cooldown carry on across a restart.
    speedTestGate_ = SpeedTestGate(completionTimeFromSeconds(completedAt));
    startCooldownTicker();
  }
}

RouteStore::~RouteStore() = default;

// Published fields

void RouteStore::setRoutes(QList<VPNRoute> routes) {
  // An unchanged value emits nothing, here and in the setters below. Otherwise the field is
  // assigned before its own signal and then changed() go out, so slots already read the new value.
  // The setters do not write to the preferences; callers persist afterwards.
  if (routes == routes_) return;
  routes_ = std::move(routes);
  emit routesChanged();
  emit changed();
}

void RouteStore::setSelectedRouteID(qint64 id) {
  if (id == selectedRouteID_) return;
  selectedRouteID_ = id;
  emit selectedRouteIDChanged();
  emit changed();
}

void RouteStore::setSelectedRouteGroupKey(std::optional<QString> key) {
  if (key == selectedRouteGroupKey_) return;
  selectedRouteGroupKey_ = std::move(key);
  emit selectedRouteGroupKeyChanged();
  emit changed();
}

void RouteStore::setSelectionMode(RouteSelectionMode mode) {
  if (mode == selectionMode_) return;
  selectionMode_ = mode;
  emit selectionModeChanged();
  emit changed();
}

void RouteStore::setDidResolveAutoRouteFromProfile(bool resolved) {
  if (resolved == didResolveAutoRouteFromProfile_) return;
  didResolveAutoRouteFromProfile_ = resolved;
  emit didResolveAutoRouteFromProfileChanged();
  emit changed();
}

void RouteStore::setTestingLatency(bool testing) {
  if (testing == isTestingLatency_) return;
  isTestingLatency_ = testing;
  emit isTestingLatencyChanged();
  emit changed();
}

void RouteStore::setDidRunSpeedTest(bool didRun) {
  if (didRun == didRunSpeedTest_) return;
  didRunSpeedTest_ = didRun;
  emit didRunSpeedTestChanged();
  emit changed();
}

void RouteStore::setCooldownRemaining(qint64 seconds) {
  if (seconds == speedTestCooldownRemaining_) return;
  speedTestCooldownRemaining_ = seconds;
  emit speedTestCooldownRemainingChanged();
  emit changed();
}

void RouteStore::setHasProAccess(bool hasProAccess) {
  if (hasProAccess == hasProAccess_) return;
  hasProAccess_ = hasProAccess;
  emit hasProAccessChanged();
  emit changed();
}

// Text that is not a 64-bit integer leaves the selection as it is.
void RouteStore::setSelectedRouteIDText(const QString& text) {
  bool ok = false;
  const qint64 id = text.toLongLong(&ok);
  if (ok) setSelectedRouteID(id);
}

// Empty text clears the key.
void RouteStore::setSelectedRouteGroupKeyText(const QString& text) {
  setSelectedRouteGroupKey(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
}

void RouteStore::setSelectionModeText(const QString& text) {
  if (const auto mode = routeSelectionModeFromRawText(text)) setSelectionMode(*mode);
}

bool RouteStore::hasRoute(qint64 id) const {
  return std::any_of(routes_.cbegin(), routes_.cend(),
                     [id](const VPNRoute& route) { return route.id == id; });
}

// Persistence

void RouteStore::persistSelection() {
  preferences_.setInt64(kSelectedRouteIDKey, selectedRouteID_);
  if (selectedRouteGroupKey_) {
    preferences_.setString(kSelectedRouteGroupKeyKey, *selectedRouteGroupKey_);
  } else {
    // Removed rather than left alone, or the next start would restore a group that has since been
    // cleared.
    preferences_.remove(kSelectedRouteGroupKeyKey);
  }
  preferences_.setString(kSelectionModeKey, rawText(selectionMode_));
  preferences_.setBool(kDidRunSpeedTestKey, didRunSpeedTest_);
}

void RouteStore::saveRoutesSnapshot() {
  // The order is saved along with the routes, and mergeWithSnapshot later uses it to arrange a
  // refreshed list.
  preferences_.setBytes(kRoutesSnapshotKey, encodeRoutes(routes_));
}

// Never gives an empty list: a missing or undecodable snapshot, or one without a storable route,
// yields the built-in default as the single entry.
QList<VPNRoute> RouteStore::loadRoutesSnapshot() const {
  QList<VPNRoute> stored;
  if (const auto data = preferences_.bytesValue(kRoutesSnapshotKey)) {
    try {
      for (VPNRoute& route : decodeRoutes(*data)) {
        if (isStorable(route)) stored.append(std::move(route));
      }
    } catch (const RouteDecodeError&) {
      stored.clear();
    }
  }
  if (stored.isEmpty()) stored.append(VPNRoute::builtInDefault());
  return stored;
}

// Carries latencies and order from the stored snapshot over to a freshly loaded list. Which routes
// exist is decided by the refreshed list alone, so stored routes missing from it disappear.
QList<VPNRoute> RouteStore::mergeWithSnapshot(QList<VPNRoute> refreshed) const {
  const auto data = preferences_.bytesValue(kRoutesSnapshotKey);
  if (!data) return refreshed;
  QList<VPNRoute> snapshot;
  try {
    snapshot = decodeRoutes(*data);
  } catch (const RouteDecodeError&) {
    return refreshed;
  }
  // The first stored route of an id counts, for its latency and its position.
  QHash<qint64, qsizetype> positionOf;
  // Runs backwards because insert overwrites: for stored ids 7, 9, 7 the last write for 7 is
  // position 0, and 9 stays at 1.
  for (qsizetype i = snapshot.size() - 1; i >= 0; --i) positionOf.insert(snapshot[i].id, i);

  for (VPNRoute& route : refreshed) {
    const auto found = positionOf.constFind(route.id);
    if (found == positionOf.constEnd()) continue;
    const VPNRoute& stored = snapshot.at(*found);
    route.latencyMs = stored.latencyMs;
    // A stored route that was tested without a value comes back as untested, so the flag survives
    // only together with a latency.
    route.didTestLatency = stored.latencyMs.has_value() && stored.didTestLatency;
  }
  // Ids without a stored position sort last and keep their refreshed order among themselves. With
  // 3, 1 stored and 1, 2, 3 refreshed, the result is 3, 1, 2.
  const qsizetype notStored = std::numeric_limits<qsizetype>::max();
  std::stable_sort(refreshed.begin(), refreshed.end(),
                   [&positionOf, notStored](const VPNRoute& a, const VPNRoute& b) {
                     return positionOf.value(a.id, notStored) < positionOf.value(b.id, notStored);
                   });
  return refreshed;
}

// Selection

QList<VPNRoute> RouteStore::eligibleRoutes(bool includePro) const {
  QList<VPNRoute> eligible;
  for (const VPNRoute& route : routes_) {
    if (isEligible(route, includePro)) eligible.append(route);
  }
  return eligible;
}

// Considers only eligible routes with a measured latency and gives none when there are none,
// unlike the overload taking a list, which also ranks unmeasured routes. The strict comparison
// leaves a tie with the route that comes first in routes_, so the list order matters here.
std::optional<VPNRoute> RouteStore::bestRoute(bool includePro) const {
  const VPNRoute* best = nullptr;
  for (const VPNRoute& route : routes_) {
    if (!isEligible(route, includePro) || !route.latencyMs) continue;
    if (!best || *route.latencyMs < *best->latencyMs) best = &route;
  }
  if (!best) return std::nullopt;
  return *best;
}

std::optional<VPNRoute> RouteStore::bestRoute(const QList<VPNRoute>& routes) {
  return RouteOrdering::bestRoute(routes);
}

// Tries ever weaker choices until one applies. Automatic mode takes the route resolved from a
// profile, then the best measured one, then the first eligible one; manual mode takes the best of
// the selected group. Both then fall back to the selected id, the first route and finally the
// built-in default, so there is always a result.
VPNRoute RouteStore::selectedRoute() const {
  const auto withSelectedID = [this]() -> std::optional<VPNRoute> {
    for (const VPNRoute& route : routes_) {
      if (route.id == selectedRouteID_) return route;
    }
    return std::nullopt;
  };
  if (selectionMode_ == RouteSelectionMode::automatic) {
    // While this flag is set, the selected id wins over a faster measured route.
    if (didResolveAutoRouteFromProfile_) {
      if (auto route = withSelectedID()) return *route;
    }
    if (auto best = bestRoute(hasProAccess_)) return *best;
    for (const VPNRoute& route : routes_) {
      if (isEligible(route, hasProAccess_)) return route;
    }
  } else if (selectedRouteGroupKey_) {
    QList<VPNRoute> group;
    for (const VPNRoute& route : routes_) {
      if (route.effectiveGroupKey() == *selectedRouteGroupKey_) group.append(route);
    }
    // The group's best route may have another id than selectedRouteID_, for instance after new
    // latencies arrived in manual mode.
    if (auto best = bestRoute(group)) return *best;
  }
  if (auto route = withSelectedID()) return *route;
  return routes_.isEmpty() ? VPNRoute::builtInDefault() : routes_.first();
}

bool RouteStore::isAutoSelectionSettled() const {
  return didResolveAutoRouteFromProfile_ || bestRoute(hasProAccess_).has_value();
}

QString RouteStore::selectionText() const {
  if (selectionMode_ == RouteSelectionMode::manual) {
    return localized(isTestingLatency_ ? QStringLiteral("Speed testing")
                                       : QStringLiteral("Manual"));
  }
  return localized(isTestingLatency_ ? QStringLiteral("Auto testing")
                                     : QStringLiteral("Auto best"));
}

QString RouteStore::selectedLatencyText() const {
  // Until a profile or a measurement settles the automatic choice, selectedRoute would give a mere
  // fallback whose latency says nothing about the final route.
  if (selectionMode_ == RouteSelectionMode::automatic && !isAutoSelectionSettled()) {
    return localized(QStringLiteral("Ready"));
  }
  return selectedRoute().latencyText();
}

std::optional<VPNRoute> RouteStore::selectRoute(const QString& nodeID, RouteSelectionMode mode) {
  const auto found = std::find_if(routes_.cbegin(), routes_.cend(),
                                  [&nodeID](const VPNRoute& r) { return r.nodeID == nodeID; });
  if (found == routes_.cend()) return std::nullopt;
  // A copy, because slots run by the setters below could replace routes_ and invalidate the
  // iterator.
  const VPNRoute route = *found;
  setSelectionMode(mode);
  setSelectedRouteID(route.id);
  if (mode == RouteSelectionMode::manual && !selectedRouteGroupKey_) {
    setSelectedRouteGroupKey(route.effectiveGroupKey());
  }
  // In automatic mode this pins the chosen route, so that selectedRoute returns it instead of the
  // best measured one.
  setDidResolveAutoRouteFromProfile(mode == RouteSelectionMode::automatic);
  persistSelection();
  saveRoutesSnapshot();
  return route;
}

QStringList RouteStore::autoCandidateNodeIDs(bool includePro) const {
  QList<VPNRoute> candidates = eligibleRoutes(includePro);
  // Fastest first, unmeasured routes last by id: latencies of 80, none and 30 ms give the order
  // 30, 80, none.
  std::stable_sort(candidates.begin(), candidates.end(), RouteOrdering::measuredLatencyLess);
  QStringList nodeIDs;
  nodeIDs.reserve(candidates.size());
  for (const VPNRoute& route : candidates) nodeIDs.append(*route.nodeID);
  return nodeIDs;
}

void RouteStore::applyRefreshedRoutes(const QList<VPNRoute>& refreshed) {
  // An empty list is ignored, so a refresh that yields nothing keeps the current routes and
  // selection.
  if (refreshed.isEmpty()) return;
  setRoutes(mergeWithSnapshot(refreshed));

  // A manual selection without a group key adopts that of its selected route. This comes before
  // the group lookup below, which needs the key.
  if (selectionMode_ == RouteSelectionMode::manual && !selectedRouteGroupKey_) {
    for (const VPNRoute& route : routes_) {
      if (route.id == selectedRouteID_) {
        setSelectedRouteGroupKey(route.effectiveGroupKey());
        break;
      }
    }
  }
  if (selectionMode_ == RouteSelectionMode::manual && selectedRouteGroupKey_) {
    QList<VPNRoute> group;
    for (const VPNRoute& route : routes_) {
      if (route.effectiveGroupKey() == *selectedRouteGroupKey_) group.append(route);
    }
    // The id follows the best route of the group, so a manual choice survives even when its former
    // node is gone but the group still has routes.
    if (const auto best = bestRoute(group)) {
      setSelectedRouteID(best->id);
      persistSelection();
      return;
    }
  }
  if (hasRoute(selectedRouteID_)) {
    persistSelection();
    return;
  }
  // Neither the group nor the id exists any more, so the selection starts over in automatic mode.
  // The list has a first route because an empty refresh returned at the top.
  setSelectedRouteID(routes_.first().id);
  setSelectionMode(RouteSelectionMode::automatic);
  setSelectedRouteGroupKey(std::nullopt);
  persistSelection();
}

void RouteStore::updateProAccess(bool hasProAccess) {
  // Must come before the check below, since selectedRoute reads hasProAccess_ in automatic mode.
  // Gaining access changes nothing else; losing it moves the selection only when the route in use
  // is a pro one.
  setHasProAccess(hasProAccess);
  if (hasProAccess || selectedRoute().tier != kProTier) return;
  setSelectionMode(RouteSelectionMode::automatic);
  setSelectedRouteGroupKey(std::nullopt);
  const QList<VPNRoute> free = eligibleRoutes(false);
  if (!free.isEmpty()) setSelectedRouteID(free.first().id);
  persistSelection();
}

void RouteStore::restoreSavedProfileSelection(std::optional<qint64> routeID,
                                              std::optional<RouteSelectionMode> mode) {
  // The mode goes first because it decides how the route is restored: manual sets the group key,
  // automatic marks the route as resolved. An id that is not in the list leaves the selected route
  // alone, but the mode is still persisted.
  if (mode) setSelectionMode(*mode);
  if (routeID) {
    for (const VPNRoute& route : routes_) {
      if (route.id != *routeID) continue;
      setSelectedRouteID(*routeID);
      if (selectionMode_ == RouteSelectionMode::manual) {
        setSelectedRouteGroupKey(route.effectiveGroupKey());
      }
      setDidResolveAutoRouteFromProfile(selectionMode_ == RouteSelectionMode::automatic);
      persistSelection();
      return;
    }
  }
  persistSelection();
}

// Cooldown

void RouteStore::startCooldownTicker() {
  // Stopped first so that a ticker left over from an earlier cooldown does not keep running when
  // nothing remains.
  cooldownTicker_.stop();
  const qint64 remaining = speedTestGate_.remainingCooldownSeconds(clock_.now());
  setCooldownRemaining(remaining);
  if (remaining < 1) return;
  cooldownTicker_.start();
}

void RouteStore::tickCooldown() {
  // Recomputed from the clock instead of counted down, so late or missed ticks cause no drift.
  // Several ticks fall within one second, and setCooldownRemaining stays silent until the number
  // changes.
  const qint64 remaining = speedTestGate_.remainingCooldownSeconds(clock_.now());
  setCooldownRemaining(remaining);
  if (remaining == 0) cooldownTicker_.stop();
}

// Ordering

QList<VPNRoute> RouteStore::groupRepresentatives(const QList<VPNRoute>& routes) {
  return RouteOrdering::groupRepresentatives(routes);
}

QList<RouteDisplaySection> RouteStore::countrySections(const QList<VPNRoute>& routes) {
  return RouteOrdering::countrySections(routes);
}

QHash<QString, QList<VPNRoute>> RouteStore::groupRoutes(const QList<VPNRoute>& routes) {
  return RouteOrdering::groupRoutes(routes);
}

QList<VPNRoute> RouteStore::routesInSectionOrder(const QList<VPNRoute>& routes) {
  return RouteOrdering::routesInSectionOrder(routes);
}

// Route for connection

QCoro::Task<VPNRoute> RouteStore::routeForConnection(bool includePro) {
  if (selectionMode_ == RouteSelectionMode::manual) {
    const VPNRoute selected = selectedRoute();
    // Without pro access a manually chosen pro route gives way to the first free one for this
    // connection only; the stored selection is not touched.
    if (selected.tier != kProTier || includePro) co_return selected;
    const QList<VPNRoute> free = eligibleRoutes(false);
    co_return free.isEmpty() ? selected : free.first();
  }

  // During the cooldown no new test can begin, so the latencies of the completed one decide.
  if (speedTestCooldownRemaining_ != 0 && didRunSpeedTest_) {
    if (const auto best = bestRoute(includePro)) {
      setSelectedRouteID(best->id);
      persistSelection();
    }
    co_return selectedRoute();
  }

  // The store can be destroyed while the test is awaited, so members may be touched afterwards
  // only once this pointer has been checked.
  QPointer<RouteStore> self(this);
  // No future means the gate refused to begin; the selection is then made from what is already
  // known.
  if (auto running = startSpeedTest(includePro)) {
    co_await *running;
    if (!self) co_return VPNRoute::builtInDefault();
  }
  co_return selectedRoute();
}

// Speed test

std::optional<RouteStore::SpeedTestFuture> RouteStore::startSpeedTest(bool includePro,
                                                                      RefreshRoutes refreshRoutes) {
  // A caller that arrives during a test joins it and gets its result; the arguments of that later
  // call have no effect.
  if (speedTestTask_) return speedTestTask_;
  const QDateTime now = clock_.now();
  // Published before the gate is asked, so a refused start still shows the current cooldown.
  setCooldownRemaining(speedTestGate_.remainingCooldownSeconds(now));
  if (!speedTestGate_.tryBegin(now)) return std::nullopt;
  setTestingLatency(true);

  auto promise = std::make_shared<QPromise<std::optional<VPNRoute>>>();
  promise->start();
  // Has to be set before the test is launched: with no eligible routes and no refresh function the
  // test ends without suspending, and finishSpeedTest has then already cleared the handle. The
  // local copy below keeps the future available for the return.
  speedTestTask_ = promise->future();
  const SpeedTestFuture future = *speedTestTask_;
  // Everything is passed as a parameter instead of being captured: parameters are copied into the
  // coroutine's frame, whereas captures would live in the temporary lambda, which is gone after
  // this statement.
  detach([](QPointer<RouteStore> store, bool includePro, RefreshRoutes refreshRoutes,
            std::shared_ptr<QPromise<std::optional<VPNRoute>>> promise) -> QCoro::Task<void> {
    std::optional<VPNRoute> best;
    try {
      best = co_await store->runSpeedTest(includePro, std::move(refreshRoutes));
    } catch (...) {
      // A test that began always ends: otherwise it would stay "testing" for good and every
      // later start would join it. One that ended before the throw has dropped its handle.
      if (store && store->speedTestTask_) store->finishSpeedTest();
      // Waiting callers get an empty result instead of waiting forever; the exception itself goes
      // on to detach.
      promise->addResult(std::optional<VPNRoute>());
      promise->finish();
      throw;
    }
    promise->addResult(best);
    promise->finish();
  }(QPointer<RouteStore>(this), includePro, std::move(refreshRoutes), promise));
  return future;
}

QCoro::Task<std::optional<VPNRoute>> RouteStore::runSpeedTest(bool includePro,
                                                              RefreshRoutes refreshRoutes) {
  QPointer<RouteStore> self(this);
  // Nodes are loaded only when nothing could be tested otherwise, and only if the caller supplied
  // a way to do so.
  if (eligibleRoutes(includePro).isEmpty() && refreshRoutes) {
    const QList<VPNRoute> refreshed = co_await refreshRoutes();
    if (!self) co_return std::nullopt;
    applyRefreshedRoutes(refreshed);
  }

  // Positions in the results refer to this copy. routes_ itself may be replaced or reordered while
  // the probes are awaited.
  const QList<VPNRoute> runRoutes = routes_;
  QSet<qint64> ids;
  for (const VPNRoute& route : runRoutes) {
    if (isEligible(route, includePro)) ids.insert(route.id);
  }
  if (ids.isEmpty()) {
    // Even a test with nothing to measure has to end here, because this clears the testing state
    // and the shared handle.
    finishSpeedTest();
    co_return std::nullopt;
  }

  // The callback holds the store weakly: a result that arrives after the store is gone is dropped.
  ResultHandler onResult = [self, runRoutes](qint64 position, std::optional<qint64> value) {
    if (self) self->applyLatency(value, runRoutes.at(position));
  };
  const SpeedTestResults results =
      co_await probeRoutes(&measurer_, runRoutes, ids, kSpeedTestBatchSize, std::move(onResult));
  if (!self) co_return std::nullopt;
  co_return applySpeedTestResults(results, runRoutes, includePro);
}

// Turns the ids into positions in `routes` and measures those by the path the measurer chooses.
// Routes sharing an id are all probed, and each position gets an entry in the results, with or
// without a value.
QCoro::Task<RouteStore::SpeedTestResults> RouteStore::probeRoutes(LatencyMeasurer* measurer,
                                                                  QList<VPNRoute> routes,
                                                                  QSet<qint64> ids, int batchSize,
                                                                  ResultHandler onResult) {
  QList<qint64> positions;
  for (qsizetype i = 0; i < routes.size(); ++i) {
    if (ids.contains(routes[i].id)) positions.append(i);
  }
  if (positions.isEmpty()) co_return SpeedTestResults{};

  switch (co_await measurer->choosePath()) {
    case LatencyMeasurer::Path::tunnel:
      co_return co_await probeThroughTunnel(measurer, std::move(routes), std::move(positions),
                                            batchSize, std::move(onResult));
    case LatencyMeasurer::Path::direct:
      co_return co_await probeDirectly(measurer, std::move(routes), std::move(positions), batchSize,
                                       std::move(onResult));
    case LatencyMeasurer::Path::unavailable:
      break;
  }
  // Without a way to measure, every route ends without a value; the final pass applies them.
  SpeedTestResults results;
  for (const qint64 position : positions) results.insert(position, std::nullopt);
  co_return results;
}

QCoro::Task<RouteStore::SpeedTestResults> RouteStore::probeThroughTunnel(LatencyMeasurer* measurer,
                                                                         QList<VPNRoute> routes,
                                                                         QList<qint64> positions,
                                                                         int batchSize,
                                                                         ResultHandler onResult) {
  // The lower bound keeps the loop advancing, the upper one limits a request. With a batch size of
  // 50, 45 positions go out as batches of 20, 20 and 5.
  const qsizetype size = std::clamp(batchSize, 1, kMaxTunnelBatchSize);
  SpeedTestResults results;
  for (qsizetype first = 0; first < positions.size(); first += size) {
    const QList<qint64> batch = positions.mid(first, size);
    QList<LatencyTarget> targets;
    for (const qint64 position : batch) {
      const VPNRoute& route = routes.at(position);
      // The position doubles as the target's index, which is how the answers are matched below.
      targets.append({position, route.host, route.port, route.usesQUIC()});
    }
    const std::optional<QList<LatencyResult>> answer =
        co_await measurer->measureThroughTunnel(std::move(targets));
    if (!answer) {
      // No valid answer: this batch and every later one end without a value, unsent.
      for (qsizetype i = first; i < positions.size(); ++i) {
        results.insert(positions[i], std::nullopt);
        onResult(positions[i], std::nullopt);
      }
      co_return results;
    }
    for (const qint64 position : batch) {
      std::optional<qint64> milliseconds;
      // Matched by index, so the answers may come in a different order. A position missing from
      // the answer ends without a value, and the first entry counts if an index is repeated.
      for (const LatencyResult& result : *answer) {
        if (result.index == position) {
          milliseconds = result.milliseconds;
          break;
        }
      }
      results.insert(position, milliseconds);
      onResult(position, milliseconds);
    }
  }
  co_return results;
}

QCoro::Task<RouteStore::SpeedTestResults> RouteStore::probeDirectly(LatencyMeasurer* measurer,
                                                                    QList<VPNRoute> routes,
                                                                    QList<qint64> positions,
                                                                    int batchSize,
                                                                    ResultHandler onResult) {
  auto run = std::make_shared<DirectProbeRun>();
  run->measurer = measurer;
  run->routes = std::move(routes);
  run->positions = std::move(positions);
  run->onResult = std::move(onResult);
  // The promise is started and its future taken before the first probe, since all probes may
  // complete within fillProbeWindow.
  run->allFinished.start();
  QFuture<void> allFinished = run->allFinished.future();

  // At least 1, or no probe would start and the wait would never end. Three positions with a batch
  // size of 8 give a window of 3.
  run->window = std::max<qsizetype>(1, std::min<qsizetype>(run->positions.size(), batchSize));
  fillProbeWindow(run);
  co_await allFinished;
  co_return run->results;
}

void RouteStore::applyLatency(std::optional<qint64> milliseconds, const VPNRoute& route) {
  // Looked up by node, host and port instead of by position, because the list may have changed
  // since the test began. A result whose route is gone or has a new address is dropped.
  const auto found = std::find_if(routes_.begin(), routes_.end(), [&route](const VPNRoute& r) {
    return r.nodeID == route.nodeID && r.host == route.host && r.port == route.port;
  });
  if (found == routes_.end()) return;
  const qsizetype index = found - routes_.begin();
  QList<VPNRoute> updated = routes_;
  updated[index].latencyMs = milliseconds;
  // The latency is published before the flag, so slots may see the new value while didTestLatency
  // still has its old state.
  setRoutes(updated);
  updated[index].didTestLatency = true;
  setRoutes(std::move(updated));
}

std::optional<VPNRoute> RouteStore::applySpeedTestResults(const SpeedTestResults& results,
                                                          const QList<VPNRoute>& runRoutes,
                                                          bool includePro) {
  // Results that were already applied as they came in are applied again, which restores them if a
  // refresh replaced the list during the test.
  for (auto entry = results.cbegin(); entry != results.cend(); ++entry) {
    applyLatency(entry.value(), runRoutes.at(entry.key()));
  }
  // Sorted before the best route is chosen, because bestRoute settles equal latencies by list
  // order. The new order also ends up in the snapshot.
  setRoutes(routesInSectionOrder(routes_));
  if (selectionMode_ == RouteSelectionMode::automatic) {
    // In manual mode the selected id stays as it is; the test only updates the latencies.
    if (const auto best = bestRoute(includePro)) setSelectedRouteID(best->id);
  }
  // Set before finishSpeedTest, which persists this flag together with the selection.
  setDidRunSpeedTest(true);
  std::optional<VPNRoute> best = bestRoute(includePro);
  finishSpeedTest();
  return best;
}

void RouteStore::finishSpeedTest() {
  const QDateTime now = clock_.now();
  // The gate must know the end of the test before startCooldownTicker asks it for the remaining
  // time.
  speedTestGate_.finish(now);
  setTestingLatency(false);
  speedTestTask_.reset();
  // Stored as fractional seconds, which the constructor turns back into milliseconds: 2500 ms is
  // written as 2.5.
  preferences_.setDouble(kSpeedTestCompletedAtKey,
                         static_cast<double>(now.toMSecsSinceEpoch()) / 1000.0);
  startCooldownTicker();
  persistSelection();
  saveRoutesSnapshot();
}

}  // namespace corvane
