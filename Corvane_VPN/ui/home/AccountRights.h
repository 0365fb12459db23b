#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "routes/VPNRoute.h"

namespace corvane {

class AppSession;

// What the home screen and the region picker read of the account: the plan and device rights and
// the node refresh. The app takes them from AppSession; tests give fixed answers.
struct AccountRights {
  std::function<bool()> isPlanExhausted;
  std::function<bool()> canUseVPN;
  std::function<bool()> hasProAccess;
  std::function<std::optional<QString>()> accessBlockMessage;
  // Reloads the node configuration and gives the rebuilt route list; never fails.
  std::function<QCoro::Task<QList<VPNRoute>>()> refreshNodes;
  // Emits `changed()` whenever any of the answers above may have changed; may be null.
  QPointer<QObject> notifier;

  static AccountRights of(AppSession& session);
};

}  // namespace corvane
