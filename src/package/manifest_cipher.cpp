#include "manifest_cipher.h"

#include <cstring>

#include "byte_order.h"

namespace zx {
namespace {

constexpr std::uint32_t kTeaDelta = 0x9E3779B9;
constexpr std::uint32_t kTeaDecryptStart = kTeaDelta * kTeaCycles;  // 0xE3779B90 for 16 cycles
static_assert(kTeaDecryptStart == 0xE3779B90);

constexpr std::int32_t kPaddingTailBytes = 7;  // the zero bytes that close every plain message
constexpr std::int32_t kSpareBytes = 2;        // after the filler, carrying nothing

struct KeyWords {
  std::uint32_t k0, k1, k2, k3;
};

KeyWords LoadKey(const ManifestKey& key) {
  return {load32_be(&key[0]), load32_be(&key[4]), load32_be(&key[8]), load32_be(&key[12])};
}

// Hands out the plain bytes of a chained message one at a time, decrypting each block exactly once
// and only when its first byte is needed.
class PlainCursor {
 public:
  PlainCursor(const std::uint8_t* data, const ManifestKey& key) : next_(data + kTeaBlockBytes), key_(key) {
    TeaDecryptBlock(data, key, block_);
    previous_ = data;
  }

  const std::uint8_t* block() const { return block_; }
  void Seek(std::size_t position) { position_ = position; }

  std::uint8_t Take() {
    if (position_ == kTeaBlockBytes) Advance();
    return block_[position_++];
  }

 private:
  void Advance() {
    TeaDecryptBlock(next_, key_, block_);
    for (std::size_t i = 0; i < kTeaBlockBytes; ++i) block_[i] ^= previous_[i];
    previous_ = next_;
    next_ += kTeaBlockBytes;
    position_ = 0;
  }

  std::uint8_t block_[kTeaBlockBytes];
  std::size_t position_ = 0;
  const std::uint8_t* previous_;
  const std::uint8_t* next_;
  const ManifestKey& key_;
};

// Deterministic filler for the bytes a decryptor ignores; state 0 stays 0, so seed 0 gives zeros.
std::uint32_t NextFiller(std::uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

}  // namespace

void TeaDecryptBlock(const std::uint8_t* in, const ManifestKey& key, std::uint8_t* out) {
  const KeyWords k = LoadKey(key);
  std::uint32_t y = load32_be(in);
  std::uint32_t z = load32_be(in + 4);
  std::uint32_t sum = kTeaDecryptStart;
  for (int cycle = 0; cycle < kTeaCycles; ++cycle) {
    z -= ((y << 4) + k.k2) ^ (y + sum) ^ ((y >> 5) + k.k3);
    y -= ((z << 4) + k.k0) ^ (z + sum) ^ ((z >> 5) + k.k1);
    sum -= kTeaDelta;
  }
  store32_be(out, y);
  store32_be(out + 4, z);
}

void TeaEncryptBlock(const std::uint8_t* in, const ManifestKey& key, std::uint8_t* out) {
  const KeyWords k = LoadKey(key);
  std::uint32_t y = load32_be(in);
  std::uint32_t z = load32_be(in + 4);
  std::uint32_t sum = 0;
  for (int cycle = 0; cycle < kTeaCycles; ++cycle) {
    sum += kTeaDelta;
    y += ((z << 4) + k.k0) ^ (z + sum) ^ ((z >> 5) + k.k1);
    z += ((y << 4) + k.k2) ^ (y + sum) ^ ((y >> 5) + k.k3);
  }
  store32_be(out, y);
  store32_be(out + 4, z);
}

bool DecryptManifest(const std::uint8_t* data, std::int32_t size, const ManifestKey& key, std::uint8_t* out,
                     std::int32_t& length) {
  // The framing alone takes 10 bytes, so no valid message is shorter than two blocks.
  constexpr std::int32_t kMinMessageBytes = 2 * std::int32_t(kTeaBlockBytes);
  if (size < kMinMessageBytes || size % std::int32_t(kTeaBlockBytes) != 0) return false;

  PlainCursor plain(data, key);
  const std::int32_t pad = plain.block()[0] & std::int32_t(kMaxPadCount);
  const std::int32_t n = size - pad - kManifestFramingBytes;
  if (length < n) return false;
  length = n;
  if (n < 0) return false;

  // Header byte and filler; the filler is never looked at.
  plain.Seek(std::size_t(pad) + 1);
  for (std::int32_t i = 0; i < kSpareBytes; ++i) plain.Take();
  for (std::int32_t i = 0; i < n; ++i) out[i] = plain.Take();
  // The header, filler, spare bytes, payload and tail add up to size, so this never reads past the
  // last block.
  for (std::int32_t i = 0; i < kPaddingTailBytes; ++i) {
    if (plain.Take() != 0) return false;
  }
  return true;
}

std::vector<std::uint8_t> EncryptManifest(std::span<const std::uint8_t> payload, const ManifestKey& key,
                                          unsigned padCount, std::uint32_t seed) {
  padCount &= kMaxPadCount;
  std::uint32_t filler = seed;
  std::vector<std::uint8_t> message;
  message.reserve(kManifestFramingBytes + padCount + payload.size());
  message.push_back(std::uint8_t((NextFiller(filler) & ~kMaxPadCount) | padCount));
  for (unsigned i = 0; i < padCount + kSpareBytes; ++i) message.push_back(std::uint8_t(NextFiller(filler)));
  message.insert(message.end(), payload.begin(), payload.end());
  message.insert(message.end(), kPaddingTailBytes, 0);

  // Chaining over whole blocks; a ragged end (a pad count the caller chose wrongly) stays plain, and
  // the decryptor rejects such a length anyway.
  const std::uint8_t* previous = nullptr;
  for (std::size_t at = 0; at + kTeaBlockBytes <= message.size(); at += kTeaBlockBytes) {
    std::uint8_t* block = message.data() + at;
    if (previous) {
      for (std::size_t i = 0; i < kTeaBlockBytes; ++i) block[i] ^= previous[i];
    }
    TeaEncryptBlock(block, key, block);
    previous = block;
  }
  return message;
}

}  // namespace zx
