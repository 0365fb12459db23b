#pragma once

#include <QJsonObject>
#include <QString>

#include "routes/VPNRoute.h"

namespace corvane::test {

// The free Tokyo node on this machine's loopback address: the backend's answer to a config request
// for it, whose node carries `password`, and the route the route list makes of that node.
inline QJsonObject loopbackTokyoConfigAnswer(const QString& password) {
  return QJsonObject{{"ok", true},
                     {"plan", "free"},
                     {"node", QJsonObject{{"id", "free-jp-tyo-1"},
                                          {"name", "FREE-JP-TYO-1"},
                                          {"protocol", "trojan"},
                                          {"host", "127.0.0.1"},
                                          {"port", 443},
                                          {"tier", "free"},
                                          {"config", QJsonObject{{"password", password}}}}}};
}

inline VPNRoute loopbackTokyoRoute() {
  VPNRoute route;
  route.id = 101;
  route.displayName = QStringLiteral("Tokyo");
  route.selectorTag = QStringLiteral("free-jp-tyo-1");
  route.host = QStringLiteral("127.0.0.1");
  route.port = 443;
  route.nodeID = QStringLiteral("free-jp-tyo-1");
  route.tier = QStringLiteral("free");
  route.locationKey = QStringLiteral("jp-tokyo");
  return route;
}

}  // namespace corvane::test
