#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <optional>
#include <vector>

#include "manifest_cipher.h"

namespace zx {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes FromHex(const char* hex) {
  Bytes out;
  for (; hex[0] && hex[1]; hex += 2) out.push_back(std::uint8_t(std::stoul(std::string(hex, 2), nullptr, 16)));
  return out;
}

ManifestKey KeyFromHex(const char* hex) {
  const Bytes bytes = FromHex(hex);
  ManifestKey key{};
  std::memcpy(key.data(), bytes.data(), key.size());
  return key;
}

const ManifestKey kKey = KeyFromHex("000102030405060708090a0b0c0d0e0f");

Bytes Payload(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = std::uint8_t(i * 7 + 1);
  return bytes;
}

// Chains any plain message (a multiple of 8 bytes) so that tests can build framings that the
// encryptor never produces.
Bytes Chain(Bytes plain) {
  for (std::size_t at = 0; at < plain.size(); at += kTeaBlockBytes) {
    if (at) {
      for (std::size_t i = 0; i < kTeaBlockBytes; ++i) plain[at + i] ^= plain[at - kTeaBlockBytes + i];
    }
    TeaEncryptBlock(&plain[at], kKey, &plain[at]);
  }
  return plain;
}

struct Result {
  bool ok;
  std::int32_t length;
  Bytes out;
};

constexpr std::uint8_t kUntouched = 0xEE;

// size overrides the message's own length, to present lengths that no message has.
Result Decrypt(const Bytes& message, std::int32_t capacity = 2048, std::optional<std::int32_t> size = {}) {
  Result r{false, capacity, Bytes(2048, kUntouched)};
  r.ok = DecryptManifest(message.data(), size.value_or(std::int32_t(message.size())), kKey, r.out.data(), r.length);
  return r;
}

bool Untouched(const Bytes& out, std::size_t from = 0) {
  for (std::size_t i = from; i < out.size(); ++i) {
    if (out[i] != kUntouched) return false;
  }
  return true;
}

// 16-cycle TEA, computed independently of this code; stored manifests depend on these exact values.
struct TeaVector {
  int row;
  const char* key;
  const char* plain;
  const char* cipher;
};
constexpr TeaVector kTea16[] = {
    {1, "00000000000000000000000000000000", "0000000000000000", "a889f798182d8083"},
    {2, "000102030405060708090a0b0c0d0e0f", "0123456789abcdef", "9b38757c61d7741b"},
    {3, "000102030405060708090a0b0c0d0e0f", "30f2fe3ff7e44315", "0123456789abcdef"},
    {4, "3a9c51e07b264d18c5f0a2649e13b87d", "bf8cbf001e8b2e34", "ffffffffffffffff"},
};

TEST(ManifestCipher, TeaKnownAnswers) {
  for (const TeaVector& v : kTea16) {
    const ManifestKey key = KeyFromHex(v.key);
    const Bytes plain = FromHex(v.plain), cipher = FromHex(v.cipher);
    Bytes block(8);
    TeaEncryptBlock(plain.data(), key, block.data());
    EXPECT_EQ(block, cipher) << "row " << v.row;
    TeaDecryptBlock(cipher.data(), key, block.data());
    EXPECT_EQ(block, plain) << "row " << v.row;
    // In place.
    block = cipher;
    TeaDecryptBlock(block.data(), key, block.data());
    EXPECT_EQ(block, plain) << "row " << v.row;
  }
}

TEST(ManifestCipher, DecryptsKnownMessage) {
  // Pad count 2, header high bits, filler and spare bytes all non-zero; chained independently.
  const Bytes message = FromHex("f66201cec133d1e5cd1a9d448b18b11e573f8054b3af1167faac3d31e170827b");
  const Result r = Decrypt(message);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.length, 20);
  EXPECT_EQ(std::string(r.out.begin(), r.out.begin() + 20), "0123456789ABCDEFGHIJ");
  EXPECT_TRUE(Untouched(r.out, 20));
}

TEST(ManifestCipher, EveryPadCountRoundTrips) {
  for (std::size_t size : {16u, 24u, 40u, 2048u}) {
    for (unsigned pad = 0; pad <= kMaxPadCount; ++pad) {
      const std::int32_t n = std::int32_t(size) - std::int32_t(pad) - kManifestFramingBytes;
      if (n < 0) continue;
      const Bytes payload = Payload(std::size_t(n));
      const Bytes message = EncryptManifest(payload, kKey, pad, 7 * pad + 1);
      ASSERT_EQ(message.size(), size);
      const Result r = Decrypt(message);
      ASSERT_TRUE(r.ok) << "size " << size << " pad " << pad;
      ASSERT_EQ(r.length, n);
      EXPECT_TRUE(std::equal(payload.begin(), payload.end(), r.out.begin())) << "size " << size << " pad " << pad;
      EXPECT_TRUE(Untouched(r.out, std::size_t(n)));
    }
  }
  EXPECT_EQ(PadCountFor(2038), 0u);
  EXPECT_EQ(PadCountFor(0), 6u);
  EXPECT_EQ(PadCountFor(7), 7u);
}

