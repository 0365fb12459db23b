/*
 * Encrypts and decrypts values with AES-128-CBC through libgcrypt, under a key that is either
 * given or derived with HKDF-SHA256. The two factories fill key_ before they hand out an object
 * and return null otherwise, so encrypt() and decrypt() can rely on it. Both open a new cipher
 * handle for each call, so no chaining state carries over from one value to the next. Padded and
 * decrypted bytes pass through buffers that are wiped on every return path.
 */
#include "platform/SecretServiceCipher.h"

#include <gcrypt.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/Libgcrypt.h"

namespace corvane {

namespace {

constexpr std::size_t kHashBytes = 32;  // SHA-256.
// RFC 5869 numbers its output blocks with a single byte starting at 1, which allows 255 blocks of
// 32 bytes, 8160 in total.
constexpr std::size_t kHkdfMaxOutputBytes = 255 * kHashBytes;

// A buffer for values of any size, wiped before it is freed. Secure memory holds only the keys:
// its pool is small and does not grow for a large value.
class WipedBytes final {
 public:
  explicit WipedBytes(std::size_t length) : bytes_(length) {}
  // Unlike a plain memset just before the memory is freed, explicit_bzero may not be optimized
  // away.
  ~WipedBytes() { explicit_bzero(bytes_.data(), bytes_.size()); }
  Q_DISABLE_COPY_MOVE(WipedBytes)

  unsigned char* data() { return bytes_.data(); }

