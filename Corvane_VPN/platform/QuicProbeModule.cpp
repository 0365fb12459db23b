/*
 * Loads the QUIC probe module on the first handshaker() call, resolves its factory and keeps the
 * one handshaker that factory makes; later calls return the stored result.
 */
#include "platform/QuicProbeModule.h"

#include <QLibrary>

#include "platform/SystemLog.h"

namespace corvane {

QuicProbeModule::QuicProbeModule(QString path, QString extraCaFile)
    : path_(std::move(path)), extraCaFile_(std::move(extraCaFile)) {}

QuicProbeModule::~QuicProbeModule() = default;

std::shared_ptr<QuicHandshaker> QuicProbeModule::handshaker() {
  if (opened_) return handshaker_;
  // Set before loading, so a failed attempt also counts: later calls then return the still empty
  // handshaker_ without logging again.
  opened_ = true;
  // Never unloaded once in use: handshakes and the handshaker's destructor run the module's code.
  QLibrary library(path_);
  if (!library.load()) {
    qCWarning(SystemLog::speedTest()).noquote()
        << "QUIC measurements are unavailable: the QUIC probe module" << path_
        << "cannot be loaded:" << library.errorString();
    return nullptr;
  }
  auto factory =
      reinterpret_cast<QuicHandshakerFactory>(library.resolve(kQuicHandshakerFactorySymbol));
  if (factory == nullptr) {
    qCWarning(SystemLog::speedTest()).noquote()
        << "QUIC measurements are unavailable: the QUIC probe module" << path_
        << "lacks its entry point" << kQuicHandshakerFactorySymbol;
    // Nothing from the module has been called yet, so it can still be unloaded here.
    library.unload();
    return nullptr;
  }
  // The UTF-8 path is a temporary that lives only until this statement ends.
  handshaker_.reset(factory(extraCaFile_.toUtf8().constData()));
  return handshaker_;
}

}  // namespace corvane
