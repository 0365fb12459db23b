#pragma once

#include <QJsonObject>
#include <chrono>

namespace corvane::provider {

// How the stand-in provider behaves; set from the command line and changeable at run time by a
// "control" frame, so that tests can script the extension's failures.
struct ProviderBehaviour {
  std::chrono::milliseconds connectDelay{300};  // connecting → connected
  bool stayConnecting = false;                  // never reach connected
  bool refuseStart = false;                     // every start ends disconnected
  std::chrono::milliseconds dropAfter{-1};      // after a start, drop to disconnected (-1: never)
  std::chrono::milliseconds replyDelay{0};      // hold provider-message replies this long
  bool garbleReplies = false;  // answer provider messages with a payload that is not base64
  std::chrono::milliseconds probeTimeout{1500};  // per latency target

  // Applies the keys present in `settings` ("connectDelayMs", "stayConnecting", "refuseStart",
  // "dropAfterMs", "replyDelayMs", "garbleReplies", "probeTimeoutMs"); other keys are ignored.
  void apply(const QJsonObject& settings) {
    using std::chrono::milliseconds;
    auto millis = [&](const char* key, milliseconds& target) {
      if (settings.value(key).isDouble()) target = milliseconds(settings.value(key).toInteger());
    };
    auto flag = [&](const char* key, bool& target) {
      if (settings.value(key).isBool()) target = settings.value(key).toBool();
    };
    millis("connectDelayMs", connectDelay);
    flag("stayConnecting", stayConnecting);
    flag("refuseStart", refuseStart);
    millis("dropAfterMs", dropAfter);
    millis("replyDelayMs", replyDelay);
    flag("garbleReplies", garbleReplies);
    millis("probeTimeoutMs", probeTimeout);
  }
};

}  // namespace corvane::provider
