#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <optional>

#include "support/AppError.h"

namespace corvane {

// One thing the user can connect to: a backend node, a location placeholder (a location visible
// in a tier without a node of that tier) or the built-in default route. Plain value; its JSON form
// uses the field names as keys and is what the routes snapshot stores.
struct VPNRoute {
  Q_GADGET
  // QML sees 64-bit numbers as doubles, so the identifier crosses as text.
  Q_PROPERTY(QString id READ idText)
  Q_PROPERTY(QString displayName MEMBER displayName)
  Q_PROPERTY(QString city MEMBER city)
  Q_PROPERTY(QString countryCode MEMBER countryCode)
  Q_PROPERTY(QString countryName READ countryNameText)
  Q_PROPERTY(QString flag MEMBER flag)
  Q_PROPERTY(QString protocolName MEMBER protocolName)
  Q_PROPERTY(QString tier MEMBER tier)
  Q_PROPERTY(bool hasNode READ hasNode)
  Q_PROPERTY(QString effectiveGroupKey READ effectiveGroupKey)
  Q_PROPERTY(QString latencyText READ latencyText)

 public:
  qint64 id = 0;
  QString displayName;
  QString city;
  QString countryCode;
  std::optional<QString> countryName;
  QString flag;
  QString protocolName;
  QString selectorTag;
  QString host;
  quint16 port = 0;
  std::optional<QString> nodeID;
  QString tier;
  std::optional<qint64> latencyMs;
  bool didTestLatency = false;
  std::optional<QString> locationKey;
  std::optional<QString> locationName;
  std::optional<QString> routeGroupKey;

  bool operator==(const VPNRoute&) const = default;

  // The key that groups the routes of one location and tier: `routeGroupKey`, else
  // tier + ":" + locationKey, else tier + ":" + countryCode + ":" + city.
  QString effectiveGroupKey() const;
  // True for protocols measured over QUIC instead of TCP.
  bool usesQUIC() const;
  // 1500...4000, derived only from the route's own fields: the stand-in latency of a route that
  // was tested without a value.
  qint64 stableScore() const;
  // The latency as the screens show it ("42 ms", "Timeout", "Not tested").
  QString latencyText() const;

  bool hasNode() const { return nodeID.has_value(); }
  QString idText() const { return QString::number(id); }
  QString countryNameText() const { return countryName.value_or(QString()); }

  QJsonObject toJson() const;
  // Throws RouteDecodeError naming the key when a required field is missing or mistyped.
  static VPNRoute fromJson(const QJsonObject& object);

  // The route shown while no stored or fetched routes are known.
  static VPNRoute builtInDefault();
};

class RouteDecodeError final : public AppError {
 public:
  using AppError::AppError;
};

// The JSON array form of a route list, as stored in the routes snapshot.
QByteArray encodeRoutes(const QList<VPNRoute>& routes);
// Fails as a whole (RouteDecodeError) when the data is no array or any element fails.
QList<VPNRoute> decodeRoutes(const QByteArray& data);

// djb2 over the text's Unicode code points in wrapping 64-bit arithmetic; never negative.
qint64 stableRouteID(const QString& nodeID, qint64 fallback);
qint64 placeholderRouteID(const QString& tier, const QString& locationKey);
// h = low 31 bits of (h * 31 + code point), starting at 0: "abc" gives 96354.
qint64 stableStringHash(const QString& text);
// The regional-indicator flag of a two-letter code; the globe for "UN" and anything else.
QString flagEmoji(const QString& countryCode);
// Every code point shifted by 127397; shifted values that are no valid code point are dropped.
QList<char32_t> regionalIndicatorScalars(const QString& text);
QString protocolDisplayName(const QString& name);

}  // namespace corvane

Q_DECLARE_METATYPE(corvane::VPNRoute)
