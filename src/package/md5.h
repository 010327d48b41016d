// MD5 (RFC 1321), incremental.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace zx {

using Md5Digest = std::array<std::uint8_t, 16>;

struct Md5Context {
  std::uint32_t count[2];   // message length in bits, low word first
  std::uint32_t state[4];   // chaining words
  std::uint8_t buffer[64];  // incomplete block
  Md5Digest digest;         // written by Md5Final
};

void Md5Init(Md5Context& ctx);
void Md5Update(Md5Context& ctx, const void* data, std::uint32_t length);
// Writes ctx.digest and returns it.
const Md5Digest& Md5Final(Md5Context& ctx);

// One-shot digest of a buffer in memory.
Md5Digest Md5(const void* data, std::size_t length);

}  // namespace zx
