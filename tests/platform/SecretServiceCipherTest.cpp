/*
 * Checks the cipher that carries secrets to the Secret Service against published vectors, by round
 * trips and with damaged input. Keys come either directly or through HKDF from a shared secret,
 * and a key of the wrong length or without secure memory gives a null cipher. Encryption returns
 * the IV with the data, and decryption needs both; bad lengths and bad padding give no value
 * instead of wrong bytes. The last test fills libgcrypt's secure pool for the whole process and
 * has to give it back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/Libgcrypt.h"
#include "platform/SecretServiceCipher.h"

namespace corvane {
namespace {

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// The key and IV of the CBC-AES128 example in NIST SP 800-38A, F.2.1.
const QByteArray kNistKey = hex("2b7e151628aed2a6abf7158809cf4f3c");
const QByteArray kNistIv = hex("009e604a6e419cd6a010ed980eea3d8a");

// EXPECT is used because ASSERT cannot leave a function that returns a value; the callers assert
// that the cipher is not null.
std::unique_ptr<SecretServiceCipher> nistCipher() {
  auto cipher = SecretServiceCipher::fromKey(kNistKey);
  EXPECT_NE(cipher, nullptr);
  return cipher;
}

TEST(SecretServiceCipherTest, HkdfSha256WithoutSaltOrInfoMatchesRfc5869) {
  // RFC 5869, test case 3: the session key is the first 16 bytes of this.
  const QByteArray inputKey(22, '\x0b');
  EXPECT_EQ(SecretServiceCipher::hkdfSha256(inputKey, 42).toHex(),
            "8d1c9ddb00041a44e04a0325c612a203b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8");
  EXPECT_EQ(SecretServiceCipher::hkdfSha256(inputKey, 16).toHex(),
            "8d1c9ddb00041a44e04a0325c612a203");
  // HKDF can give at most 255 hash blocks of 32 bytes, which is 8160; this asks for 8161.
  EXPECT_TRUE(SecretServiceCipher::hkdfSha256(inputKey, 255 * 32 + 1).isEmpty())
      << "beyond HKDF's output range";
}

TEST(SecretServiceCipherTest, SessionKeyIsHkdfOfTheSharedSecret) {
  const QByteArray shared(22, '\x0b');
  const auto derived = SecretServiceCipher::fromSharedSecret(
      reinterpret_cast<const unsigned char*>(shared.constData()), shared.size());
  const auto direct = SecretServiceCipher::fromKey(hex("8d1c9ddb00041a44e04a0325c612a203"));
  ASSERT_NE(derived, nullptr);
  ASSERT_NE(direct, nullptr);
  // The two keys are compared through their effect: what the derived key encrypts, the directly
  // given key must decrypt.
  const auto encrypted = derived->encrypt("value");
  ASSERT_TRUE(encrypted);
  EXPECT_EQ(direct->decrypt(encrypted->iv, encrypted->data), QByteArray("value"));
}

TEST(SecretServiceCipherTest, EncryptsAes128CbcWithPkcs7Padding) {
  const auto cipher = nistCipher();
  ASSERT_NE(cipher, nullptr);
  const QByteArray plain = hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
  const auto encrypted = cipher->encrypt(plain, kNistIv);
  ASSERT_TRUE(encrypted);
  EXPECT_EQ(encrypted->iv, kNistIv);
  ASSERT_EQ(encrypted->data.size(), 48) << "a whole block of padding after whole blocks";
  // The padding comes after the plain text, and in CBC a later block does not change earlier ones,
  // so the first 32 bytes equal the unpadded example.
  EXPECT_EQ(encrypted->data.left(32).toHex(),
            "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2");
  EXPECT_EQ(cipher->decrypt(encrypted->iv, encrypted->data), plain);
}

TEST(SecretServiceCipherTest, RoundTripsEveryLengthAroundABlock) {
  const auto cipher = nistCipher();
  ASSERT_NE(cipher, nullptr);
  for (const qsizetype length : {0, 1, 15, 16, 17, 64 * 1024}) {
    SCOPED_TRACE(length);
    QByteArray plain(length, Qt::Uninitialized);
    // The bytes rise by 7 and wrap at 256, so neighbouring blocks differ and a swapped or repeated
    // one would show.
    for (qsizetype index = 0; index < length; ++index) plain[index] = char(index * 7);
    const auto first = cipher->encrypt(plain);
    const auto second = cipher->encrypt(plain);
    ASSERT_TRUE(first && second);
    // Padding adds 1 to 16 bytes: lengths 0 and 15 give 16, 16 and 17 give 32, and 65536 gives
    // 65552.
    EXPECT_EQ(first->data.size(), (length / 16 + 1) * 16);
    EXPECT_EQ(first->iv.size(), 16);
    EXPECT_NE(first->iv, second->iv) << "a fresh IV for every secret";
    EXPECT_EQ(cipher->decrypt(first->iv, first->data), plain);
    EXPECT_EQ(cipher->decrypt(second->iv, second->data), plain);
  }
}

TEST(SecretServiceCipherTest, RejectsWhatDoesNotDecryptToAPaddedValue) {
  const auto cipher = nistCipher();
  ASSERT_NE(cipher, nullptr);
  // Encrypting 32 bytes and dropping the padding block leaves ciphertext whose last decrypted
  // block is the second half of `plain`: its end is the padding the decryption checks.
  struct Row {
    const char* name;
    QByteArray lastBlock;
    std::optional<QByteArray> expected;  // The value, or empty when rejected.
  };
  const QByteArray first(16, 'a');
  // The last byte says how many padding bytes there are, from 1 to 16, and each of them must hold
  // that number. In the last row it says 16, but the block's first byte is 15, so the value is
  // rejected.
  const Row rows[] = {
      {"three bytes of 3", QByteArray(13, 'b') + hex("030303"), first + QByteArray(13, 'b')},
      {"a whole block of 16", QByteArray(16, '\x10'), first},
      {"padding 0", QByteArray(15, 'b') + hex("00"), std::nullopt},
      {"padding 17", QByteArray(15, 'b') + hex("11"), std::nullopt},
      {"padding 2 over a 1", QByteArray(14, 'b') + hex("0102"), std::nullopt},
      {"padding 16 with one byte off", hex("0f") + QByteArray(15, '\x10'), std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto encrypted = cipher->encrypt(first + row.lastBlock, kNistIv);
    ASSERT_TRUE(encrypted);
    EXPECT_EQ(cipher->decrypt(kNistIv, encrypted->data.left(32)), row.expected);
  }
}

TEST(SecretServiceCipherTest, RejectsWrongLengthsAndAnotherKey) {
  const auto cipher = nistCipher();
  ASSERT_NE(cipher, nullptr);
  const auto encrypted = cipher->encrypt("some secret value", kNistIv);
  ASSERT_TRUE(encrypted);
  // The text has 17 bytes, so it fills two blocks; the rows below cut or extend these 32 bytes.
  ASSERT_EQ(encrypted->data.size(), 32);
  struct Row {
    const char* name;
    QByteArray iv;
    QByteArray data;
  };
  const Row rows[] = {
      {"no data", kNistIv, QByteArray()},
      {"not a whole block", kNistIv, encrypted->data.left(31)},
      {"a block and a byte", kNistIv, encrypted->data + encrypted->data.left(1)},
      {"short IV", kNistIv.left(15), encrypted->data},
      {"no IV", QByteArray(), encrypted->data},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(cipher->decrypt(row.iv, row.data), std::nullopt);
  }
  EXPECT_EQ(cipher->encrypt("x", kNistIv.left(15)), std::nullopt) << "short IV";

  const auto other = SecretServiceCipher::fromKey(hex("009e604a6e419cd6a010ed980eea3d8a"));
  ASSERT_NE(other, nullptr);
  // A wrong key can yield valid padding by chance, about once in 256 tries. Key, IV and text are
  // fixed here, so the outcome is the same in each run.
  EXPECT_EQ(other->decrypt(encrypted->iv, encrypted->data), std::nullopt);

  // Only 16 bytes make a key; 32 would be a valid AES-256 key but is refused as well.
  for (const qsizetype length : {0, 15, 17, 32}) {
    EXPECT_EQ(SecretServiceCipher::fromKey(QByteArray(length, 'k')), nullptr) << length;
  }
}

// libgcrypt's secure pool is small and does not grow for these buffers: once it is full, making a
// key fails cleanly, and works again when memory comes back.
TEST(SecretServiceCipherTest, FullSecurePoolFailsTheKeyWithoutHarm) {
  const QByteArray key = hex("009e604a6e419cd6a010ed980eea3d8a");
  ASSERT_NE(SecretServiceCipher::fromKey(key), nullptr);
  std::vector<SecureBytes> held;
  // Large pieces fill the pool quickly, then 16-byte pieces take up the remainder, which could
  // otherwise still hold a key.
  for (const std::size_t chunk : {std::size_t{1024}, std::size_t{16}}) {
    // The count is bounded so that a pool that grows ends the loop too, after 4 MiB of the large
    // pieces; the check below then skips the test.
    for (int index = 0; index < 4096; ++index) {
      SecureBytes bytes = secureBytes(chunk);
      if (!bytes) break;
      held.push_back(std::move(bytes));
    }
  }
  if (secureBytes(16)) GTEST_SKIP() << "this libgcrypt grows its secure pool";
  EXPECT_EQ(SecretServiceCipher::fromKey(key), nullptr);
  const QByteArray shared(128, '\x5a');
  EXPECT_EQ(SecretServiceCipher::fromSharedSecret(
                reinterpret_cast<const unsigned char*>(shared.constData()), shared.size()),
            nullptr);
  // Gives the memory back before the next key is made; the rest of the process shares this pool.
  held.clear();
  const auto cipher = SecretServiceCipher::fromKey(key);
  ASSERT_NE(cipher, nullptr);
  const auto encrypted = cipher->encrypt("after", kNistIv);
  ASSERT_TRUE(encrypted);
  EXPECT_EQ(cipher->decrypt(kNistIv, encrypted->data), QByteArray("after"));
}

}  // namespace
}  // namespace corvane
