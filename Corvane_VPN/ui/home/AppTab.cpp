/*
 * Converts tabs to names and back, with one switch serving both directions.
 */
#include "ui/home/AppTab.h"

namespace corvane {

QString appTabName(AppTab tab) {
  switch (tab) {
    case AppTab::home:
      return QStringLiteral("home");
    case AppTab::subscription:
      return QStringLiteral("subscription");
    case AppTab::referral:
      return QStringLiteral("referral");
    case AppTab::me:
      return QStringLiteral("me");
  }
  return QStringLiteral("home");
}

std::optional<AppTab> appTabFromName(const QString& name) {
  // A new tab must be listed here too, or its name finds nothing. The match is case-sensitive.
  for (AppTab tab : {AppTab::home, AppTab::subscription, AppTab::referral, AppTab::me}) {
    if (appTabName(tab) == name) return tab;
  }
  return std::nullopt;
}

}  // namespace corvane
