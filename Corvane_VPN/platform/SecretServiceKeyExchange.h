#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <memory>

#include "platform/SecretServiceCipher.h"

struct gcry_mpi;

namespace corvane {

// Our half of the Diffie-Hellman exchange that opens a Secret Service session of the algorithm
// "dh-ietf1024-sha256-aes128-cbc-pkcs7", in the 1024-bit MODP group of RFC 2409 (section 6.2,
// generator 2). The private key is drawn from libgcrypt's strong random source when the object is
// made, lives in secure memory and is wiped with the object.
class SecretServiceKeyExchange final {
 public:
  SecretServiceKeyExchange();
  ~SecretServiceKeyExchange();
  // With a given private key (big-endian unsigned, 1 … p−1), for known-answer tests. Invalid for
  // a key outside that range.
  static std::unique_ptr<SecretServiceKeyExchange> withPrivateKey(const QByteArray& privateKey);
  Q_DISABLE_COPY_MOVE(SecretServiceKeyExchange)

  // False when libgcrypt could not make the key pair; nothing else works then.
  bool isValid() const;

  // g^x mod p as big-endian unsigned bytes padded with zeros to the prime's 128 bytes, sent to the
  // service. KWallet refuses a shorter key; GNOME Keyring and KeePassXC read either.
  QByteArray publicKey() const;

  // The session's cipher from the service's public key (same encoding). Null when the key is
  // outside 2 … p−2 (a peer that forces a trivial secret) or libgcrypt fails. The shared secret
  // goes into the key derivation as big-endian bytes padded with zeros to the prime's 128 bytes,
  // as gnome-keyring 42 derives it: its minimal bytes would give another key in one session of
  // 256.
  std::unique_ptr<SecretServiceCipher> cipherFor(const QByteArray& peerPublicKey) const;

 private:
  struct PrivateKeyTag {};
  SecretServiceKeyExchange(PrivateKeyTag, gcry_mpi* privateKey);

  gcry_mpi* prime_ = nullptr;
  gcry_mpi* privateKey_ = nullptr;
  gcry_mpi* publicKey_ = nullptr;
};

}  // namespace corvane
