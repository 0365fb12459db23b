/*
 * Presents the routes as sections of rows with their selection, lock and availability, and carries
 * out a choice of route. A tap on the automatic entry or on a route passes the consent and access
 * checks, marks the reconnect in the controller, asks the page to close and continues in a
 * detached coroutine. That coroutine works on a Reconnect bundle instead of this model's members,
 * since the model may be gone before the connection is made. Both kinds of choice end in
 * runReconnect().
 */
#include "ui/home/RegionPickerModel.h"

#include <QVariantMap>

#include "routes/RouteStore.h"
#include "support/Detach.h"
#include "tunnel/DiagnosticsLog.h"
#include "tunnel/VPNController.h"
#include "ui/home/LatencyColor.h"
#include "ui/home/WaitAtLeast.h"

namespace corvane {

namespace {

const QString kProTier = QStringLiteral("pro");

QString capitalisedTier(const QString& tier) {
  if (tier.isEmpty()) return tier;
  return tier.left(1).toUpper() + tier.mid(1);
}

}  // namespace

RegionPickerModel::RegionPickerModel(VPNController& vpn, RouteStore& routes, AccountRights rights,
                                     const DiagnosticsLog& diagnostics, TunnelActions actions,
                                     QObject* parent)
    : QObject(parent),
      vpn_(vpn),
      routes_(routes),
      rights_(std::move(rights)),
      diagnostics_(diagnostics),
      actions_(std::move(actions)) {
  QObject::connect(&vpn_, &VPNController::changed, this, &RegionPickerModel::changed);
  QObject::connect(&routes_, &RouteStore::changed, this, &RegionPickerModel::changed);
  if (rights_.notifier) {
    QObject::connect(rights_.notifier.data(), SIGNAL(changed()), this, SIGNAL(changed()));
  }
}

RegionPickerModel::~RegionPickerModel() = default;

void RegionPickerModel::setHasAcceptedVPNDataConsent(bool accepted) {
  if (hasConsent_ == accepted) return;
  hasConsent_ = accepted;
  emit changed();
}

bool RegionPickerModel::hasProAccess() const {
  // An unset callback counts as no pro access, so pro routes stay locked.
  return rights_.hasProAccess && rights_.hasProAccess();
}

bool RegionPickerModel::canUseVPN() const { return rights_.canUseVPN && rights_.canUseVPN(); }

bool RegionPickerModel::isTestingLatency() const { return routes_.isTestingLatency(); }

QString RegionPickerModel::speedTestCountdown() const {
  const qint64 remaining = routes_.speedTestCooldownRemaining();
  // An empty string means no countdown; 12 seconds remaining gives "12s".
  if (remaining < 1) return QString();
  return QString::number(remaining) + QLatin1Char('s');
}

bool RegionPickerModel::isSpeedTestEnabled() const {
  return !routes_.isTestingLatency() && routes_.speedTestCooldownRemaining() == 0;
}

bool RegionPickerModel::showDataExhaustedCard() const {
  return rights_.isPlanExhausted && rights_.isPlanExhausted();
}

QString RegionPickerModel::accessMessage() const {
  // The exhausted-plan card takes precedence, so the two notices are not shown together.
  if (showDataExhaustedCard() || !rights_.accessBlockMessage) return QString();
  return rights_.accessBlockMessage().value_or(QString());
}

bool RegionPickerModel::isAutoSelected() const {
  return routes_.selectionMode() == RouteSelectionMode::automatic;
}

bool RegionPickerModel::isAutoEnabled() const { return !routes_.isTestingLatency() && canUseVPN(); }

QString RegionPickerModel::autoLatencyText() const { return routes_.selectedLatencyText(); }

QColor RegionPickerModel::autoLatencyColor() const {
  return latencyColor(routes_.selectedRoute(), QColor());
}

QList<RegionPickerModel::Section> RegionPickerModel::sections() const {
  const bool manual = routes_.selectionMode() == RouteSelectionMode::manual;
  // Rows stand for groups, so selection is compared by group key: the chosen route's row stays
  // marked even when another member represents the group.
  const QString selectedGroup = routes_.selectedRoute().effectiveGroupKey();
  const bool pro = hasProAccess();
  const bool usable = canUseVPN();
  QList<Section> result;
  for (const RouteDisplaySection& display :
       RouteStore::countrySections(RouteStore::groupRepresentatives(routes_.routes()))) {
    Section section{display.id, display.title, {}};
    for (const VPNRoute& route : display.routes) {
      Row row;
      row.route = route;
      // In automatic mode no row is marked, although the store still has a selected route.
      row.isSelected = manual && route.effectiveGroupKey() == selectedGroup;
      row.isLocked = route.tier == kProTier && !pro;
      row.isUnavailable = !route.nodeID;
      // Account access, tier and node are separate conditions, and the row keeps the last two
      // apart so that the page can tell a locked route from an unavailable one.
      row.isEnabled = usable && !row.isLocked && !row.isUnavailable;
      section.rows.append(row);
    }
    result.append(section);
  }
  return result;
}

QVariantList RegionPickerModel::sectionsForQml() const {
  QVariantList list;
  for (const Section& section : sections()) {
    QVariantList rows;
    for (const Row& row : section.rows) {
      rows.append(QVariantMap{
          {QStringLiteral("id"), row.route.idText()},
          {QStringLiteral("flag"), row.route.flag},
          {QStringLiteral("displayName"), row.route.displayName},
          {QStringLiteral("tierText"), capitalisedTier(row.route.tier)},
          {QStringLiteral("isPro"), row.route.tier == kProTier},
          {QStringLiteral("latencyText"), row.route.latencyText()},
          {QStringLiteral("latencyColor"), latencyColor(row.route, QColor())},
          {QStringLiteral("isSelected"), row.isSelected},
          {QStringLiteral("isLocked"), row.isLocked},
          {QStringLiteral("isUnavailable"), row.isUnavailable},
          {QStringLiteral("isEnabled"), row.isEnabled},
      });
    }
    list.append(QVariantMap{{QStringLiteral("id"), section.id},
                            {QStringLiteral("title"), section.title},
                            {QStringLiteral("rows"), rows}});
  }
  return list;
}

void RegionPickerModel::speedTestTapped() {
  RouteStore::RefreshRoutes refresh = rights_.refreshNodes;
  routes_.startSpeedTest(hasProAccess(), std::move(refresh));
}

// Collects what the coroutine needs while this model is still alive, including copies of the
// rights and action callbacks.
RegionPickerModel::Reconnect RegionPickerModel::makeReconnect(bool wasConnected) const {
  Reconnect reconnect;
  reconnect.vpn = &vpn_;
  reconnect.routes = &routes_;
  reconnect.diagnostics = &diagnostics_;
  reconnect.rights = rights_;
  reconnect.actions = actions_;
  reconnect.wasConnected = wasConnected;
  return reconnect;
}

void RegionPickerModel::autoTapped() {
  if (!hasConsent_) {
    emit requestVPNDataConsent();
    return;
  }
  if (vpn_.isBusy() || !canUseVPN()) return;
  // The returned flag is kept because it later decides between stopping a running tunnel and
  // preparing the extension for a first connection.
  const bool wasConnected = vpn_.beginReconnectPresentation();
  Reconnect reconnect = makeReconnect(wasConnected);
  // Closing the page may destroy this model, so the bundle is complete before the signal and no
  // member is read after it.
  emit dismissRequested();
  detach(runAutomaticReconnect(std::move(reconnect)));
}

void RegionPickerModel::routeTapped(const QString& routeID) {
  if (!hasConsent_) {
    emit requestVPNDataConsent();
    return;
  }
  if (vpn_.isBusy()) return;
  bool parsed = false;
  const qint64 id = routeID.toLongLong(&parsed);
  // Text that is not a whole number, such as "abc" or an empty string, ends the tap without any
  // change.
  if (!parsed) return;
  // Holds a copy, so the choice stays valid whatever later happens to the store's list.
  std::optional<VPNRoute> tapped;
  for (const VPNRoute& route : routes_.routes()) {
    if (route.id == id) {
      tapped = route;
      break;
    }
  }
  if (!tapped) return;
  // The row's conditions are tested again against current data, because the tap may come from a
  // row drawn before the rights or routes changed.
  const bool locked = tapped->tier == kProTier && !hasProAccess();
  if (locked || !tapped->nodeID || !canUseVPN()) return;

  // Mode, route and group key are set together before persistSelection(), so the saved choice is
  // complete before the reconnect begins.
  routes_.setSelectionMode(RouteSelectionMode::manual);
  routes_.setSelectedRouteID(tapped->id);
  routes_.setSelectedRouteGroupKey(tapped->effectiveGroupKey());
  routes_.setDidResolveAutoRouteFromProfile(false);
  routes_.persistSelection();

  const bool wasConnected = vpn_.beginReconnectPresentation();
  Reconnect reconnect = makeReconnect(wasConnected);
  emit dismissRequested();
  detach(runReconnect(std::move(reconnect), *tapped, RouteSelectionMode::manual));
}

void RegionPickerModel::upgradeChosen() {
  emit dismissRequested();
  emit upgradeTapped();
}

// Refreshes the routes first, then switches to automatic selection and lets the store pick the
// route to connect to. The bundle is taken by value, so it lives in the coroutine's frame across
// each wait.
QCoro::Task<void> RegionPickerModel::runAutomaticReconnect(Reconnect reconnect) {
  if (reconnect.rights.refreshNodes) {
    const QList<VPNRoute> refreshed = co_await reconnect.rights.refreshNodes();
    if (reconnect.routes) reconnect.routes->applyRefreshedRoutes(refreshed);
  }
  // Checked again after the wait for the refresh, during which the store may have gone.
  if (!reconnect.routes) co_return;
  // Pro access is read after the refresh, so the store's update and the route choice below use the
  // same, current value.
  const bool pro = reconnect.rights.hasProAccess && reconnect.rights.hasProAccess();
  reconnect.routes->updateProAccess(pro);
  reconnect.routes->setSelectionMode(RouteSelectionMode::automatic);
  // Clears the group left by an earlier manual choice, so that it is not saved along with the
  // automatic mode.
  reconnect.routes->setSelectedRouteGroupKey(std::nullopt);
  reconnect.routes->setDidResolveAutoRouteFromProfile(false);
  reconnect.routes->persistSelection();
  VPNRoute route = co_await reconnect.routes->routeForConnection(pro);
  co_await runReconnect(std::move(reconnect), std::move(route), RouteSelectionMode::automatic);
}

// Replaces or starts the tunnel for a route already chosen. With a connection it stops the tunnel,
// pauses and connects; without one it readies the system extension and connects only if that
// succeeds.
QCoro::Task<void> RegionPickerModel::runReconnect(Reconnect reconnect, VPNRoute route,
                                                  RouteSelectionMode mode) {
  reconnect.diagnostics->appendDiagnostic(
      QStringLiteral("app: reconnect requested routeSelected=true"));
  if (reconnect.wasConnected) {
    // Set before the stop, so that the disconnect caused by the switch falls within the suppressed
    // period.
    if (reconnect.vpn) reconnect.vpn->setSuppressDisconnectStatusForReconnect(true);
    if (reconnect.actions.stopCurrentTunnelForReconnect) {
      co_await reconnect.actions.stopCurrentTunnelForReconnect();
    }
    co_await waitAtLeast(kReconnectPause);
  } else if (reconnect.actions.activateSystemExtension) {
    // A choice connects without the home screen's toggle, so the provider is made ready here as
    // the toggle would; a refused activation has already shown its outcome.
    const bool ready = co_await reconnect.actions.activateSystemExtension();
    if (!ready) {
      // The early return must clear the suppression too, as the line at the end is not reached.
      if (reconnect.vpn) reconnect.vpn->setSuppressDisconnectStatusForReconnect(false);
      co_return;
    }
  }
  // Controller and callback are checked after the waits; if either is missing, the connection is
  // skipped and the code goes on to the final reset.
  if (reconnect.vpn && reconnect.actions.connect) {
    co_await reconnect.actions.connect(std::move(route), mode);
  }
  // Lifted only once the connect action has finished, so the suppression covers the whole switch.
  if (reconnect.vpn) reconnect.vpn->setSuppressDisconnectStatusForReconnect(false);
}

}  // namespace corvane
