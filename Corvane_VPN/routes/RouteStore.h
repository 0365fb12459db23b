#pragma once

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "routes/LatencyMeasurer.h"
#include "routes/RouteDisplaySection.h"
#include "routes/RouteSelectionMode.h"
#include "routes/SpeedTestGate.h"
#include "routes/VPNRoute.h"

namespace corvane {

class Clock;
class Preferences;

// The route list and the user's route selection, kept across launches in the preferences; picks
// the selected route in automatic and manual mode and runs the speed test. Lives on the GUI
// thread for the life of the process.
class RouteStore final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QList<corvane::VPNRoute> routes READ routes NOTIFY routesChanged)
  // 64-bit identifiers cross into QML as decimal text.
  Q_PROPERTY(QString selectedRouteID READ selectedRouteIDText WRITE setSelectedRouteIDText NOTIFY
                 selectedRouteIDChanged)
  // Empty text stands for no group key.
  Q_PROPERTY(QString selectedRouteGroupKey READ selectedRouteGroupKeyText WRITE
                 setSelectedRouteGroupKeyText NOTIFY selectedRouteGroupKeyChanged)
  // "auto" or "manual".
  Q_PROPERTY(QString selectionMode READ selectionModeText WRITE setSelectionModeText NOTIFY
                 selectionModeChanged)
  Q_PROPERTY(bool isTestingLatency READ isTestingLatency NOTIFY isTestingLatencyChanged)
  Q_PROPERTY(bool didRunSpeedTest READ didRunSpeedTest NOTIFY didRunSpeedTestChanged)
  Q_PROPERTY(qint64 speedTestCooldownRemaining READ speedTestCooldownRemaining NOTIFY
                 speedTestCooldownRemainingChanged)
  Q_PROPERTY(bool didResolveAutoRouteFromProfile READ didResolveAutoRouteFromProfile WRITE
                 setDidResolveAutoRouteFromProfile NOTIFY didResolveAutoRouteFromProfileChanged)
  Q_PROPERTY(bool hasProAccess READ hasProAccess NOTIFY hasProAccessChanged)
  Q_PROPERTY(corvane::VPNRoute selectedRoute READ selectedRoute NOTIFY changed)
  Q_PROPERTY(QString selectionText READ selectionText NOTIFY changed)
  Q_PROPERTY(QString selectedLatencyText READ selectedLatencyText NOTIFY changed)
  Q_PROPERTY(bool isAutoSelectionSettled READ isAutoSelectionSettled NOTIFY changed)

 public:
  // Route position in a speed test's list -> measured milliseconds (none: no value).
  using SpeedTestResults = QMap<qint64, std::optional<qint64>>;
  using SpeedTestFuture = QFuture<std::optional<VPNRoute>>;
  // Reloads the node configuration and gives the rebuilt route list; never fails.
  using RefreshRoutes = std::function<QCoro::Task<QList<VPNRoute>>()>;

  static constexpr int kSpeedTestBatchSize = 20;

  RouteStore(Preferences& preferences, Clock& clock, LatencyMeasurer& measurer,
             QObject* parent = nullptr);
  ~RouteStore() override;
  Q_DISABLE_COPY_MOVE(RouteStore)

  const QList<VPNRoute>& routes() const { return routes_; }
  qint64 selectedRouteID() const { return selectedRouteID_; }
  const std::optional<QString>& selectedRouteGroupKey() const { return selectedRouteGroupKey_; }
  RouteSelectionMode selectionMode() const { return selectionMode_; }
  bool isTestingLatency() const { return isTestingLatency_; }
  bool didRunSpeedTest() const { return didRunSpeedTest_; }
  qint64 speedTestCooldownRemaining() const { return speedTestCooldownRemaining_; }
  bool didResolveAutoRouteFromProfile() const { return didResolveAutoRouteFromProfile_; }
  bool hasProAccess() const { return hasProAccess_; }

  // The screens write the selection directly, then call persistSelection().
  void setSelectedRouteID(qint64 id);
  void setSelectedRouteGroupKey(std::optional<QString> key);
  void setSelectionMode(RouteSelectionMode mode);
  void setDidResolveAutoRouteFromProfile(bool resolved);

  Q_INVOKABLE void persistSelection();
  void saveRoutesSnapshot();

  // Routes with a node; pro routes only when `includePro`.
  QList<VPNRoute> eligibleRoutes(bool includePro) const;
  // The eligible route with the lowest measured latency; the first of equals.
  std::optional<VPNRoute> bestRoute(bool includePro) const;
  // The first-ranked member of `routes` (node first, display latency, id).
  static std::optional<VPNRoute> bestRoute(const QList<VPNRoute>& routes);
  // The route shown and used as the selection; never none.
  VPNRoute selectedRoute() const;
  bool isAutoSelectionSettled() const;
  QString selectionText() const;
  QString selectedLatencyText() const;

  // Selects the first route of `nodeID` (the backend's choice); none when no route has it.
  std::optional<VPNRoute> selectRoute(const QString& nodeID, RouteSelectionMode mode);
  // Node identifiers of the eligible routes, lowest measured latency first.
  QStringList autoCandidateNodeIDs(bool includePro) const;
  // Takes a freshly built route list; an empty list is ignored.
  void applyRefreshedRoutes(const QList<VPNRoute>& refreshed);
  void updateProAccess(bool hasProAccess);
  // The selection kept in the VPN profile.
  void restoreSavedProfileSelection(std::optional<qint64> routeID,
                                    std::optional<RouteSelectionMode> mode);
  // Publishes the remaining cooldown and counts it down to 0.
  void startCooldownTicker();

  static QList<VPNRoute> groupRepresentatives(const QList<VPNRoute>& routes);
  static QList<RouteDisplaySection> countrySections(const QList<VPNRoute>& routes);
  static QHash<QString, QList<VPNRoute>> groupRoutes(const QList<VPNRoute>& routes);
  static QList<VPNRoute> routesInSectionOrder(const QList<VPNRoute>& routes);

  // The route to connect. In automatic mode it may run (or join) a speed test and wait for it.
  QCoro::Task<VPNRoute> routeForConnection(bool includePro);

  // Joins the running speed test, or starts one; none when the gate refuses. The future gives the
  // best measured route after the test.
  std::optional<SpeedTestFuture> startSpeedTest(bool includePro, RefreshRoutes refreshRoutes = {});
  // Writes a measured value into the first route with the same node, host and port.
  void applyLatency(std::optional<qint64> milliseconds, const VPNRoute& route);

 signals:
  void routesChanged();
  void selectedRouteIDChanged();
  void selectedRouteGroupKeyChanged();
  void selectionModeChanged();
  void isTestingLatencyChanged();
  void didRunSpeedTestChanged();
  void speedTestCooldownRemainingChanged();
  void didResolveAutoRouteFromProfileChanged();
  void hasProAccessChanged();
  // Any published field changed.
  void changed();

 private:
  using ResultHandler = std::function<void(qint64 position, std::optional<qint64> milliseconds)>;

  QString selectedRouteIDText() const { return QString::number(selectedRouteID_); }
  void setSelectedRouteIDText(const QString& text);
  QString selectedRouteGroupKeyText() const { return selectedRouteGroupKey_.value_or(QString()); }
  void setSelectedRouteGroupKeyText(const QString& text);
  QString selectionModeText() const { return rawText(selectionMode_); }
  void setSelectionModeText(const QString& text);

  void setRoutes(QList<VPNRoute> routes);
  void setTestingLatency(bool testing);
  void setDidRunSpeedTest(bool didRun);
  void setCooldownRemaining(qint64 seconds);
  void setHasProAccess(bool hasProAccess);
  bool hasRoute(qint64 id) const;

  QList<VPNRoute> loadRoutesSnapshot() const;
  QList<VPNRoute> mergeWithSnapshot(QList<VPNRoute> refreshed) const;
  void tickCooldown();

  QCoro::Task<std::optional<VPNRoute>> runSpeedTest(bool includePro, RefreshRoutes refreshRoutes);
  static QCoro::Task<SpeedTestResults> probeRoutes(LatencyMeasurer* measurer,
                                                   QList<VPNRoute> routes, QSet<qint64> ids,
                                                   int batchSize, ResultHandler onResult);
  static QCoro::Task<SpeedTestResults> probeThroughTunnel(LatencyMeasurer* measurer,
                                                          QList<VPNRoute> routes,
                                                          QList<qint64> positions, int batchSize,
                                                          ResultHandler onResult);
  static QCoro::Task<SpeedTestResults> probeDirectly(LatencyMeasurer* measurer,
                                                     QList<VPNRoute> routes,
                                                     QList<qint64> positions, int batchSize,
                                                     ResultHandler onResult);
  std::optional<VPNRoute> applySpeedTestResults(const SpeedTestResults& results,
                                                const QList<VPNRoute>& runRoutes, bool includePro);
  void finishSpeedTest();

  Preferences& preferences_;
  Clock& clock_;
  LatencyMeasurer& measurer_;

  QList<VPNRoute> routes_;
  qint64 selectedRouteID_ = 1;
  std::optional<QString> selectedRouteGroupKey_;
  RouteSelectionMode selectionMode_ = RouteSelectionMode::automatic;
  bool isTestingLatency_ = false;
  bool didRunSpeedTest_ = false;
  qint64 speedTestCooldownRemaining_ = 0;
  bool didResolveAutoRouteFromProfile_ = false;
  bool hasProAccess_ = false;

  SpeedTestGate speedTestGate_;
  std::optional<SpeedTestFuture> speedTestTask_;
  // A child named "speedTestCooldownTicker", so that a test can wait for its ticks.
  QTimer cooldownTicker_{this};
};

}  // namespace corvane
