/*
 * Replaces a node's host name with a numeric IPv4 address before a tunnel starts. A host that is
 * already a literal passes straight through resolveSelectedHost; any other host is first looked up
 * by resolveIPv4Address on a pool thread, and only then is the configuration parsed and rewritten.
 * The lookup reports failure as a value, which becomes an exception once the coroutine has
 * resumed. Progress is logged in fixed texts that contain neither the host nor the address.
 */
#include "tunnel/HostResolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QCoroFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent>
#include <algorithm>
#include <memory>

#include "support/StrictJsonError.h"
#include "tunnel/DiagnosticsLog.h"
#include "tunnel/VPNError.h"

namespace corvane {

namespace {

constexpr auto kNoIPv4Address = "No IPv4 address";

}  // namespace

// An empty std::function tests as false, so the default argument selects systemLookup. The log is
// held by reference and must outlive this object.
HostResolver::HostResolver(const DiagnosticsLog& diagnostics, Lookup lookup)
    : diagnostics_(diagnostics), lookup_(lookup ? std::move(lookup) : Lookup(&systemLookup)) {}

bool HostResolver::isIPv4Literal(const QString& host) {
  in_addr address{};
  return ::inet_pton(AF_INET, host.toUtf8().constData(), &address) == 1;
}

std::optional<QString> HostResolver::firstIPv4Address(const addrinfo* list) {
  for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
    // The family test has to come before the cast below: only an AF_INET entry points to a
    // sockaddr_in.
    if (entry->ai_family != AF_INET || !entry->ai_addr) continue;
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) {
      return QString::fromLatin1(text);
    }
  }
  return std::nullopt;
}

HostResolver::LookupResult HostResolver::systemLookup(const QByteArray& host) {
  addrinfo hints{};
  hints.ai_flags = AI_ADDRCONFIG;
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* list = nullptr;
  const int code = ::getaddrinfo(host.constData(), nullptr, &hints, &list);
  // On failure the list stays null and unique_ptr then skips its deleter, so freeaddrinfo gets
  // only a real list. The list is freed on every return below, which is fine because
  // firstIPv4Address copies the text out.
  const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(list, &::freeaddrinfo);
  if (code != 0 || !list) return {std::nullopt, QString::fromLocal8Bit(::gai_strerror(code))};
  if (auto address = firstIPv4Address(list)) return {std::move(address), {}};
  return {std::nullopt, QLatin1String(kNoIPv4Address)};
}

QCoro::Task<QString> HostResolver::resolveIPv4Address(QString host) const {
  // The resolver blocks its thread for as long as DNS takes: never the GUI thread.
  QFuture<LookupResult> lookup = QtConcurrent::run(lookup_, host.toUtf8());
  const LookupResult result = co_await lookup;
  if (!result.address) throw VPNError::dnsResolutionFailed(result.failureDetail);
  co_return *result.address;
}

QCoro::Task<HostResolver::ResolvedConfig> HostResolver::resolveSelectedHost(QString config,
                                                                            QString tag,
                                                                            QString host) const {
  // Taken before the first suspension, so the code after the co_await reads no member of this
  // object; the log itself must still exist then.
  const DiagnosticsLog& diagnostics = diagnostics_;
  if (isIPv4Literal(host)) {
    diagnostics.appendDiagnostic(QStringLiteral("app: selected route already uses IP host"));
    co_return ResolvedConfig{std::move(config), std::move(host)};
  }

  // The lookup precedes parsing, so with both a dead host and a malformed document the caller sees
  // the DNS failure.
  QString address = co_await resolveIPv4Address(host);
  diagnostics.appendDiagnostic(QStringLiteral("app: selected host resolution completed"));

  QJsonParseError parseError{};
  const QJsonDocument document = QJsonDocument::fromJson(config.toUtf8(), &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    throw StrictJsonError(QString(), parseError.errorString());
  }
  if (!document.isObject()) throw VPNError::invalidConfig();
  QJsonObject root = document.object();
  const QJsonValue outboundsValue = root.value(QStringLiteral("outbounds"));
  if (!outboundsValue.isArray()) throw VPNError::invalidConfig();
  QJsonArray outbounds = outboundsValue.toArray();
  // Every entry is checked, also those after the selected one: a single non-object rejects the
  // whole document.
  for (const QJsonValue& outbound : outbounds) {
    if (!outbound.isObject()) throw VPNError::invalidConfig();
  }

  const auto selected =
      std::find_if(outbounds.begin(), outbounds.end(), [&](const QJsonValue& outbound) {
        const QJsonValue outboundTag = outbound.toObject().value(QStringLiteral("tag"));
        return outboundTag.isString() && outboundTag.toString() == tag;
      });
  // An unknown tag is no error: the text goes back unchanged, yet the resolved address is still
  // returned as the protected one.
  if (selected == outbounds.end()) {
    diagnostics.appendDiagnostic(QStringLiteral("app: selected outbound tag not found"));
    co_return ResolvedConfig{std::move(config), std::move(address)};
  }

  QJsonObject outbound = selected->toObject();
  outbound.insert(QStringLiteral("server"), address);
  *selected = outbound;
  diagnostics.appendDiagnostic(
      QStringLiteral("app: selected outbound server replaced with resolved address"));
  root.insert(QStringLiteral("outbounds"), outbounds);
  co_return ResolvedConfig{QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented)),
                           std::move(address)};
}

}  // namespace corvane
