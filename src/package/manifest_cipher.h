// The manifest cipher: 16-cycle TEA under a 16-byte key (four big-endian words), chained block by
// block, with a framing of pad count, filler, two spare bytes, payload and seven zero bytes.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zx {

inline constexpr std::size_t kTeaBlockBytes = 8;
inline constexpr int kTeaCycles = 16;              // stored manifests were made with 16, not 32
inline constexpr std::int32_t kManifestFramingBytes = 10;  // header byte, two spare bytes, seven zeros
inline constexpr unsigned kMaxPadCount = 7;

using ManifestKey = std::array<std::uint8_t, 16>;

// in and out may be the same 8 bytes.
void TeaDecryptBlock(const std::uint8_t* in, const ManifestKey& key, std::uint8_t* out);
void TeaEncryptBlock(const std::uint8_t* in, const ManifestKey& key, std::uint8_t* out);

// On entry length holds the output capacity; on success the payload is in out[0, length).
// Never allocates or throws.
bool DecryptManifest(const std::uint8_t* data, std::int32_t size, const ManifestKey& key,
                     std::uint8_t* out, std::int32_t& length);

// The inverse, for tests and the package tool. The bytes DecryptManifest ignores (the header's high
// five bits, the filler, the spare bytes) come from seed, so that tests can vary them.
// padCount is 0 to 7; the result has 10 + padCount + payload.size() bytes, a multiple of 8 only
// when the caller chose padCount so (PadCountFor gives the smallest such).
std::vector<std::uint8_t> EncryptManifest(std::span<const std::uint8_t> payload, const ManifestKey& key,
                                          unsigned padCount, std::uint32_t seed = 0);

// The pad count that makes 10 + pad + payloadBytes a multiple of 8.
constexpr unsigned PadCountFor(std::size_t payloadBytes) {
  return unsigned((8 - (payloadBytes + kManifestFramingBytes) % 8) % 8);
}

}  // namespace zx
