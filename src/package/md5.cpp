/*
 * Computes MD5 digests, piece by piece or in one call. Md5Init loads the starting state; Md5Update
 * counts the input, completes a partly filled buffer and compresses whole blocks straight from the
 * caller's memory; Md5Final pads through Md5Update and writes the state out as the digest. The bit
 * count also tells how many bytes wait in the buffer, so the two must change together. A finished
 * context has absorbed its padding and needs Md5Init before another message.
 */
#include "md5.h"

#include <bit>
#include <cstring>

#include "byte_order.h"

namespace zx {
namespace {

constexpr std::size_t kBlockBytes = 64;     // MD5 compresses the message in 64-byte blocks
constexpr std::size_t kLengthOffset = 56;  // where the bit count goes in the last block

// Each step is one link of a single dependency chain through b, so everything that does not need
// the newest word (a, the message word, the constant, and the terms of c and d) is added first.
// G and F's disjoint halves are summed rather than OR-ed for the same reason.
inline std::uint32_t StepF(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t x,
                           std::uint32_t k, int s) {
  a += x + k;
  // Takes the bit of c where b is 1 and the bit of d where b is 0: with b set, (c ^ d) ^ d leaves
  // c.
  a += ((c ^ d) & b) ^ d;
  return std::rotl(a, s) + b;
}

inline std::uint32_t StepG(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t x,
                           std::uint32_t k, int s) {
  a += x + k;
  // Here d chooses: b where its bit is 1, c where it is 0. The halves never share a set bit, so
  // adding them cannot carry.
  a += ~d & c;
  a += d & b;
  return std::rotl(a, s) + b;
}

inline std::uint32_t StepH(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t x,
                           std::uint32_t k, int s) {
  a += x + k;
  a += (c ^ d) ^ b;
  return std::rotl(a, s) + b;
}

inline std::uint32_t StepI(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t x,
                           std::uint32_t k, int s) {
  a += x + k;
  a += c ^ (b | ~d);
  return std::rotl(a, s) + b;
}

// Compresses `blocks` consecutive 64-byte blocks. The chaining words stay in registers from one
// block to the next: writing them back and reloading them per block puts a store and a load on the
// dependency chain, which costs about 5% of the throughput.
void CompressBlocks(std::uint32_t state[4], const std::uint8_t* p, std::size_t blocks) {
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (; blocks != 0; --blocks, p += kBlockBytes) {
    const std::uint32_t a0 = a, b0 = b, c0 = c, d0 = d;
    // Captures p by value, so it has to be made anew inside the loop; made outside, it would read
    // the first block every time.
    auto x = [p](int i) { return load32_le(p + 4 * i); };

    // Each step replaces one word, and the arguments rotate so that the word just written is the
    // next step's b. This round takes the message words in order.
    a = StepF(a, b, c, d, x(0), 0xd76aa478, 7);
    d = StepF(d, a, b, c, x(1), 0xe8c7b756, 12);
    c = StepF(c, d, a, b, x(2), 0x242070db, 17);
    b = StepF(b, c, d, a, x(3), 0xc1bdceee, 22);
    a = StepF(a, b, c, d, x(4), 0xf57c0faf, 7);
    d = StepF(d, a, b, c, x(5), 0x4787c62a, 12);
    c = StepF(c, d, a, b, x(6), 0xa8304613, 17);
    b = StepF(b, c, d, a, x(7), 0xfd469501, 22);
    a = StepF(a, b, c, d, x(8), 0x698098d8, 7);
    d = StepF(d, a, b, c, x(9), 0x8b44f7af, 12);
    c = StepF(c, d, a, b, x(10), 0xffff5bb1, 17);
    b = StepF(b, c, d, a, x(11), 0x895cd7be, 22);
    a = StepF(a, b, c, d, x(12), 0x6b901122, 7);
    d = StepF(d, a, b, c, x(13), 0xfd987193, 12);
    c = StepF(c, d, a, b, x(14), 0xa679438e, 17);
    b = StepF(b, c, d, a, x(15), 0x49b40821, 22);

    // Word index is (5i + 1) mod 16: 1, 6, 11, 0 and so on.
    a = StepG(a, b, c, d, x(1), 0xf61e2562, 5);
    d = StepG(d, a, b, c, x(6), 0xc040b340, 9);
    c = StepG(c, d, a, b, x(11), 0x265e5a51, 14);
    b = StepG(b, c, d, a, x(0), 0xe9b6c7aa, 20);
    a = StepG(a, b, c, d, x(5), 0xd62f105d, 5);
    d = StepG(d, a, b, c, x(10), 0x02441453, 9);
    c = StepG(c, d, a, b, x(15), 0xd8a1e681, 14);
    b = StepG(b, c, d, a, x(4), 0xe7d3fbc8, 20);
    a = StepG(a, b, c, d, x(9), 0x21e1cde6, 5);
    d = StepG(d, a, b, c, x(14), 0xc33707d6, 9);
    c = StepG(c, d, a, b, x(3), 0xf4d50d87, 14);
    b = StepG(b, c, d, a, x(8), 0x455a14ed, 20);
    a = StepG(a, b, c, d, x(13), 0xa9e3e905, 5);
    d = StepG(d, a, b, c, x(2), 0xfcefa3f8, 9);
    c = StepG(c, d, a, b, x(7), 0x676f02d9, 14);
    b = StepG(b, c, d, a, x(12), 0x8d2a4c8a, 20);

    // Word index is (3i + 5) mod 16: 5, 8, 11, 14 and so on.
    a = StepH(a, b, c, d, x(5), 0xfffa3942, 4);
    d = StepH(d, a, b, c, x(8), 0x8771f681, 11);
    c = StepH(c, d, a, b, x(11), 0x6d9d6122, 16);
    b = StepH(b, c, d, a, x(14), 0xfde5380c, 23);
    a = StepH(a, b, c, d, x(1), 0xa4beea44, 4);
    d = StepH(d, a, b, c, x(4), 0x4bdecfa9, 11);
    c = StepH(c, d, a, b, x(7), 0xf6bb4b60, 16);
    b = StepH(b, c, d, a, x(10), 0xbebfbc70, 23);
    a = StepH(a, b, c, d, x(13), 0x289b7ec6, 4);
    d = StepH(d, a, b, c, x(0), 0xeaa127fa, 11);
    c = StepH(c, d, a, b, x(3), 0xd4ef3085, 16);
    b = StepH(b, c, d, a, x(6), 0x04881d05, 23);
    a = StepH(a, b, c, d, x(9), 0xd9d4d039, 4);
    d = StepH(d, a, b, c, x(12), 0xe6db99e5, 11);
    c = StepH(c, d, a, b, x(15), 0x1fa27cf8, 16);
    b = StepH(b, c, d, a, x(2), 0xc4ac5665, 23);

    // Word index is 7i mod 16: 0, 7, 14, 5 and so on.
    a = StepI(a, b, c, d, x(0), 0xf4292244, 6);
    d = StepI(d, a, b, c, x(7), 0x432aff97, 10);
    c = StepI(c, d, a, b, x(14), 0xab9423a7, 15);
    b = StepI(b, c, d, a, x(5), 0xfc93a039, 21);
    a = StepI(a, b, c, d, x(12), 0x655b59c3, 6);
    d = StepI(d, a, b, c, x(3), 0x8f0ccc92, 10);
    c = StepI(c, d, a, b, x(10), 0xffeff47d, 15);
    b = StepI(b, c, d, a, x(1), 0x85845dd1, 21);
    a = StepI(a, b, c, d, x(8), 0x6fa87e4f, 6);
    d = StepI(d, a, b, c, x(15), 0xfe2ce6e0, 10);
    c = StepI(c, d, a, b, x(6), 0xa3014314, 15);
    b = StepI(b, c, d, a, x(13), 0x4e0811a1, 21);
    a = StepI(a, b, c, d, x(4), 0xf7537e82, 6);
    d = StepI(d, a, b, c, x(11), 0xbd3af235, 10);
    c = StepI(c, d, a, b, x(2), 0x2ad7d2bb, 15);
    b = StepI(b, c, d, a, x(9), 0xeb86d391, 21);

    // Without adding the input state back, the steps could be run backwards from the result.
    a += a0;
    b += b0;
    c += c0;
    d += d0;
  }
  state[0] = a;
  state[1] = b;
  state[2] = c;
  state[3] = d;
}

}  // namespace

// The buffer stays unset: a zero count marks it as empty, so it is written before it is read.
void Md5Init(Md5Context& ctx) {
  ctx.count[0] = 0;
  ctx.count[1] = 0;
  ctx.state[0] = 0x67452301;
  ctx.state[1] = 0xefcdab89;
  ctx.state[2] = 0x98badcfe;
  ctx.state[3] = 0x10325476;
}

void Md5Update(Md5Context& ctx, const void* data, std::uint32_t length) {
  if (length == 0) return;
  const auto* in = static_cast<const std::uint8_t*>(data);
  // Must be read before the count changes. The low word is enough, as its wrap is a multiple of 64
  // bytes: after 100 bytes it holds 800, giving 36.
  const std::size_t used = (ctx.count[0] >> 3) % kBlockBytes;

  const std::uint32_t lowBits = length << 3;
  ctx.count[0] += lowBits;
  // The shift above loses the top three bits of length, which belong here. A sum below its addend
  // has wrapped: 0xfffffff8 + 16 gives 8, so one is carried.
  ctx.count[1] += (length >> 29) + (ctx.count[0] < lowBits ? 1 : 0);

  std::size_t left = length;
  if (used != 0) {
    const std::size_t fill = kBlockBytes - used;
    // An exact fit goes on to be compressed, so the buffer never stays full and used remains 0 to
    // 63.
    if (left < fill) {
      std::memcpy(ctx.buffer + used, in, left);
      return;
    }
    std::memcpy(ctx.buffer + used, in, fill);
    CompressBlocks(ctx.state, ctx.buffer, 1);
    in += fill;
    left -= fill;
  }
  const std::size_t whole = left / kBlockBytes;
  // With no whole block left this leaves the state unchanged.
  CompressBlocks(ctx.state, in, whole);
  in += whole * kBlockBytes;
  left -= whole * kBlockBytes;
  if (left != 0) std::memcpy(ctx.buffer, in, left);
}

const Md5Digest& Md5Final(Md5Context& ctx) {
  std::uint8_t bits[8];
  // Saved before padding, because the Md5Update calls below add to the count.
  store32_le(bits, ctx.count[0]);
  store32_le(bits + 4, ctx.count[1]);

  static constexpr std::uint8_t kPadding[kBlockBytes] = {0x80};
  const std::size_t used = (ctx.count[0] >> 3) % kBlockBytes;
  // Gives 1 to 64 bytes, which kPadding can always supply. With 55 used, one byte suffices; with
  // 56 the marker no longer fits before the length, so 64 bytes run into another block.
  const std::size_t padBytes = used < kLengthOffset ? kLengthOffset - used : kBlockBytes + kLengthOffset - used;
  Md5Update(ctx, kPadding, std::uint32_t(padBytes));
  // These eight bytes complete the block, so this call compresses it and the state is final.
  Md5Update(ctx, bits, sizeof bits);

  for (int i = 0; i < 4; ++i) store32_le(ctx.digest.data() + 4 * i, ctx.state[i]);
  return ctx.digest;
}

Md5Digest Md5(const void* data, std::size_t length) {
  // Md5Update takes 32-bit lengths; larger buffers go in slices.
  constexpr std::size_t kSlice = std::size_t{1} << 30;
  Md5Context ctx;
  Md5Init(ctx);
  const auto* in = static_cast<const std::uint8_t*>(data);
  // A slice is a multiple of 64 bytes, so nothing is buffered between slices. The last call takes
  // what remains, which is zero only for empty input.
  while (length > kSlice) {
    Md5Update(ctx, in, std::uint32_t(kSlice));
    in += kSlice;
    length -= kSlice;
  }
  Md5Update(ctx, in, std::uint32_t(length));
  // Md5Final returns a reference into the local ctx; returning by value copies the digest out in
  // time.
  return Md5Final(ctx);
}

}  // namespace zx
