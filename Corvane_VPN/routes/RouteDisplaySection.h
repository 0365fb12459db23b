#pragma once

#include <QList>
#include <QString>

#include "routes/VPNRoute.h"

namespace corvane {

// One country section of the region screen.
struct RouteDisplaySection {
  QString id;              // "country-" + upper-case country code
  QString title;           // countryName of the first route, else the upper-case code
  QList<VPNRoute> routes;  // in display-latency order

  bool operator==(const RouteDisplaySection&) const = default;
};

}  // namespace corvane
