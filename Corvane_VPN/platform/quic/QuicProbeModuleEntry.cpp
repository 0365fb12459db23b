// The entry point of the QUIC probe module (libcorvane-quic-probe.so), which the application
// opens on its first QUIC measurement. Everything else in the module stays hidden.
#include <type_traits>

#include "platform/QuicHandshaker.h"
#include "platform/quic/GnutlsQuicHandshaker.h"

extern "C" Q_DECL_EXPORT corvane::QuicHandshaker* corvane_quic_handshaker_create(
    const char* extraCaFile) {
  return new corvane::GnutlsQuicHandshaker(QString::fromUtf8(extraCaFile));
}

static_assert(
    std::is_same_v<decltype(&corvane_quic_handshaker_create), corvane::QuicHandshakerFactory>);
