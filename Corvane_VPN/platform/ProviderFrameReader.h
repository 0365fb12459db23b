#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <optional>

namespace corvane {

// Cuts a byte stream into the JSON objects of its frames (see ProviderFrame). Feed it what the
// socket delivered, then take frames until none is complete. A length over the cap, a body that
// is not a JSON object, or bytes after a violation throw ProviderFrameError: the connection is
// beyond repair then and must be closed.
class ProviderFrameReader final {
 public:
  void append(const QByteArray& bytes);
  // The next complete frame's object, or none when more bytes are needed.
  std::optional<QJsonObject> next();
  // Whether bytes of a frame not yet complete are held.
  bool holdsPartialFrame() const { return !buffer_.isEmpty(); }

 private:
  QByteArray buffer_;
  bool broken_ = false;
};

}  // namespace corvane
