#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

#include "platform/TunnelProfileStore.h"
#include "support/AppError.h"

namespace corvane {

// A frame that breaks the wire rules: too large, not a JSON object, or missing what it must carry.
class ProviderFrameError final : public AppError {
 public:
  using AppError::AppError;
};

// The wire between a tunnel session and the tunnel provider process: each frame is a 4-byte
// big-endian length followed by that many bytes of one UTF-8 JSON object. Both ends use these
// helpers, so the format lives in one place.
class ProviderFrame final {
 public:
  // The largest JSON body either end sends or accepts.
  static constexpr qsizetype kMaxBodyBytes = 1'048'576;
  static constexpr qsizetype kHeaderBytes = 4;
  // The socket's file name inside the provider's runtime directory.
  static constexpr const char* kSocketName = "provider.sock";

  // The frame carrying `body`. Throws ProviderFrameError when the body exceeds kMaxBodyBytes.
  static QByteArray encode(const QJsonObject& body);

  // A profile as JSON, the same form the profile store keeps on disk. Provider-configuration
  // integers are JSON integers and texts JSON strings, so the two never mix.
  static QJsonObject profileToJson(const TunnelProfile& profile);
  // The profile in `json`. Provider-configuration values of any other JSON kind are left out.
  // Throws ProviderFrameError when a field has the wrong kind.
  static TunnelProfile profileFromJson(const QJsonObject& json);

  // Binary payloads travel as base64 text.
  static QString encodePayload(const QByteArray& payload);
  // The bytes of `text`, or none when it is not valid base64.
  static std::optional<QByteArray> decodePayload(const QString& text);

  // The user id of the process at the other end of the Unix-domain socket `fd` (SO_PEERCRED), or
  // none when the system does not tell.
  static std::optional<uid_t> peerUserId(int fd);
  // Whether a peer with `peer` may be trusted by a process running as `self`: only the same user.
  static bool isTrustedPeer(std::optional<uid_t> peer, uid_t self);

  // Whether `directory` is a directory owned by `owner` that nobody else may enter (no group or
  // other permission bits), checked without following a symbolic link.
  static bool isPrivateDirectory(const QString& directory, uid_t owner);
};

}  // namespace corvane
