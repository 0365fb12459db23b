#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <optional>

#include "routes/VPNRoute.h"
#include "support/SharedTask.h"

namespace corvane {

class AppSession;
class RouteStore;

// Gets the route list and the automatic route ready before the user connects, once per launch
// however many callers ask: one shared node refresh whose result is kept for the rest of the
// launch, and one automatic-route preparation. Lives on the GUI thread for the life of the
// process; it publishes nothing. No operation fails.
class ConnectionPreparationCoordinator final : public QObject {
  Q_OBJECT
 public:
  explicit ConnectionPreparationCoordinator(QObject* parent = nullptr);
  ~ConnectionPreparationCoordinator() override;
  Q_DISABLE_COPY_MOVE(ConnectionPreparationCoordinator)

  // Start-up work. Manual mode: refreshRoutes. Automatic mode: the automatic-route preparation.
  QCoro::Task<void> prepare(RouteStore& routeStore, AppSession& session);

  // Applies the routes of the launch's node refresh (RouteStore::applyRefreshedRoutes) and updates
  // pro access. Runs no speed test.
  QCoro::Task<void> refreshRoutes(RouteStore& routeStore, AppSession& session);

  // The once-per-launch automatic-route preparation: makes sure routes exist (waiting for the
  // node refresh only when no route is eligible, else refreshing in the background), then runs a
  // speed test when the gate lets one begin. A caller that arrives while it runs waits for the
  // same run; once it has run, every call returns at once, whatever ended it.
  QCoro::Task<void> prepareAutoBest(RouteStore& routeStore, AppSession& session);

  // The routes of one node refresh per launch. The first call asks the backend; callers that
  // arrive meanwhile share that request; later calls get the kept list without a request, even
  // when the request failed and the list came from the cached configuration, or is empty.
  QCoro::Task<QList<VPNRoute>> loadRefreshedRoutes(AppSession& session);

  bool didPrepareAutoBest() const { return didPrepareAutoBest_; }
  bool hasRefreshedRoutes() const { return refreshedRoutes_.has_value(); }

 private:
  static QCoro::Task<QList<VPNRoute>> refreshNodes(QPointer<ConnectionPreparationCoordinator> self,
                                                   QPointer<AppSession> session);
  static QCoro::Task<void> runAutoBest(QPointer<ConnectionPreparationCoordinator> self,
                                       QPointer<RouteStore> routeStore,
                                       QPointer<AppSession> session);
  static QCoro::Task<void> autoBestBody(QPointer<ConnectionPreparationCoordinator> self,
                                        QPointer<RouteStore> routeStore,
                                        QPointer<AppSession> session);
  static QCoro::Task<void> refreshInBackground(QPointer<ConnectionPreparationCoordinator> self,
                                               QPointer<RouteStore> routeStore,
                                               QPointer<AppSession> session);

  SharedTask<QList<VPNRoute>> nodeRefreshTask_;
  std::optional<QList<VPNRoute>> refreshedRoutes_;
  SharedTask<void> autoBestTask_;
  bool didPrepareAutoBest_ = false;
};

}  // namespace corvane
