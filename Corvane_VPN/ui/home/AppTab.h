#pragma once

#include <QString>
#include <optional>

namespace corvane {

// The four tabs of the popover, in the tab bar's order. Not persisted.
enum class AppTab { home, subscription, referral, me };

// The name the screens use for a tab: "home", "subscription", "referral", "me".
QString appTabName(AppTab tab);
// The tab of a name; none for anything else.
std::optional<AppTab> appTabFromName(const QString& name);

}  // namespace corvane
