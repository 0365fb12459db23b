#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

struct addrinfo;

namespace corvane {

class DiagnosticsLog;

// Turns the node's host into an IPv4 address before a tunnel starts, and puts that address in
// place of the host in the node outbound of the configuration document. The same address is
// handed to the provider as the protected server address.
class HostResolver final {
 public:
  // What a lookup found: the first IPv4 address, or the resolver's text for its failure.
  struct LookupResult {
    std::optional<QString> address;
    QString failureDetail;
  };
  // A blocking lookup of an IPv4 address for a host (its UTF-8 bytes). Runs on a worker thread.
  using Lookup = std::function<LookupResult(const QByteArray& host)>;

  struct ResolvedConfig {
    QString config;            // the document, with the selected outbound's "server" replaced
    QString protectedAddress;  // the IPv4 address the tunnel must keep reachable
  };

  // `lookup` defaults to the system resolver (systemLookup).
  explicit HostResolver(const DiagnosticsLog& diagnostics, Lookup lookup = {});

  // Whether `host` is a dotted IPv4 address as inet_pton reads one ("1.2.3" is not).
  static bool isIPv4Literal(const QString& host);

  // getaddrinfo for IPv4 stream sockets (AI_ADDRCONFIG), the first usable entry.
  static LookupResult systemLookup(const QByteArray& host);
  // The first entry of `list` that is an IPv4 address, in dotted form.
  static std::optional<QString> firstIPv4Address(const addrinfo* list);

  // The first IPv4 address of `host`, looked up off the GUI thread. Throws
  // VPNError::dnsResolutionFailed with the resolver's text, or "No IPv4 address".
  QCoro::Task<QString> resolveIPv4Address(QString host) const;

  // An IPv4 literal host leaves `config` as it is; a name is resolved and replaces the "server"
  // of the first outbound tagged `tag` (the document is written again with sorted keys). Throws
  // the resolution failure, StrictJsonError when `config` is not JSON, or VPNError::invalidConfig
  // when it is not a document with a list of outbound objects.
  QCoro::Task<ResolvedConfig> resolveSelectedHost(QString config, QString tag, QString host) const;

 private:
  const DiagnosticsLog& diagnostics_;
  Lookup lookup_;
};

}  // namespace corvane
