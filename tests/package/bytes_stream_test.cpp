/*
 * Drives bytes_stream over small in-memory buffers and checks values, byte counts and failures.
 * Integer reads, and the length prefix of a string, fail with the reader's own exception; a string
 * body or a 16-byte block longer than the rest fails with another std::exception whose message
 * names both sizes. Failed reads leave the destination alone, and consumed() and remaining() show
 * how much input was taken.
 */
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "bytes_stream.h"

namespace zx {
namespace {

using Bytes = std::vector<std::uint8_t>;

static_assert(std::is_base_of_v<std::exception, bytes_stream_exception>);
static_assert(std::is_base_of_v<bytes_stream_exception, bytes_stream_exception_insufficient_read>);

// Runs read and returns the message of what it threw, checking that a handler for the reader's own
// exception class does (insufficient reads) or does not (length failures) catch it.
template <class Read>
std::string ThrownMessage(Read read, bool expectOwnClass) {
  // The derived handler comes first, since the base handler would otherwise take its exceptions.
  // Length failures match neither and reach the outer handler for std::exception.
  try {
    try {
      read();
    } catch (const bytes_stream_exception_insufficient_read& e) {
      EXPECT_TRUE(expectOwnClass);
      return e.what();
    } catch (const bytes_stream_exception& e) {
      ADD_FAILURE() << "a bytes_stream_exception that is not an insufficient read: " << e.what();
      return e.what();
    }
  } catch (const std::exception& e) {
    EXPECT_FALSE(expectOwnClass);
    return e.what();
  }
  // Reached only when read returned normally; the empty result then also fails the caller's
  // message comparison.
  ADD_FAILURE() << "nothing thrown";
  return {};
}

constexpr char kInsufficient[] = "buffer is insufficient to read!";

TEST(BytesStream, EmptyReaderThrowsOnEveryRead) {
  bytes_stream in(nullptr, 0);
  std::uint8_t byte = 9;
  std::uint32_t word = 9;
  std::string text = "kept";
  Block16 block{};
  EXPECT_EQ(ThrownMessage([&] { in.read_byte(byte); }, true), kInsufficient);
  EXPECT_EQ(ThrownMessage([&] { in.read_uint32(word); }, true), kInsufficient);
  EXPECT_EQ(ThrownMessage([&] { in.read_string(text); }, true), kInsufficient);
  EXPECT_EQ(ThrownMessage([&] { in.read_block16(block); }, false),
            "copy bytes count[16] is greater than buffer size[0].");
  EXPECT_EQ(byte, 9);
  EXPECT_EQ(word, 9u);
  EXPECT_EQ(text, "kept");
}

TEST(BytesStream, IntegersInBothByteOrders) {
  // Least significant byte first: 0x02 + 0x01 * 256 = 258, with 0xFF left for the chained
  // read_byte.
  const Bytes le = {0x02, 0x01, 0x00, 0x00, 0xFF};
  bytes_stream a(le.data(), std::uint32_t(le.size()));
  std::uint32_t v = 0;
  std::uint8_t b = 0;
  a.read_uint32(v).read_byte(b);
  EXPECT_EQ(v, 258u);
  EXPECT_EQ(b, 0xFF);
  EXPECT_EQ(a.consumed(), 5u);
  EXPECT_EQ(a.remaining(), 0u);

  const Bytes be = {0x00, 0x00, 0x01, 0x02};
  bytes_stream c(be.data(), std::uint32_t(be.size()), true);
  c.read_uint32(v);
  EXPECT_EQ(v, 258u);
  EXPECT_EQ(ThrownMessage([&] { c.read_byte(b); }, true), kInsufficient);
}

TEST(BytesStream, ShortIntegerTakesNothing) {
  const Bytes three = {1, 2, 3, 4};
  // The reader starts at the second byte, so the first value it can deliver is 2.
  bytes_stream in(three.data() + 1, 3);
  std::uint32_t v = 77;
  EXPECT_EQ(ThrownMessage([&] { in.read_uint32(v); }, true), kInsufficient);
  EXPECT_EQ(v, 77u);
  EXPECT_EQ(in.remaining(), 3u);
  EXPECT_EQ(in.consumed(), 0u);
  // Still usable after the throw.
  std::uint8_t b = 0;
  in.read_byte(b);
  EXPECT_EQ(b, 2);
}

TEST(BytesStream, Strings) {
  // Length 0 empties a non-empty destination; a zero byte inside a string is kept.
  const Bytes bytes = {0, 0, 0, 0, 3, 0, 0, 0, 'a', 0, 'b', 0xAA};
  // Two strings: a 4-byte length of 0, then a length of 3 with its bytes, so 4 + 4 + 3 = 11 are
  // consumed and 0xAA remains.
  bytes_stream in(bytes.data(), std::uint32_t(bytes.size()));
  std::string text = "old";
  in.read_string(text);
  EXPECT_EQ(text, "");
  in.read_string(text);
  EXPECT_EQ(text, std::string("a\0b", 3));
  EXPECT_EQ(in.consumed(), 11u);
  EXPECT_EQ(in.remaining(), 1u);
}

TEST(BytesStream, StringLongerThanRest) {
  struct Row {
    int row;
    Bytes bytes;
    const char* message;
  };
  // The length is compared with what follows its own 4 bytes. In row 2, adding 4 to 4294967295 in
  // 32 bits would wrap to 3, so a check on that sum would let the length through.
  const Row rows[] = {
      {1, {5, 0, 0, 0, 'a', 'b', 'c', 'd'}, "string length [5] is greater than buffer size[4]! it's illegal!"},
      {2, {0xFF, 0xFF, 0xFF, 0xFF, 'x'}, "string length [4294967295] is greater than buffer size[1]! it's illegal!"},
      {3, {1, 0, 0, 0}, "string length [1] is greater than buffer size[0]! it's illegal!"},
  };
  for (const Row& r : rows) {
    bytes_stream in(r.bytes.data(), std::uint32_t(r.bytes.size()));
    std::string text = "kept";
    EXPECT_EQ(ThrownMessage([&] { in.read_string(text); }, false), r.message) << "row " << r.row;
    // The length stays taken, the destination unchanged.
    EXPECT_EQ(in.consumed(), 4u) << "row " << r.row;
    EXPECT_EQ(in.remaining(), r.bytes.size() - 4) << "row " << r.row;
    EXPECT_EQ(text, "kept") << "row " << r.row;
  }
}

TEST(BytesStream, Block16) {
  // 26 bytes hold one block and 10 bytes of a second, which must fail whole: unlike a string, a
  // block has no length prefix, so nothing is taken.
  Bytes bytes(26);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i);
  bytes_stream in(bytes.data(), std::uint32_t(bytes.size()));
  Block16 block{};
  in.read_block16(block);
  EXPECT_EQ(block[0], 0);
  EXPECT_EQ(block[15], 15);

  const Block16 before = block;
  EXPECT_EQ(ThrownMessage([&] { in.read_block16(block); }, false),
            "copy bytes count[16] is greater than buffer size[10].");
  EXPECT_EQ(block, before);
  EXPECT_EQ(in.remaining(), 10u);
  EXPECT_EQ(in.consumed(), 16u);

  // Exactly 16 bytes are enough; the size check must not reject equality.
  bytes_stream exact(bytes.data(), 16);
  exact.read_block16(block);
  EXPECT_EQ(exact.remaining(), 0u);
}

TEST(BytesStream, ExceptionsCopyTheirMessage) {
  std::string text = "temporary message";
  const bytes_stream_exception e(text);
  // Overwrites the characters at the same length, so an exception that merely pointed into text
  // would now show x's.
  text.assign(text.size(), 'x');
  const bytes_stream_exception copy = e;
  EXPECT_STREQ(copy.what(), "temporary message");
}

}  // namespace
}  // namespace zx
