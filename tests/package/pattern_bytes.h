// Test content whose bytes do not repeat on any block or read boundary, so a misplaced or dropped
// block changes the digest. Another seed gives other content of the same kind.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zx::test {

inline std::vector<std::uint8_t> PatternBytes(std::size_t size, std::uint32_t seed = 0x12345678) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t x = seed;
  for (auto& b : bytes) {
    x = x * 1103515245 + 12345;
    b = std::uint8_t(x >> 23);
  }
  return bytes;
}

}  // namespace zx::test
