#pragma once

#include <QString>
#include <memory>

#include "platform/QuicHandshaker.h"

namespace corvane {

// The QUIC probe module (libcorvane-quic-probe.so), opened on first use: the QUIC and TLS
// libraries it links cost memory and start-up time that most runs never need. Once opened, the
// module stays loaded for the life of the process.
class QuicProbeModule final {
 public:
  // `path` is the module's file; `extraCaFile` (PEM, optional) is trusted besides the system
  // trust store by the module's handshaker.
  QuicProbeModule(QString path, QString extraCaFile);
  ~QuicProbeModule();

  // The module's handshaker, made on the first call and the same afterwards. None when the module
  // cannot be opened or lacks its entry point: that is logged once, naming the module, and not
  // tried again.
  std::shared_ptr<QuicHandshaker> handshaker();

 private:
  QString path_;
  QString extraCaFile_;
  bool opened_ = false;
  std::shared_ptr<QuicHandshaker> handshaker_;

  Q_DISABLE_COPY_MOVE(QuicProbeModule)
};

}  // namespace corvane
