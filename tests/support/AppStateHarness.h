#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <memory>

#include "app/MacAppState.h"
#include "platform/HardwareIdentity.h"
#include "support/Clock.h"
#include "support/FakeBackend.h"
#include "support/FakeLatencyMeasurer.h"
#include "support/FakeSecretStore.h"
#include "support/FakeTunnelFlows.h"
#include "support/Preferences.h"

namespace corvane::test {

// Everything a MacAppState needs, with fakes: a backend that answers plans, bootstrap and nodes
// (or holds its answers), preferences in a temporary directory, a manual clock, instant latency
// probes and scripted tunnel steps.
class AppStateHarness {
 public:
  AppStateHarness();
  ~AppStateHarness();
  Q_DISABLE_COPY_MOVE(AppStateHarness)

  MacAppState::Dependencies dependencies();
  std::unique_ptr<MacAppState> makeState();

  void giveConsent(bool given = true);
  qsizetype requestCount(const QString& path) const { return backend.requestsTo(path).size(); }

  // What the backend answers.
  bool holdAnswers = false;
  qint64 freeRemainingMB = 500;
  QString deviceStatus = QStringLiteral("active");
  // Answer bootstrap requests with this failure status and code instead.
  std::optional<std::pair<int, QString>> bootstrapFailure;

  static QJsonObject plansBody();
  static QJsonObject nodesBody();
  QJsonObject bootstrapBody() const;

  QTemporaryDir dir;
  std::shared_ptr<Preferences> preferences;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<QNetworkAccessManager> network = std::make_shared<QNetworkAccessManager>();
  FakeBackend backend;
  std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
  std::shared_ptr<FakeLatencyMeasurer> measurer = std::make_shared<FakeLatencyMeasurer>();
  std::shared_ptr<FakeTunnelFlows> flows = std::make_shared<FakeTunnelFlows>();

 private:
  ScriptedReply answer(const RecordedRequest& request) const;
};

}  // namespace corvane::test
