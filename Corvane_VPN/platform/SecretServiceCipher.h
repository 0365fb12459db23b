#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <cstddef>
#include <memory>
#include <optional>

#include "platform/Libgcrypt.h"

namespace corvane {

// The transport encryption of one Secret Service session of the algorithm
// "dh-ietf1024-sha256-aes128-cbc-pkcs7": AES-128 in CBC mode with PKCS#7 padding, under a key
// derived from the session's Diffie-Hellman secret with HKDF-SHA256 (no salt, no info). The key
// lives in libgcrypt's secure memory and is wiped with the cipher.
class SecretServiceCipher final {
 public:
  static constexpr qsizetype kKeyBytes = 16;
  static constexpr qsizetype kBlockBytes = 16;

  struct Encrypted {
    QByteArray iv;    // kBlockBytes, sent as the secret's parameters.
    QByteArray data;  // The padded value, encrypted: a whole number of blocks.
  };

  ~SecretServiceCipher();
  Q_DISABLE_COPY_MOVE(SecretServiceCipher)

  // The session's cipher from the Diffie-Hellman secret (big-endian unsigned bytes). Null when
  // libgcrypt fails.
  static std::unique_ptr<SecretServiceCipher> fromSharedSecret(const unsigned char* secret,
                                                               std::size_t length);
  // A cipher under a given AES key of kKeyBytes. Null for another length or when libgcrypt fails.
  static std::unique_ptr<SecretServiceCipher> fromKey(const QByteArray& key);

  // HKDF-SHA256 (RFC 5869) without salt and info: `length` bytes of output key material, empty
  // when libgcrypt fails or `length` is out of HKDF's range.
  static QByteArray hkdfSha256(const QByteArray& inputKey, qsizetype length);

  // `plain` padded and encrypted under a fresh random IV. Empty on a libgcrypt failure.
  std::optional<Encrypted> encrypt(const QByteArray& plain) const;
  // The same under the given IV of kBlockBytes.
  std::optional<Encrypted> encrypt(const QByteArray& plain, const QByteArray& iv) const;
  // The value `data` holds, or empty when the IV or the length is wrong, the padding does not
  // check or libgcrypt fails (a wrong key shows as a bad padding almost always).
  std::optional<QByteArray> decrypt(const QByteArray& iv, const QByteArray& data) const;

 private:
  SecretServiceCipher();

  SecureBytes key_;  // kKeyBytes of libgcrypt secure memory.
};

}  // namespace corvane