 private:
  // Sized once and never grown, since a reallocation would free the old bytes without wiping them.
  std::vector<unsigned char> bytes_;
};

struct HmacClose {
  void operator()(gcry_md_hd_t handle) const { gcry_md_close(handle); }
};
using HmacPtr = std::unique_ptr<gcry_md_handle, HmacClose>;

struct CipherClose {
  void operator()(gcry_cipher_hd_t handle) const { gcry_cipher_close(handle); }
};
using CipherPtr = std::unique_ptr<gcry_cipher_handle, CipherClose>;

// An AES-128-CBC handle under `key` (SecretServiceCipher::kKeyBytes) starting from `iv`
// (kBlockBytes), its state in secure memory; null when libgcrypt fails.
CipherPtr aes128Cbc(const unsigned char* key, const QByteArray& iv) {
  gcry_cipher_hd_t raw = nullptr;
  if (gcry_cipher_open(&raw, GCRY_CIPHER_AES128, GCRY_CIPHER_MODE_CBC, GCRY_CIPHER_SECURE) != 0) {
    return {};
  }
  // Owned from here on, so a failure to set the key or the IV still closes the handle.
  CipherPtr cipher(raw);
  if (gcry_cipher_setkey(cipher.get(), key, SecretServiceCipher::kKeyBytes) != 0 ||
      gcry_cipher_setiv(cipher.get(), iv.constData(), SecretServiceCipher::kBlockBytes) != 0) {
    return {};
  }
  return cipher;
}

// A keyed HMAC-SHA256 whose state lives in secure memory.
HmacPtr hmacSha256(const void* key, std::size_t keyLength) {
  gcry_md_hd_t raw = nullptr;
  if (gcry_md_open(&raw, GCRY_MD_SHA256, GCRY_MD_FLAG_HMAC | GCRY_MD_FLAG_SECURE) != 0) return {};
  HmacPtr handle(raw);
  if (gcry_md_setkey(handle.get(), key, keyLength) != 0) return {};
  return handle;
}

// RFC 5869 with an empty salt (HashLen zero bytes) and empty info; this libgcrypt has no HKDF of
// its own.
bool deriveHkdfSha256(const void* inputKey, std::size_t inputLength, unsigned char* output,
                      std::size_t outputLength) {
  // The upper bound also keeps the one-byte counter below from wrapping while output is still due.
  if (outputLength == 0 || outputLength > kHkdfMaxOutputBytes) return false;
  const unsigned char salt[kHashBytes] = {};
  const SecureBytes pseudoRandomKey = secureBytes(kHashBytes);
  if (!pseudoRandomKey) return false;
  {
    // The extract step: the salt is the HMAC key and the input secret is the message. The digest
    // pointer from gcry_md_read belongs to the handle, so the digest is copied out before this
    // block closes it.
    const HmacPtr extract = hmacSha256(salt, sizeof salt);
    if (!extract) return false;
    gcry_md_write(extract.get(), inputKey, inputLength);
    std::memcpy(pseudoRandomKey.get(), gcry_md_read(extract.get(), GCRY_MD_SHA256), kHashBytes);
  }
  const HmacPtr expand = hmacSha256(pseudoRandomKey.get(), kHashBytes);
  if (!expand) return false;
  std::size_t written = 0;
  for (unsigned char counter = 1; written < outputLength; ++counter) {
    // T(n) = HMAC(PRK, T(n-1) | info | n): every round but the last wrote its whole T.
    if (counter > 1) {
      // Reading the digest finalized the HMAC, so it must be reset before it takes more data. The
      // reset keeps the key, and each round again runs under the pseudorandom key.
      gcry_md_reset(expand.get());
      gcry_md_write(expand.get(), output + written - kHashBytes, kHashBytes);
    }
    gcry_md_write(expand.get(), &counter, 1);
    // The last block may be cut short: for 40 bytes, round one copies 32 and round two 8. The
    // 16-byte AES key needs only the first half of a single block.
    const std::size_t take = std::min(kHashBytes, outputLength - written);
    std::memcpy(output + written, gcry_md_read(expand.get(), GCRY_MD_SHA256), take);
    written += take;
  }
  return true;
}

}  // namespace

SecretServiceCipher::SecretServiceCipher() = default;

SecretServiceCipher::~SecretServiceCipher() = default;

std::unique_ptr<SecretServiceCipher> SecretServiceCipher::fromSharedSecret(
    const unsigned char* secret, std::size_t length) {
  if (!initializeLibgcrypt()) return nullptr;
  std::unique_ptr<SecretServiceCipher> cipher(new SecretServiceCipher);
  cipher->key_ = secureBytes(kKeyBytes);
  if (!cipher->key_ || !deriveHkdfSha256(secret, length, cipher->key_.get(), kKeyBytes)) {
    return nullptr;
  }
  return cipher;
}

std::unique_ptr<SecretServiceCipher> SecretServiceCipher::fromKey(const QByteArray& key) {
  // The length is checked first because the copy below reads exactly kKeyBytes from the array.
  if (key.size() != kKeyBytes || !initializeLibgcrypt()) return nullptr;
  std::unique_ptr<SecretServiceCipher> cipher(new SecretServiceCipher);
  cipher->key_ = secureBytes(kKeyBytes);
  if (!cipher->key_) return nullptr;
  std::memcpy(cipher->key_.get(), key.constData(), kKeyBytes);
  return cipher;
}

QByteArray SecretServiceCipher::hkdfSha256(const QByteArray& inputKey, qsizetype length) {
  // A negative length has to stop here: cast to size_t below, it would become a huge number.
  if (length <= 0 || !initializeLibgcrypt()) return {};
  QByteArray output(length, Qt::Uninitialized);
  if (!deriveHkdfSha256(inputKey.constData(), static_cast<std::size_t>(inputKey.size()),
                        reinterpret_cast<unsigned char*>(output.data()),
                        static_cast<std::size_t>(length))) {
    return {};
  }
  return output;
}

std::optional<SecretServiceCipher::Encrypted> SecretServiceCipher::encrypt(
    const QByteArray& plain) const {
  QByteArray iv(kBlockBytes, Qt::Uninitialized);
  gcry_randomize(iv.data(), static_cast<std::size_t>(iv.size()), GCRY_STRONG_RANDOM);
  return encrypt(plain, iv);
}

std::optional<SecretServiceCipher::Encrypted> SecretServiceCipher::encrypt(
    const QByteArray& plain, const QByteArray& iv) const {
  // The cipher setup reads kBlockBytes from the IV whatever its size, so a shorter one must not
  // get that far.
  if (iv.size() != kBlockBytes) return std::nullopt;
  const CipherPtr cipher = aes128Cbc(key_.get(), iv);
  if (!cipher) return std::nullopt;
  // PKCS#7: 1 to kBlockBytes bytes, each holding their count; a whole block when none is short.
  const qsizetype padding = kBlockBytes - plain.size() % kBlockBytes;
  // A 20-byte value gets 12 bytes of padding and becomes 32 long. A 16-byte value gets 16 and also
  // becomes 32, and an empty one becomes a single block of padding.
  const std::size_t length = static_cast<std::size_t>(plain.size() + padding);
  WipedBytes padded(length);
  if (!plain.isEmpty()) std::memcpy(padded.data(), plain.constData(), plain.size());
  std::memset(padded.data() + plain.size(), static_cast<int>(padding), padding);
  Encrypted encrypted{iv, QByteArray(static_cast<qsizetype>(length), Qt::Uninitialized)};
  if (gcry_cipher_encrypt(cipher.get(), encrypted.data.data(), length, padded.data(), length) !=
      0) {
    return std::nullopt;
  }
  return encrypted;
}

std::optional<QByteArray> SecretServiceCipher::decrypt(const QByteArray& iv,
                                                       const QByteArray& data) const {
  // Padding adds at least one byte, so even an empty value encrypts to a whole block and empty
  // data cannot be valid. Refusing it also keeps the read of the last byte below inside the
  // buffer.
  if (iv.size() != kBlockBytes || data.isEmpty() || data.size() % kBlockBytes != 0) {
    return std::nullopt;
  }
  const CipherPtr cipher = aes128Cbc(key_.get(), iv);
  if (!cipher) return std::nullopt;
  // Decrypted into a wiped buffer: only a value whose padding checks leaves it.
  const std::size_t length = static_cast<std::size_t>(data.size());
  WipedBytes plain(length);
  if (gcry_cipher_decrypt(cipher.get(), plain.data(), length, data.constData(), length) != 0) {
    return std::nullopt;
  }
  const unsigned char padding = plain.data()[length - 1];
  // With at least one block of data, this range keeps length - padding from going below zero.
  if (padding == 0 || padding > kBlockBytes) return std::nullopt;
  // Each padding byte must repeat the count: 32 bytes that end in twelve bytes of value 12 leave a
  // 20-byte value.
  for (std::size_t index = length - padding; index < length; ++index) {
    if (plain.data()[index] != padding) return std::nullopt;
  }
  // A block that is all padding gives an empty array inside the optional, which callers can tell
  // from the nullopt of a failure.
  return QByteArray(reinterpret_cast<const char*>(plain.data()),
                    static_cast<qsizetype>(length - padding));
}

}  // namespace corvane
