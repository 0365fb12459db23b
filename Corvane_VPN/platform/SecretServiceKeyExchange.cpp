/*
 * Makes a Diffie-Hellman key pair in a fixed 1024-bit group and turns a peer's public key into a
 * session cipher. Both ways of making an object end in the private constructor, which sets the
 * three numbers together or leaves them all null; isValid() therefore needs to test only one.
 * publicKey() gives the bytes to send, and cipherFor() checks the peer's key, computes the shared
 * secret and passes it to SecretServiceCipher for key derivation.
 */
#include "platform/SecretServiceKeyExchange.h"

#include <gcrypt.h>

#include <cstring>

#include "platform/Libgcrypt.h"

namespace corvane {

namespace {

// The 1024-bit MODP group of RFC 2409, section 6.2: 2^1024 − 2^960 − 1 + 2^64·(⌊2^894·π⌋ + 129093).
constexpr const char* kPrimeHex =
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A0879"
    "8E3404DDEF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B"
    "0BFF5CB6F406B7EDEE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381FFFFFFFFFFFFFFFF";
constexpr unsigned long kGenerator = 2;
constexpr unsigned int kPrimeBits = 1024;
constexpr std::size_t kPrimeBytes = kPrimeBits / 8;

struct MpiRelease {
  void operator()(gcry_mpi_t value) const { gcry_mpi_release(value); }
};
using MpiPtr = std::unique_ptr<gcry_mpi, MpiRelease>;

// `value` (below the prime) as big-endian unsigned bytes in the prime's length, zeros in front.
QByteArray paddedBytes(gcry_mpi_t value) {
  unsigned char buffer[kPrimeBytes];
  std::size_t written = 0;
  // This format writes no leading zeros, so a value may come out shorter than the prime: 127 bytes
  // written get one zero byte in front.
  if (gcry_mpi_print(GCRYMPI_FMT_USG, buffer, sizeof buffer, &written, value) != 0) return {};
  QByteArray bytes(static_cast<qsizetype>(kPrimeBytes - written), '\0');
  bytes.append(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(written));
  return bytes;
}

}  // namespace

SecretServiceKeyExchange::SecretServiceKeyExchange()
    : SecretServiceKeyExchange(PrivateKeyTag{}, [] {
        // At most 1023 random bits: below p, which exceeds 2^1023. Zero is drawn again.
        gcry_mpi_t key = initializeLibgcrypt() ? gcry_mpi_snew(kPrimeBits) : nullptr;
        // The null key goes on to the private constructor, which then leaves the object invalid.
        if (!key) return key;
        do {
          gcry_mpi_randomize(key, kPrimeBits, GCRY_STRONG_RANDOM);
          // Clears bit 1023 and anything above it, so the largest possible key is 2^1023 - 1.
          gcry_mpi_clear_highbit(key, kPrimeBits - 1);
        } while (gcry_mpi_cmp_ui(key, 0) == 0);
        return key;
      }()) {}

SecretServiceKeyExchange::SecretServiceKeyExchange(PrivateKeyTag, gcry_mpi_t privateKey) {
  // Takes ownership of the key at once, so the early returns below release it.
  MpiPtr privateKeyOwner(privateKey);
  if (!privateKey) return;
  gcry_mpi_t prime = nullptr;
  if (gcry_mpi_scan(&prime, GCRYMPI_FMT_HEX, kPrimeHex, 0, nullptr) != 0) return;
  MpiPtr primeOwner(prime);
  if (gcry_mpi_cmp_ui(privateKey, 0) == 0 || gcry_mpi_cmp(privateKey, prime) >= 0) return;
  const MpiPtr generator(gcry_mpi_set_ui(nullptr, kGenerator));
  MpiPtr publicKey(gcry_mpi_new(kPrimeBits));
  gcry_mpi_powm(publicKey.get(), generator.get(), privateKey, prime);
  // Ownership moves to the members only after every check has passed.
  prime_ = primeOwner.release();
  privateKey_ = privateKeyOwner.release();
  publicKey_ = publicKey.release();
}

std::unique_ptr<SecretServiceKeyExchange> SecretServiceKeyExchange::withPrivateKey(
    const QByteArray& privateKey) {
  gcry_mpi_t key = nullptr;
  if (!initializeLibgcrypt() || privateKey.isEmpty() ||
      gcry_mpi_scan(&key, GCRYMPI_FMT_USG, privateKey.constData(),
                    static_cast<std::size_t>(privateKey.size()), nullptr) != 0) {
    key = nullptr;
  }
  // A bad key gives an object whose isValid() is false, not a null pointer, so callers have to
  // ask.
  return std::unique_ptr<SecretServiceKeyExchange>(
      new SecretServiceKeyExchange(PrivateKeyTag{}, key));
}

// The members are null after a failed construction, which gcry_mpi_release accepts.
SecretServiceKeyExchange::~SecretServiceKeyExchange() {
  // gcry_mpi_release wipes what it frees.
  gcry_mpi_release(publicKey_);
  gcry_mpi_release(privateKey_);
  gcry_mpi_release(prime_);
}

bool SecretServiceKeyExchange::isValid() const { return privateKey_ != nullptr; }

QByteArray SecretServiceKeyExchange::publicKey() const {
  return isValid() ? paddedBytes(publicKey_) : QByteArray();
}

std::unique_ptr<SecretServiceCipher> SecretServiceKeyExchange::cipherFor(
    const QByteArray& peerPublicKey) const {
  if (!isValid() || peerPublicKey.isEmpty()) return nullptr;
  gcry_mpi_t rawPeer = nullptr;
  if (gcry_mpi_scan(&rawPeer, GCRYMPI_FMT_USG, peerPublicKey.constData(),
                    static_cast<std::size_t>(peerPublicKey.size()), nullptr) != 0) {
    return nullptr;
  }
  const MpiPtr peer(rawPeer);
  const MpiPtr highest(gcry_mpi_new(kPrimeBits));
  gcry_mpi_sub_ui(highest.get(), prime_, 1);
  // Refuses 0, 1, p-1 and anything larger. A peer key of 1 would make the secret 1, and p-1 could
  // give only 1 or p-1, whatever our private key is.
  if (gcry_mpi_cmp_ui(peer.get(), 1) <= 0 || gcry_mpi_cmp(peer.get(), highest.get()) >= 0) {
    return nullptr;
  }
  const MpiPtr shared(gcry_mpi_snew(kPrimeBits));
  gcry_mpi_powm(shared.get(), peer.get(), privateKey_, prime_);
  const SecureBytes bytes = secureBytes(kPrimeBytes);
  if (!bytes) return nullptr;
  // Right-aligned in the prime's length, the zeros in front.
  std::size_t length = 0;
  // Without a buffer this call only measures the secret, so that it can be placed at the right
  // offset: a length of 126 leaves two zero bytes in front.
  if (gcry_mpi_print(GCRYMPI_FMT_USG, nullptr, 0, &length, shared.get()) != 0 ||
      length > kPrimeBytes) {
    return nullptr;
  }
  std::memset(bytes.get(), 0, kPrimeBytes - length);
  if (gcry_mpi_print(GCRYMPI_FMT_USG, bytes.get() + (kPrimeBytes - length), length, nullptr,
                     shared.get()) != 0) {
    return nullptr;
  }
  return SecretServiceCipher::fromSharedSecret(bytes.get(), kPrimeBytes);
}

}  // namespace corvane
