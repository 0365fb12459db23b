#pragma once

#include <QObject>

namespace corvane {

// Holds the meta-object of the tunnel status so that QML can name its values
// (VPNConnectionStatus.connected, ...).
namespace VPNConnectionStatusMeta {
Q_NAMESPACE

// The tunnel status the screens show. The controller never sets `blocked`; screens show it like
// `disconnected`.
enum class VPNConnectionStatus {
  disconnected,  // no tunnel; the initial value
  connecting,    // a start is under way (also while the system reasserts the tunnel)
  disconnecting,
  connected,
  blocked,
};
Q_ENUM_NS(VPNConnectionStatus)

}  // namespace VPNConnectionStatusMeta

using VPNConnectionStatus = VPNConnectionStatusMeta::VPNConnectionStatus;

}  // namespace corvane