TEST(ManifestCipher, IgnoredBytesDoNotMatter) {
  // Different seeds vary the header's high bits, the filler and the spare bytes.
  const Bytes payload = Payload(11);
  std::uint8_t headers = 0;
  for (std::uint32_t seed : {0u, 1u, 2u, 99u, 0xDEADBEEFu}) {
    const Bytes message = EncryptManifest(payload, kKey, 3, seed);
    std::uint8_t first[8];
    TeaDecryptBlock(message.data(), kKey, first);
    EXPECT_EQ(first[0] & kMaxPadCount, 3);
    headers |= first[0];
    const Result r = Decrypt(message);
    ASSERT_TRUE(r.ok) << "seed " << seed;
    ASSERT_EQ(r.length, 11);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), r.out.begin())) << "seed " << seed;
  }
  EXPECT_NE(headers & ~kMaxPadCount, 0) << "the seeds never set a high header bit";
}

TEST(ManifestCipher, RejectsBadLengths) {
  const Bytes message = EncryptManifest(Payload(14), kKey, 0);  // 24 bytes
  for (std::int32_t size : {0, 8, 12, 20, 23, -8, -16, INT32_MIN}) {
    const Result r = Decrypt(message, 2048, size);
    EXPECT_FALSE(r.ok) << "size " << size;
    EXPECT_EQ(r.length, 2048) << "size " << size;
    EXPECT_TRUE(Untouched(r.out)) << "size " << size;
  }
}

TEST(ManifestCipher, FramingEdges) {
  // Length 16, pad 6: an empty payload.
  Bytes plain(16, 0);
  plain[0] = 6;
  Result r = Decrypt(Chain(plain));
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.length, 0);

  // Length 16, pad 7: the payload length comes out as -1.
  plain[0] = 7;
  r = Decrypt(Chain(plain));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.length, -1);
  EXPECT_TRUE(Untouched(r.out));

  // Capacity exactly n succeeds; n - 1 fails before writing and leaves the capacity.
  const Bytes message = EncryptManifest(Payload(13), kKey, PadCountFor(13));
  EXPECT_TRUE(Decrypt(message, 13).ok);
  r = Decrypt(message, 12);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.length, 12);
  EXPECT_TRUE(Untouched(r.out));
}

TEST(ManifestCipher, TailMustBeZero) {
  // Pad 5: the second spare byte ends the first block. Every tail position gets a non-zero byte.
  for (std::size_t tail = 0; tail < 7; ++tail) {
    Bytes plain(24, 0);
    plain[0] = 5;
    for (std::size_t i = 8; i < 17; ++i) plain[i] = std::uint8_t(i);
    plain[17 + tail] = 1;
    const Result r = Decrypt(Chain(plain));
    EXPECT_FALSE(r.ok) << "tail byte " << tail;
    // The payload has already been written when the tail is checked.
    EXPECT_EQ(r.length, 9);
    EXPECT_TRUE(std::equal(plain.begin() + 8, plain.begin() + 17, r.out.begin()));
  }
}

TEST(ManifestCipher, BitFlipGarblesOneBlockAndFlipsTheNext) {
  // Length 48, pad 0: plain bytes 3 to 40 are payload, so blocks 1 to 4 are payload only.
  const Bytes payload = Payload(38);
  Bytes message = EncryptManifest(payload, kKey, 0);
  ASSERT_EQ(message.size(), 48u);
  constexpr std::size_t kBlock = 2, kByte = 5;
  message[kBlock * 8 + kByte] ^= 0x10;

  const Result r = Decrypt(message);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.length, 38);
  int garbled = 0;
  for (std::size_t i = 0; i < payload.size(); ++i) {
    const std::size_t plainOffset = i + 3;
    const std::uint8_t diff = payload[i] ^ r.out[i];
    if (plainOffset / 8 == kBlock) {
      garbled += diff != 0;
    } else if (plainOffset == (kBlock + 1) * 8 + kByte) {
      EXPECT_EQ(diff, 0x10);
    } else {
      EXPECT_EQ(diff, 0) << "payload byte " << i;
    }
  }
  EXPECT_GE(garbled, 4) << "the changed block should come out scrambled";
}

TEST(ManifestCipher, LargestMessage) {
  const Bytes payload = Payload(2038);
  const Bytes message = EncryptManifest(payload, kKey, 0, 5);
  ASSERT_EQ(message.size(), 2048u);
  const Result r = Decrypt(message);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.length, 2038);
  EXPECT_TRUE(std::equal(payload.begin(), payload.end(), r.out.begin()));
}

}  // namespace
}  // namespace zx
