#pragma once

#include <QFuture>

namespace corvane {

// The TLS work of the first HTTPS request, done on a pool thread: Qt loads its TLS backend (the
// plugin and OpenSSL), initializes OpenSSL, lists the default ciphers and looks through the
// system's certificate folders. Qt does all of that once per process, under its own lock, in
// whichever thread first needs it; otherwise that is the GUI thread creating the first request,
// which then stops drawing for as long. A request created while the warm-up runs waits for it.
//
// The future finishes when the set-up is done; a request created then finds it done. Starting
// it again costs a pool task that finds the set-up done.
class TlsWarmUp final {
 public:
  static QFuture<void> start();
};

}  // namespace corvane
