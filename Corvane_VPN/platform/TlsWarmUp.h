#pragma once

namespace corvane {

// The TLS work of the first HTTPS request, done on a pool thread while the GUI thread goes on
// with the rest of the start: Qt loads its TLS backend (the plugin and OpenSSL), initializes
// OpenSSL, lists the default ciphers and looks through the system's certificate folders. Qt
// does all of that once per process, under its own lock, in whichever thread first needs it;
// without the warm-up that is the GUI thread creating the first request, before the first
// frame of a returning user's launch. A request created while the warm-up runs waits for it.
//
// Call once, on the GUI thread, after the application object exists. It loads what a request
// would load, so only a start that is about to make HTTPS requests calls it.
class TlsWarmUp final {
 public:
  static void start();
};

}  // namespace corvane
