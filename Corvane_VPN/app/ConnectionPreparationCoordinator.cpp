/*
 * Makes the node refresh and the automatic-route preparation run once per launch, however many
 * callers ask. Two shared tasks hold the runs in flight, and a kept list and a flag record that
 * they have ended. The preparation gets its routes through the same loader as a manual refresh, so
 * both paths share one request. The steps that run inside the shared tasks are static and hold
 * guarded pointers, because the objects may be destroyed during a wait.
 */
#include "app/ConnectionPreparationCoordinator.h"

#include "routes/RouteList.h"
#include "routes/RouteStore.h"
#include "session/AppSession.h"
#include "support/Detach.h"

namespace corvane {

ConnectionPreparationCoordinator::ConnectionPreparationCoordinator(QObject* parent)
    : QObject(parent) {}

ConnectionPreparationCoordinator::~ConnectionPreparationCoordinator() = default;

QCoro::Task<void> ConnectionPreparationCoordinator::prepare(RouteStore& routeStore,
                                                            AppSession& session) {
  if (routeStore.selectionMode() == RouteSelectionMode::manual) {
    co_await refreshRoutes(routeStore, session);
    co_return;
  }
  co_await prepareAutoBest(routeStore, session);
}

QCoro::Task<void> ConnectionPreparationCoordinator::refreshRoutes(RouteStore& routeStore,
                                                                  AppSession& session) {
  // Taken before the wait: the references would dangle if their objects went meanwhile, while
  // these pointers become null.
  QPointer<RouteStore> store(&routeStore);
  QPointer<AppSession> account(&session);
  const QList<VPNRoute> routes = co_await loadRefreshedRoutes(session);
  if (!store || !account) co_return;
  store->applyRefreshedRoutes(routes);
  // Pro access is read after the wait, so a plan that changed during the refresh is the one
  // applied.
  store->updateProAccess(account->hasProAccess());
}

QCoro::Task<void> ConnectionPreparationCoordinator::prepareAutoBest(RouteStore& routeStore,
                                                                    AppSession& session) {
  if (didPrepareAutoBest_) co_return;
  // The run itself marks the preparation done, so no caller can slip in between its end and
  // the bookkeeping and start a second one.
  auto start = [self = QPointer<ConnectionPreparationCoordinator>(this),
                store = QPointer<RouteStore>(&routeStore),
                account = QPointer<AppSession>(&session)] {
    return runAutoBest(self, store, account);
  };
  // The lambda captured guarded pointers and not the references, so a run shared by several
  // callers does not rely on the first caller's arguments staying alive.
  QFuture<void> run = autoBestTask_.join(std::move(start));
  co_await run;
}

QCoro::Task<QList<VPNRoute>> ConnectionPreparationCoordinator::loadRefreshedRoutes(
    AppSession& session) {
  // A copy: QCoro 0.8 moves from an lvalue handed to co_return, which would empty the list kept
  // for the launch.
  if (refreshedRoutes_) co_return QList<VPNRoute>(*refreshedRoutes_);
  auto start = [self = QPointer<ConnectionPreparationCoordinator>(this),
                account = QPointer<AppSession>(&session)] { return refreshNodes(self, account); };
  QFuture<QList<VPNRoute>> refresh = nodeRefreshTask_.join(std::move(start));
  co_return co_await refresh;
}

QCoro::Task<QList<VPNRoute>> ConnectionPreparationCoordinator::refreshNodes(
    QPointer<ConnectionPreparationCoordinator> self, QPointer<AppSession> session) {
  QList<VPNRoute> routes = co_await RouteList::refreshedRoutes(session);
  // Kept by the flight itself: a caller arriving after the flight ends finds the list.
  if (self && !self->refreshedRoutes_) self->refreshedRoutes_ = routes;
  co_return routes;
}

QCoro::Task<void> ConnectionPreparationCoordinator::runAutoBest(
    QPointer<ConnectionPreparationCoordinator> self, QPointer<RouteStore> routeStore,
    QPointer<AppSession> session) {
  co_await autoBestBody(self, routeStore, session);
  // The body is a separate coroutine so that its early returns still reach this line: manual mode
  // or a refused speed test also counts as this launch's one preparation.
  if (self) self->didPrepareAutoBest_ = true;
}

QCoro::Task<void> ConnectionPreparationCoordinator::autoBestBody(
    QPointer<ConnectionPreparationCoordinator> self, QPointer<RouteStore> routeStore,
    QPointer<AppSession> session) {
  if (!self || !routeStore || !session) co_return;
  // With three eligible routes already in the store the speed test need not wait for the request;
  // with none there is nothing to measure until the list arrives.
  if (routeStore->eligibleRoutes(session->hasProAccess()).isEmpty()) {
    const QList<VPNRoute> routes = co_await self->loadRefreshedRoutes(*session);
    if (!self || !routeStore || !session) co_return;
    routeStore->applyRefreshedRoutes(routes);
    routeStore->updateProAccess(session->hasProAccess());
  } else {
    detach(refreshInBackground(self, routeStore, session));
    routeStore->updateProAccess(session->hasProAccess());
  }
  // The mode is read only now because the user may have picked a route during the wait above, and
  // a manual choice needs no speed test.
  if (routeStore->selectionMode() == RouteSelectionMode::manual) co_return;

  std::optional<RouteStore::SpeedTestFuture> speedTest =
      routeStore->startSpeedTest(session->hasProAccess());
  if (!speedTest) co_return;
  // The speed test applies its measurements and, in automatic mode, the best route itself.
  co_await *speedTest;
}

QCoro::Task<void> ConnectionPreparationCoordinator::refreshInBackground(
    QPointer<ConnectionPreparationCoordinator> self, QPointer<RouteStore> routeStore,
    QPointer<AppSession> session) {
  if (!self || !routeStore || !session) co_return;
  const QList<VPNRoute> routes = co_await self->loadRefreshedRoutes(*session);
  // Only the store is used from here on, so the refresh still lands if the other two objects have
  // gone.
  if (!routeStore) co_return;
  routeStore->applyRefreshedRoutes(routes);
}

}  // namespace corvane
