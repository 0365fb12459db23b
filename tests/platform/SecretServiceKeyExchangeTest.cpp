#include <gtest/gtest.h>

#include "platform/SecretServiceKeyExchange.h"

namespace corvane {
namespace {

// The 1024-bit MODP group's prime (RFC 2409, section 6.2).
const QByteArray kPrime = QByteArray::fromHex(
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A0879"
    "8E3404DDEF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B"
    "0BFF5CB6F406B7EDEE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381FFFFFFFFFFFFFFFF");

// The prime plus `delta` (small), big-endian, carried or borrowed through the bytes.
QByteArray primePlus(int delta) {
  QByteArray value = kPrime;
  int carry = delta;
  for (qsizetype index = value.size() - 1; index >= 0 && carry != 0; --index) {
    const int sum = static_cast<unsigned char>(value[index]) + carry;
    value[index] = char(sum & 0xff);
    carry = sum >> 8;  // Arithmetic shift: -1 borrows.
  }
  return value;
}

TEST(SecretServiceKeyExchangeTest, BothSidesAgreeOnTheSessionKey) {
  const SecretServiceKeyExchange ours;
  const SecretServiceKeyExchange theirs;
  ASSERT_TRUE(ours.isValid());
  ASSERT_TRUE(theirs.isValid());
  const auto ourCipher = ours.cipherFor(theirs.publicKey());
  const auto theirCipher = theirs.cipherFor(ours.publicKey());
  ASSERT_NE(ourCipher, nullptr);
  ASSERT_NE(theirCipher, nullptr);
  const auto encrypted = ourCipher->encrypt("shared");
  ASSERT_TRUE(encrypted);
  EXPECT_EQ(theirCipher->decrypt(encrypted->iv, encrypted->data), QByteArray("shared"));

  const SecretServiceKeyExchange third;
  const auto thirdCipher = third.cipherFor(ours.publicKey());
  ASSERT_NE(thirdCipher, nullptr);
  // Under a wrong key the padding still checks once in about 256 tries; the value never does.
  EXPECT_NE(thirdCipher->decrypt(encrypted->iv, encrypted->data), QByteArray("shared"))
      << "another private key, another session key";
}

// With the private key 1 the shared secret is the peer's key itself, so a small peer key gives a
// secret with leading zero bytes: the one case where its encoding decides the session key.
TEST(SecretServiceKeyExchangeTest, KnownKeysGiveTheServicesSessionKey) {
  const auto one = SecretServiceKeyExchange::withPrivateKey(QByteArray(1, '\1'));
  ASSERT_TRUE(one && one->isValid());
  EXPECT_EQ(one->publicKey().toHex(), "02") << "the generator";
  const auto ten = SecretServiceKeyExchange::withPrivateKey(QByteArray(1, '\x0a'));
  ASSERT_TRUE(ten && ten->isValid());
  EXPECT_EQ(ten->publicKey().toHex(), "0400") << "2^10, without leading zeros";

  const QByteArray padded = QByteArray(127, '\0') + '\x05';
  const auto expected = SecretServiceCipher::fromSharedSecret(
      reinterpret_cast<const unsigned char*>(padded.constData()), padded.size());
  const auto agreed = one->cipherFor(QByteArray(1, '\x05'));
  ASSERT_NE(expected, nullptr);
  ASSERT_NE(agreed, nullptr);
  const auto encrypted = expected->encrypt("padded to the prime's 128 bytes");
  ASSERT_TRUE(encrypted);
  EXPECT_EQ(agreed->decrypt(encrypted->iv, encrypted->data),
            QByteArray("padded to the prime's 128 bytes"));

  for (const QByteArray& key : {QByteArray(), QByteArray(1, '\0'), kPrime, primePlus(1)}) {
    const auto refused = SecretServiceKeyExchange::withPrivateKey(key);
    ASSERT_NE(refused, nullptr);
    EXPECT_FALSE(refused->isValid()) << key.toHex().toStdString();
  }
}

TEST(SecretServiceKeyExchangeTest, PublicKeyIsAFreshMinimalNumberBelowThePrime) {
  const SecretServiceKeyExchange first;
  const SecretServiceKeyExchange second;
  for (const QByteArray& key : {first.publicKey(), second.publicKey()}) {
    ASSERT_FALSE(key.isEmpty());
    EXPECT_LE(key.size(), kPrime.size());
    EXPECT_NE(key.front(), '\0') << "no leading zero bytes";
    if (key.size() == kPrime.size()) {
      EXPECT_LT(key.toHex(), kPrime.toHex());
    }
  }
  EXPECT_NE(first.publicKey(), second.publicKey());
}

TEST(SecretServiceKeyExchangeTest, RefusesPeerKeysOutsideTwoToPrimeMinusTwo) {
  const SecretServiceKeyExchange ours;
  ASSERT_TRUE(ours.isValid());
  struct Row {
    const char* name;
    QByteArray peer;
    bool accepted;
  };
  const Row rows[] = {
      {"empty", QByteArray(), false},
      {"0", QByteArray(1, '\0'), false},
      {"1", QByteArray(1, '\1'), false},
      {"1 with leading zeros", QByteArray(127, '\0') + '\1', false},
      {"p - 1", primePlus(-1), false},
      {"p", kPrime, false},
      {"p + 1", primePlus(1), false},
      {"longer than p", QByteArray(1, '\1') + kPrime, false},
      {"2", QByteArray(1, '\2'), true},
      {"p - 2", primePlus(-2), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ours.cipherFor(row.peer) != nullptr, row.accepted);
  }
}

}  // namespace
}  // namespace corvane
