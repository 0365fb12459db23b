#pragma once

#include <QString>
#include <optional>

namespace corvane {

// How the selected route is chosen: by the store from measured latencies, or by the user.
// Stored and sent as its raw text, "auto" or "manual".
enum class RouteSelectionMode { automatic, manual };

inline QString rawText(RouteSelectionMode mode) {
  return mode == RouteSelectionMode::manual ? QStringLiteral("manual") : QStringLiteral("auto");
}

// The mode named by exactly "auto" or "manual"; any other text names none.
inline std::optional<RouteSelectionMode> routeSelectionModeFromRawText(const QString& text) {
  if (text == QLatin1String("auto")) return RouteSelectionMode::automatic;
  if (text == QLatin1String("manual")) return RouteSelectionMode::manual;
  return std::nullopt;
}

}  // namespace corvane
