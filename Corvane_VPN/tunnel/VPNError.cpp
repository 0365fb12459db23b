/*
 * Builds the tunnel control's own errors with fixed English texts and reduces other exceptions to
 * a short tag for the diagnostics log. The tag joins the readable name of the error's actual type
 * with a number found by trying the known error classes in turn; profileNotFound, for example,
 * gives "corvane::VPNError:1".
 */
#include "tunnel/VPNError.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "platform/TunnelProfileStore.h"
#include "platform/TunnelSession.h"
#include "session/AppSessionError.h"
#include "session/NetworkError.h"
#include "tunnel/MacSystemExtensionActivationError.h"

namespace corvane {

namespace {

QString typeName(const std::type_info& type) {
  int status = 0;
  // The demangled name is allocated with malloc, hence std::free as the deleter. If demangling
  // fails, the raw type name is used.
  std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  return QString::fromLatin1(status == 0 && demangled ? demangled.get() : type.name());
}

// A new error class needs its own branch here, or its tag ends in 0. Zero can also be a real code,
// as for dnsResolutionFailed.
int errorCode(const std::exception& error) {
  if (const auto* vpn = dynamic_cast<const VPNError*>(&error)) return vpn->code();
  if (const auto* account = dynamic_cast<const AppSessionError*>(&error)) {
    return static_cast<int>(account->kind());
  }
  if (const auto* network = dynamic_cast<const NetworkError*>(&error)) {
    return static_cast<int>(network->code());
  }
  if (const auto* session = dynamic_cast<const TunnelSessionError*>(&error)) {
    return session->numericCode();
  }
  if (const auto* store = dynamic_cast<const TunnelConfigurationError*>(&error)) {
    return store->numericCode();
  }
  if (const auto* activation = dynamic_cast<const MacSystemExtensionActivationError*>(&error)) {
    return static_cast<int>(activation->which());
  }
  if (const auto* request = dynamic_cast<const SystemExtensionRequestError*>(&error)) {
    return request->code();
  }
  return 0;
}

}  // namespace

VPNError VPNError::dnsResolutionFailed(const QString& detail) {
  return VPNError(Kind::dnsResolutionFailed, QStringLiteral("DNS resolution failed: ") + detail);
}

VPNError VPNError::profileNotFound() {
  return VPNError(Kind::profileNotFound, QStringLiteral("VPN profile not found."));
}

VPNError VPNError::invalidConfig() {
  return VPNError(Kind::invalidConfig, QStringLiteral("VPN config is invalid."));
}

QString describeError(const std::exception& error) {
  // typeid on the reference yields the thrown type, so callers must catch by reference; a copy as
  // std::exception would lose both name and code.
  return typeName(typeid(error)) + u':' + QString::number(errorCode(error));
}

}  // namespace corvane
