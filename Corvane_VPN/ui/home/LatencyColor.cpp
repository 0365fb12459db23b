/*
 * Maps a route's state to a text colour by testing in a fixed order: missing node, measured
 * latency, failed test, then the caller's fallback.
 */
#include "ui/home/LatencyColor.h"

#include "app/Palette.h"
#include "routes/VPNRoute.h"

namespace corvane {

QColor latencyColor(const VPNRoute& route, const QColor& fallback) {
  if (!route.nodeID) return paletteDeepRed();
  if (route.latencyMs) {
    const qint64 ms = *route.latencyMs;
    if (ms <= 299) return paletteGreen();
    if (ms <= 799) return standardOrange();
    return paletteRed();
  }
  // Reached only without a measured value, so a finished test here produced no latency.
  if (route.didTestLatency) return paletteDeepRed();
  return fallback;
}

const QColor& standardOrange() {
  static const QColor color(255, 149, 0);
  return color;
}

const QColor& standardGray() {
  static const QColor color(142, 142, 147);
  return color;
}

}  // namespace corvane
