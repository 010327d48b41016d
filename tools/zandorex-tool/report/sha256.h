// SHA-256, for the key fingerprints the tool prints: the same digests `sha256sum` gives, so that a
// build's keys can be checked against the files they came from.
#pragma once
#include <array>
#include <cstdint>
#include <span>

namespace zx::tool {

inline constexpr std::size_t kSha256Bytes = 32;
using Sha256Digest = std::array<std::uint8_t, kSha256Bytes>;

Sha256Digest Sha256(std::span<const std::uint8_t> bytes);

}  // namespace zx::tool
