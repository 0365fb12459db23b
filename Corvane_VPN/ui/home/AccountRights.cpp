/*
 * Wraps a session in callables that ask it anew on every call, so no answer goes stale.
 */
#include "ui/home/AccountRights.h"

#include "routes/RouteList.h"
#include "session/AppSession.h"

namespace corvane {

AccountRights AccountRights::of(AppSession& session) {
  AccountRights rights;
  // The lambdas copy this plain pointer, so the session must outlive them; only notifier clears
  // itself.
  AppSession* s = &session;
  rights.isPlanExhausted = [s] { return s->isPlanExhausted(); };
  rights.canUseVPN = [s] { return s->canUseVPN(); };
  rights.hasProAccess = [s] { return s->hasProAccess(); };
  rights.accessBlockMessage = [s] { return s->accessBlockMessage(); };
  rights.refreshNodes = [s] { return RouteList::refreshedRoutes(s); };
  rights.notifier = s;
  return rights;
}

}  // namespace corvane
