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

// Computed outside this project (Python's pow, hmac and the cryptography package): a key pair whose
// public key and shared secret both have a leading zero byte, where the encoding decides what
// the service reads and which session key both sides derive. Padded to the prime's 128 bytes,
// as GNOME Keyring, KeePassXC and libsecret derive it; the secret's minimal 127 bytes would give
// the key 143686f94c3048117d41e0bf6f119af7 instead.
TEST(SecretServiceKeyExchangeTest, PaddedKeysGiveTheKnownSessionKey) {
  const auto ours = SecretServiceKeyExchange::withPrivateKey(
      QByteArray::fromHex("ea0a1e6c57d5260560c18c6602bf5519a132a3b7"));
  ASSERT_TRUE(ours && ours->isValid());
  EXPECT_EQ(
      ours->publicKey().toHex(),
      "005e4c85be767d54215eac9f1af3f5d833452a5ba8a3bd29418497bebc7a1fcc10cddd208abb98d11ccffa4f"
      "91b0bf80f897eb7ea0a08757b856432f0aea75149bdd8dec8640be92a1f721288f3b634c28e59fce31a58894"
      "9949fe7ef42a0a8cfd5244d46b4fbe7e8c7868e3975d43ea2e157815db8fc5a6571642ee0c8d3102")
      << "128 bytes, the zero in front kept";
  const QByteArray theirs = QByteArray::fromHex(
      "d8171fa1d178d2465a8d444810b9b30ef7319b619872997b4fd329c6e75632ad160e84af8ad9089e42751dae"
      "9ec71ef589327e8b3df9ad4c62db2588cc5a7b126a7260f8422ad949ac7467ade48e4316468d3848fe01da41"
      "d728c88c1d4a39dfc1ad233899b411993bfd69da774426e34af9ac0528b5ca95315e9135d372c9c9");
  const auto agreed = ours->cipherFor(theirs);
  const auto expected =
      SecretServiceCipher::fromKey(QByteArray::fromHex("fcde0a8838c49f502a613af04c81c53f"));
  ASSERT_NE(agreed, nullptr);
  ASSERT_NE(expected, nullptr);
  const QByteArray iv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
  const auto encrypted = agreed->encrypt("padded to the prime's 128 bytes", iv);
  ASSERT_TRUE(encrypted);
  EXPECT_EQ(encrypted->data.toHex(),
            "1da2432695f3613b1b911df79f33675e589cb52b700c617e876b67f60373f6ed");
}

TEST(SecretServiceKeyExchangeTest, RefusesPrivateKeysOutsideOneToPrimeMinusOne) {
  for (const QByteArray& key : {QByteArray(), QByteArray(1, '\0'), kPrime, primePlus(1)}) {
    const auto refused = SecretServiceKeyExchange::withPrivateKey(key);
    ASSERT_NE(refused, nullptr);
    EXPECT_FALSE(refused->isValid()) << key.toHex().toStdString();
  }
  const auto one = SecretServiceKeyExchange::withPrivateKey(QByteArray(1, '\1'));
  ASSERT_TRUE(one && one->isValid());
  EXPECT_EQ(one->publicKey(), QByteArray(127, '\0') + '\2') << "the generator, padded";
}

TEST(SecretServiceKeyExchangeTest, PublicKeyIsFreshAndPaddedToThePrimesLength) {
  const SecretServiceKeyExchange first;
  const SecretServiceKeyExchange second;
  for (const QByteArray& key : {first.publicKey(), second.publicKey()}) {
    ASSERT_EQ(key.size(), kPrime.size()) << "KWallet refuses a shorter key";
    EXPECT_LT(key.toHex(), kPrime.toHex());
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
