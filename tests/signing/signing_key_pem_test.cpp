// The key files as bytes, against what libcrypto writes: the Windows tool reads the keys of the
// Linux tool and of the openssl command-line tool, and writes keys byte for byte as they do.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "package_builder.h"
#include "signature_report.h"
#include "signing_key_pem.h"
#include "tool_run.h"

namespace zx {
namespace {

using tool::KeyTextFault;

const std::string kKeys = std::string(ZX_TEST_KEYS) + "/";
const std::string kVariants = kKeys + "variants/";

struct KeyFile {
  std::vector<std::uint8_t> bytes;
  explicit KeyFile(const std::string& path) : bytes(test::ReadFileBytes(path)) { EXPECT_FALSE(bytes.empty()) << path; }
};

std::string Text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

KeyTextFault Read(const std::vector<std::uint8_t>& text, tool::SigningKeyPair& key) {
  std::string why;
  const KeyTextFault fault = tool::ReadPrivateKeyPem(text, key, why);
  EXPECT_EQ(fault == KeyTextFault::None, why.empty()) << why;
  return fault;
}

TEST(SigningKeyPem, LibcryptoKeysAreReadAndWrittenBackByteForByte) {
  const std::string folder = test::ScratchFolder("key-pem");
  test::RemoveOnExit cleanup{folder};
  ASSERT_EQ(test::RunToolLine({"keygen", "--out", folder + "tool"}).code, 0);
  const struct {
    const char* what;
    std::string key, pub;
  } cases[] = {{"openssl genpkey", kKeys + "test.key.pem", kKeys + "test.pub.pem"},
               {"openssl genpkey, another key", kKeys + "other.key.pem", kKeys + "other.pub.pem"},
               {"the Linux tool's keygen", folder + "tool.key.pem", folder + "tool.pub.pem"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KeyFile file(c.key);
    tool::SigningKeyPair key;
    ASSERT_EQ(Read(file.bytes, key), KeyTextFault::None);
    tool::SecretBytes written;
    tool::WritePrivateKeyPem(key, written);
    EXPECT_EQ(Text(written.bytes), Text(file.bytes));
    EXPECT_EQ(tool::PublicKeyPem(key.publicKey), Text(KeyFile(c.pub).bytes));
  }

  // The traditional form of the same key, as `openssl ec` writes it, is the same pair.
  tool::SigningKeyPair pkcs8, sec1;
  ASSERT_EQ(Read(KeyFile(kKeys + "test.key.pem").bytes, pkcs8), KeyTextFault::None);
  ASSERT_EQ(Read(KeyFile(kVariants + "sec1.pem").bytes, sec1), KeyTextFault::None);
  EXPECT_EQ(sec1.secret, pkcs8.secret);
  EXPECT_EQ(sec1.publicKey, pkcs8.publicKey);
}

// The test key with another secret, written and read back.
KeyTextFault ReadWithSecret(const std::array<std::uint8_t, tool::kPrivateScalarBytes>& secret) {
  tool::SigningKeyPair key;
  std::string why;
  EXPECT_EQ(tool::ReadPrivateKeyPem(KeyFile(kKeys + "test.key.pem").bytes, key, why), KeyTextFault::None);
  key.secret = secret;
  tool::SecretBytes text;
  tool::WritePrivateKeyPem(key, text);
  tool::SigningKeyPair back;
  return tool::ReadPrivateKeyPem(text.bytes, back, why);
}

TEST(SigningKeyPem, WhatIsNoUsableP256PrivateKeyIsRefusedAndSaysWhy) {
  const std::vector<std::uint8_t> good = KeyFile(kKeys + "test.key.pem").bytes;
  std::vector<std::uint8_t> damaged = good, cut = good, twoKeys = KeyFile(kKeys + "other.key.pem").bytes;
  damaged[40] = '!';
  const std::string text = Text(good);
  cut.erase(cut.begin() + std::ptrdiff_t(text.find("\n-----END") - 8), cut.begin() + std::ptrdiff_t(text.find("\n-----END")));
  twoKeys.insert(twoKeys.end(), good.begin(), good.end());
  const struct {
    const char* what;
    std::vector<std::uint8_t> text;
    KeyTextFault fault;
  } cases[] = {
      {"a public key", KeyFile(kKeys + "test.pub.pem").bytes, KeyTextFault::NotPrivateKey},
      {"empty", {}, KeyTextFault::NotPrivateKey},
      {"bad base64", damaged, KeyTextFault::NotPrivateKey},
      {"cut short", cut, KeyTextFault::NotPrivateKey},
      {"encrypted", KeyFile(kVariants + "encrypted.pem").bytes, KeyTextFault::Encrypted},
      {"P-384", KeyFile(kVariants + "p384.key.pem").bytes, KeyTextFault::NotP256},
      {"Ed25519", KeyFile(kVariants + "ed25519.key.pem").bytes, KeyTextFault::NotP256},
      {"no public point", KeyFile(kVariants + "sec1-no-public.pem").bytes, KeyTextFault::NoPublicPoint},
      {"compressed public point", KeyFile(kVariants + "sec1-compressed.pem").bytes, KeyTextFault::NoPublicPoint},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tool::SigningKeyPair key;
    std::string why;
    EXPECT_EQ(tool::ReadPrivateKeyPem(c.text, key, why), c.fault);
    EXPECT_FALSE(why.empty());
  }
  // The first private key of a file counts, as with libcrypto.
  tool::SigningKeyPair first, other;
  ASSERT_EQ(Read(twoKeys, first), KeyTextFault::None);
  ASSERT_EQ(Read(KeyFile(kKeys + "other.key.pem").bytes, other), KeyTextFault::None);
  EXPECT_EQ(first.publicKey, other.publicKey);


  // The secret lies in [1, n-1], n the order of the group.
  constexpr std::array<std::uint8_t, 32> kOrder = {0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff,
                                                   0xff, 0xff, 0xff, 0xff, 0xff, 0xbc, 0xe6, 0xfa, 0xad, 0xa7, 0x17,
                                                   0x9e, 0x84, 0xf3, 0xb9, 0xca, 0xc2, 0xfc, 0x63, 0x25, 0x51};
  std::array<std::uint8_t, 32> one{}, orderLess1 = kOrder, ones{};
  one.back() = 1;
  orderLess1.back() -= 1;
  ones.fill(0xff);
  const struct {
    const char* what;
    std::array<std::uint8_t, 32> secret;
    KeyTextFault fault;
  } secrets[] = {{"0", {}, KeyTextFault::NotP256},
                 {"1", one, KeyTextFault::None},
                 {"n - 1", orderLess1, KeyTextFault::None},
                 {"n", kOrder, KeyTextFault::NotP256},
                 {"2^256 - 1", ones, KeyTextFault::NotP256}};
  for (const auto& c : secrets) EXPECT_EQ(ReadWithSecret(c.secret), c.fault) << "d = " << c.what;
}

// Every single-bit change and every cut of the key's DER, as a PEM file: each is read or refused,
// never read past its end (the native suite runs under AddressSanitizer), and no cut is read.
TEST(SigningKeyPem, EveryFlippedBitAndEveryCutOfTheDerIsReadOrRefused) {
  tool::SigningKeyPair key;
  ASSERT_EQ(Read(KeyFile(kKeys + "test.key.pem").bytes, key), KeyTextFault::None);
  tool::SecretBytes pem;
  tool::WritePrivateKeyPem(key, pem);
  const std::string text = Text(pem.bytes);
  const std::size_t begin = text.find('\n') + 1, end = text.find("-----END");
  std::vector<std::uint8_t> der;
  ASSERT_TRUE(tool::DecodeBase64(text.substr(begin, end - begin), der));

  auto asPem = [&](const std::vector<std::uint8_t>& bytes) {
    // The same encoder, over other bytes: a key pair's PEM is its DER in base64.
    std::string body;
    constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
      const std::size_t left = bytes.size() - at;
      const std::uint32_t group = std::uint32_t(bytes[at]) << 16 | (left > 1 ? std::uint32_t(bytes[at + 1]) << 8 : 0) |
                                  (left > 2 ? bytes[at + 2] : 0);
      body += kDigits[group >> 18 & 63];
      body += kDigits[group >> 12 & 63];
      body += left > 1 ? kDigits[group >> 6 & 63] : '=';
      body += left > 2 ? kDigits[group & 63] : '=';
    }
    const std::string file = "-----BEGIN PRIVATE KEY-----\n" + body + "\n-----END PRIVATE KEY-----\n";
    return std::vector<std::uint8_t>(file.begin(), file.end());
  };
  int read = 0, refused = 0;
  auto check = [&](const std::vector<std::uint8_t>& bytes) {
    tool::SigningKeyPair back;
    std::string why;
    const bool accepted = tool::ReadPrivateKeyPem(asPem(bytes), back, why) == KeyTextFault::None;
    ++(accepted ? read : refused);
    EXPECT_EQ(why.empty(), accepted);
    return accepted;
  };
  for (std::size_t at = 0; at < der.size(); ++at) {
    for (int bit = 0; bit < 8; ++bit) {
      std::vector<std::uint8_t> changed = der;
      changed[at] ^= std::uint8_t(1u << bit);
      check(changed);
    }
    EXPECT_FALSE(check(std::vector<std::uint8_t>(der.begin(), der.begin() + std::ptrdiff_t(at)))) << "cut at " << at;
  }
  // Flips inside d and the point are read (the platform's check of the pair refuses them later);
  // flips in the structure are refused.
  EXPECT_GE(read, int(8 * (tool::kPrivateScalarBytes + kPublicKeyBytes)) - 8);
  EXPECT_GT(refused, int(der.size()));
}

}  // namespace
}  // namespace zx
