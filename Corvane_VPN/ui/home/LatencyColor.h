#pragma once

#include <QColor>

namespace corvane {

struct VPNRoute;

// The colour of a route's latency text: deep red for a placeholder (even with a value), then by
// the measured value (≤ 299 ms green, 300…799 orange, ≥ 800 red), deep red for a test without a
// value, else `fallback` (an untested route).
QColor latencyColor(const VPNRoute& route, const QColor& fallback);

// The platform's standard orange and grey, which the palette does not hold.
const QColor& standardOrange();
const QColor& standardGray();

}  // namespace corvane
