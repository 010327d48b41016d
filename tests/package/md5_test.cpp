#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "md5.h"
#include "pattern_bytes.h"

namespace zx {
namespace {

std::string Hex(const Md5Digest& digest) {
  std::string out;
  char pair[3];
  for (std::uint8_t b : digest) {
    std::snprintf(pair, sizeof pair, "%02x", b);
    out += pair;
  }
  return out;
}

// RFC 1321, appendix A.5 test suite.
struct Md5Vector {
  int row;
  const char* message;
  const char* digest;
};
constexpr Md5Vector kRfc1321Suite[] = {
    {1, "", "d41d8cd98f00b204e9800998ecf8427e"},
    {2, "a", "0cc175b9c0f1b6a831c399e269772661"},
    {3, "abc", "900150983cd24fb0d6963f7d28e17f72"},
    {4, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {5, "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {6, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {7, "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5, MatchesRfc1321Suite) {
  for (const Md5Vector& v : kRfc1321Suite) {
    const std::string message = v.message;
    EXPECT_EQ(Hex(Md5(message.data(), message.size())), v.digest) << "row " << v.row;

    Md5Context ctx;
    Md5Init(ctx);
    Md5Update(ctx, message.data(), std::uint32_t(message.size()));
    EXPECT_EQ(Hex(Md5Final(ctx)), v.digest) << "row " << v.row;
    EXPECT_EQ(Hex(ctx.digest), v.digest) << "row " << v.row;
  }
}

TEST(Md5, ChunkedInputEqualsOneCall) {
  // Sizes on both sides of the padding limit (56) and of block boundaries.
  for (std::size_t size : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u, 4098u}) {
    const std::vector<std::uint8_t> data = test::PatternBytes(size);
    const Md5Digest whole = Md5(data.data(), data.size());
    for (std::size_t chunk : {1u, 3u, 63u, 64u, 65u, 200u}) {
      Md5Context ctx;
      Md5Init(ctx);
      for (std::size_t at = 0; at < size; at += chunk) {
        Md5Update(ctx, data.data() + at, std::uint32_t(std::min(chunk, size - at)));
        Md5Update(ctx, data.data(), 0);  // empty updates change nothing
      }
      EXPECT_EQ(Md5Final(ctx), whole) << "size " << size << " chunk " << chunk;
    }
  }
}

TEST(Md5, BitCountCarriesIntoHighWord) {
  // Starts the count just short of 2^32 bits, where a 512 MiB message would have it, so the carry
  // shows without hashing that much.
  Md5Context ctx;
  Md5Init(ctx);
  ctx.count[0] = 0xFFFFFE00;  // 64 bytes short, at a block boundary
  const std::vector<std::uint8_t> block = test::PatternBytes(65);
  Md5Update(ctx, block.data(), 65);
  EXPECT_EQ(ctx.count[0], 8u);
  EXPECT_EQ(ctx.count[1], 1u);
}

}  // namespace
}  // namespace zx
