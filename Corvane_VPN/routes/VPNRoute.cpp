/*
 * Converts routes to JSON and back, and derives identifiers, group keys, scores, flags and display
 * texts from their fields. encodeRoutes() and decodeRoutes() pass a list through toJson() and
 * fromJson(); unset optionals are left out, while a missing or mistyped required field throws, so
 * one bad route rejects the whole list. The hashes depend on nothing but their input text, which
 * keeps identifiers and scores equal from one launch to the next; changing a hash constant or the
 * order of the hashed parts changes them.
 */
#include "routes/VPNRoute.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <limits>

#include "l10n/Localization.h"

namespace corvane {

namespace {

constexpr char32_t kGlobe = 0x1F310;
constexpr char32_t kRegionalIndicatorOffset = 127397;  // "A" + offset = U+1F1E6
constexpr quint64 kDjb2Start = 5381;
constexpr qint64 kScoreModulus = 2501;
constexpr qint64 kScoreBase = 1500;
constexpr quint64 kLow31Bits = 0x7FFF'FFFF;

// djb2 over code points. Unsigned arithmetic wraps by definition; the bits are those of the
// signed wrapping computation.
qint64 djb2(const QString& text) {
  quint64 hash = kDjb2Start;
  // toUcs4() joins surrogate pairs, so a character outside the basic plane is one step, not two.
  // For "a" the result is 5381 * 33 + 97 = 177670.
  for (const char32_t scalar : text.toUcs4()) hash = hash * 33 + scalar;
  return static_cast<qint64>(hash);
}

// |h| of a hash that is not the smallest 64-bit value.
qint64 magnitude(qint64 hash) { return hash < 0 ? -hash : hash; }

// Characters as the user sees them (grapheme clusters), not UTF-16 units.
qsizetype characterCount(const QString& text) {
  // Printable text below the combining marks is one character per unit; skip the finder there.
  const bool simple = std::all_of(text.cbegin(), text.cend(), [](QChar unit) {
    // Control characters are left to the finder because CR LF is two units but one cluster. From
    // U+0300 up, combining marks and surrogates can join several units into one.
    return unit.unicode() >= 0x20 && unit.unicode() < 0x300 && unit.unicode() != 0x7F;
  });
  if (simple) return text.size();
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  // The finder starts at position 0, so each successful step closes one cluster.
  qsizetype count = 0;
  while (finder.toNextBoundary() != -1) ++count;
  return count;
}

bool isValidScalar(char32_t value) {
  return value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
}

[[noreturn]] void failKey(const QString& key, const char* problem) {
  throw RouteDecodeError(QStringLiteral("route.%1: %2").arg(key, QLatin1String(problem)));
}

QJsonValue requiredValue(const QJsonObject& object, const QString& key) {
  const auto found = object.constFind(key);
  // An explicit null counts as missing, just as the optional readers treat it as no value.
  if (found == object.constEnd() || found->isNull()) failKey(key, "missing");
  return *found;
}

QString requiredString(const QJsonObject& object, const QString& key) {
  const QJsonValue value = requiredValue(object, key);
  if (!value.isString()) failKey(key, "not a string");
  return value.toString();
}

// An integer that the parser kept exact: a whole number within the 64-bit range.
std::optional<qint64> exactInteger(const QJsonValue& value) {
  if (!value.isDouble()) return std::nullopt;
  // toInteger() returns its default when the number is not an exact integer. Two different
  // defaults tell that apart from a real 0 or 1: 1.5 gives 0 and then 1, while a stored 0 gives 0
  // both times.
  const qint64 low = value.toInteger(0);
  if (low != value.toInteger(1)) return std::nullopt;
  return low;
}

qint64 requiredInteger(const QJsonObject& object, const QString& key) {
  const auto number = exactInteger(requiredValue(object, key));
  if (!number) failKey(key, "not an integer");
  return *number;
}

std::optional<QString> optionalString(const QJsonObject& object, const QString& key) {
  const QJsonValue value = object.value(key);
  if (value.isUndefined() || value.isNull()) return std::nullopt;
  // A value that is present but of the wrong type throws, so damaged data is not mistaken for an
  // unset field.
  if (!value.isString()) failKey(key, "not a string");
  return value.toString();
}

std::optional<qint64> optionalInteger(const QJsonObject& object, const QString& key) {
  const QJsonValue value = object.value(key);
  if (value.isUndefined() || value.isNull()) return std::nullopt;
  const auto number = exactInteger(value);
  if (!number) failKey(key, "not an integer");
  return number;
}

void putOptional(QJsonObject& object, const QString& key, const std::optional<QString>& value) {
  if (value) object.insert(key, *value);
}

}  // namespace

QString VPNRoute::effectiveGroupKey() const {
  // The most specific key wins, and a key that is set but empty is still used. With neither key,
  // tier "free", country "US" and city "Dallas" give "free:US:Dallas".
  if (routeGroupKey) return *routeGroupKey;
  if (locationKey) return tier + u':' + *locationKey;
  return tier + u':' + countryCode + u':' + city;
}

// Lower-casing first makes both the raw names and the texts from protocolDisplayName() match.
bool VPNRoute::usesQUIC() const {
  const QString lowered = protocolName.toLower();
  return lowered == QLatin1String("hysteria2") || lowered == QLatin1String("hy2") ||
         lowered == QLatin1String("tuic");
}

// The hash is never negative, so the remainder lies in 0..2500 and the score in 1500..4000. It
// changes only with the four fields joined here, not with a new measurement.
qint64 VPNRoute::stableScore() const {
  const QString text =
      QString::number(id) + u'|' + host + u'|' + QString::number(port) + u'|' + selectorTag;
  return stableStringHash(text) % kScoreModulus + kScoreBase;
}

QString VPNRoute::latencyText() const {
  // The order matters: a route without a node reads as a timeout even if it holds a latency. A
  // tested route without a value shows stableScore(), a number derived from its fields and not a
  // measured time.
  if (!nodeID) return localized(QStringLiteral("Timeout"));
  if (latencyMs) return QString::number(*latencyMs) + QStringLiteral(" ms");
  if (didTestLatency) return QString::number(stableScore()) + QStringLiteral(" ms");
  return localized(QStringLiteral("Not tested"));
}

QJsonObject VPNRoute::toJson() const {
  QJsonObject object;
  // Hashed identifiers can exceed 2^53, beyond which a double cannot hold every integer; the
  // 64-bit constructor keeps them exact.
  object.insert(QStringLiteral("id"), QJsonValue(id));
  object.insert(QStringLiteral("displayName"), displayName);
  object.insert(QStringLiteral("city"), city);
  object.insert(QStringLiteral("countryCode"), countryCode);
  putOptional(object, QStringLiteral("countryName"), countryName);
  object.insert(QStringLiteral("flag"), flag);
  object.insert(QStringLiteral("protocolName"), protocolName);
  object.insert(QStringLiteral("selectorTag"), selectorTag);
  object.insert(QStringLiteral("host"), host);
  object.insert(QStringLiteral("port"), QJsonValue(qint64{port}));
  putOptional(object, QStringLiteral("nodeID"), nodeID);
  object.insert(QStringLiteral("tier"), tier);
  if (latencyMs) object.insert(QStringLiteral("latencyMs"), QJsonValue(*latencyMs));
  object.insert(QStringLiteral("didTestLatency"), didTestLatency);
  putOptional(object, QStringLiteral("locationKey"), locationKey);
  putOptional(object, QStringLiteral("locationName"), locationName);
  putOptional(object, QStringLiteral("routeGroupKey"), routeGroupKey);
  return object;
}

VPNRoute VPNRoute::fromJson(const QJsonObject& object) {
  VPNRoute route;
  route.id = requiredInteger(object, QStringLiteral("id"));
  route.displayName = requiredString(object, QStringLiteral("displayName"));
  route.city = requiredString(object, QStringLiteral("city"));
  route.countryCode = requiredString(object, QStringLiteral("countryCode"));
  route.countryName = optionalString(object, QStringLiteral("countryName"));
  route.flag = requiredString(object, QStringLiteral("flag"));
  route.protocolName = requiredString(object, QStringLiteral("protocolName"));
  route.selectorTag = requiredString(object, QStringLiteral("selectorTag"));
  route.host = requiredString(object, QStringLiteral("host"));
  const qint64 port = requiredInteger(object, QStringLiteral("port"));
  // Has to precede the cast, which would wrap 65536 to 0.
  if (port < 0 || port > 65535) failKey(QStringLiteral("port"), "out of range");
  route.port = static_cast<quint16>(port);
  route.nodeID = optionalString(object, QStringLiteral("nodeID"));
  route.tier = requiredString(object, QStringLiteral("tier"));
  route.latencyMs = optionalInteger(object, QStringLiteral("latencyMs"));
  const QJsonValue tested = requiredValue(object, QStringLiteral("didTestLatency"));
  if (!tested.isBool()) failKey(QStringLiteral("didTestLatency"), "not a Boolean");
  route.didTestLatency = tested.toBool();
  route.locationKey = optionalString(object, QStringLiteral("locationKey"));
  route.locationName = optionalString(object, QStringLiteral("locationName"));
  route.routeGroupKey = optionalString(object, QStringLiteral("routeGroupKey"));
  return route;
}

VPNRoute VPNRoute::builtInDefault() {
  VPNRoute route;
  route.id = 1;
  route.displayName = QStringLiteral("Auto");
  route.countryCode = QStringLiteral("UN");
  route.flag = QString::fromUcs4(&kGlobe, 1);
  route.protocolName = QStringLiteral("Remote");
  route.selectorTag = QStringLiteral("remote-placeholder");
  route.tier = QStringLiteral("free");
  return route;
}

QByteArray encodeRoutes(const QList<VPNRoute>& routes) {
  QJsonArray array;
  for (const VPNRoute& route : routes) array.append(route.toJson());
  return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QList<VPNRoute> decodeRoutes(const QByteArray& data) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(data, &error);
  // An empty array passes and gives an empty list; an object at the top level does not.
  if (error.error != QJsonParseError::NoError || !document.isArray()) {
    throw RouteDecodeError(QStringLiteral("routes: not a JSON array"));
  }
  const QJsonArray array = document.array();
  QList<VPNRoute> routes;
  routes.reserve(array.size());
  for (const QJsonValue& element : array) {
    if (!element.isObject()) throw RouteDecodeError(QStringLiteral("route: not an object"));
    routes.append(VPNRoute::fromJson(element.toObject()));
  }
  return routes;
}

qint64 stableRouteID(const QString& nodeID, qint64 fallback) {
  const qint64 hash = djb2(nodeID);
  // Negating the smallest 64-bit value would overflow, so it is caught before magnitude(). Hashes
  // h and -h share one identifier.
  if (hash == std::numeric_limits<qint64>::min()) return fallback;
  return magnitude(hash);
}

qint64 placeholderRouteID(const QString& tier, const QString& locationKey) {
  // The prefix is part of the hashed text, so "free" and "us" hash as "placeholder:free:us" and
  // not as a bare node identifier would.
  const qint64 hash = djb2(QStringLiteral("placeholder:") + tier + u':' + locationKey);
  if (hash == std::numeric_limits<qint64>::min()) return 1;
  return magnitude(hash);
}

qint64 stableStringHash(const QString& text) {
  quint64 hash = 0;
  // Masking at each step keeps the hash within 31 bits, so the next product cannot overflow and
  // the signed result is never negative. For "ab": 97 * 31 + 98 = 3105.
  for (const char32_t scalar : text.toUcs4()) hash = (hash * 31 + scalar) & kLow31Bits;
  return static_cast<qint64>(hash);
}

QList<char32_t> regionalIndicatorScalars(const QString& text) {
  QList<char32_t> shifted;
  for (const char32_t scalar : text.toUcs4()) {
    // Widened to 64 bits so that the sum cannot wrap before the range check. "U" (85) becomes
    // 127482, U+1F1FA. Only the range is checked, not that the input is a letter.
    const quint64 value = quint64{scalar} + kRegionalIndicatorOffset;
    if (value <= 0x10FFFF && isValidScalar(static_cast<char32_t>(value))) {
      shifted.append(static_cast<char32_t>(value));
    }
  }
  return shifted;
}

QString flagEmoji(const QString& countryCode) {
  const QString upper = countryCode.toUpper();
  // Counted after upper-casing, which can change the length: "ß" becomes "SS". A code that is not
  // two characters long gets the globe, as does "UN", the code of builtInDefault().
  if (characterCount(upper) != 2 || upper == QLatin1String("UN"))
    return QString::fromUcs4(&kGlobe, 1);
  const QList<char32_t> scalars = regionalIndicatorScalars(upper);
  // Two adjacent regional indicators are drawn as one flag: "US" gives U+1F1FA U+1F1F8.
  return QString::fromUcs4(scalars.constData(), scalars.size());
}

QString protocolDisplayName(const QString& name) {
  const QString lowered = name.toLower();
  if (lowered == QLatin1String("shadowsocks")) return QStringLiteral("Shadowsocks");
  if (lowered == QLatin1String("vmess")) return QStringLiteral("VMess");
  if (lowered == QLatin1String("trojan")) return QStringLiteral("Trojan");
  if (lowered == QLatin1String("vless")) return QStringLiteral("VLESS");
  if (lowered == QLatin1String("hysteria2") || lowered == QLatin1String("hy2")) {
    return QStringLiteral("Hysteria2");
  }
  if (lowered == QLatin1String("tuic")) return QStringLiteral("TUIC");
  // Other names pass through with their case unchanged; only an empty one is replaced.
  if (name.isEmpty()) return QStringLiteral("Unknown");
  return name;
}

}  // namespace corvane
