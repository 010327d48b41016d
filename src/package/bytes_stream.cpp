/*
 * Reads bytes, integers, length-prefixed strings and 16-byte blocks in sequence from memory the
 * reader does not own. Each read checks remaining_ before touching the data, then moves cursor_,
 * remaining_ and consumed_ by the same amount, so the three stay in step. A read that does not fit
 * throws instead of returning part of a value.
 */
#include "bytes_stream.h"

#include <cstring>

#include "byte_order.h"

namespace zx {

bytes_stream_exception::bytes_stream_exception(const std::string& message) : message_(message) {}

const char* bytes_stream_exception::what() const noexcept { return message_.what(); }

bytes_stream_exception_insufficient_read::bytes_stream_exception_insufficient_read()
    : bytes_stream_exception("buffer is insufficient to read!") {}

bytes_stream::bytes_stream(const std::uint8_t* data, std::uint32_t length, bool network_order)
    : cursor_(data), remaining_(length), network_order_(network_order) {}

bytes_stream& bytes_stream::read_byte(std::uint8_t& out) {
  if (remaining_ < 1) throw bytes_stream_exception_insufficient_read();
  out = *cursor_;
  cursor_ += 1;
  remaining_ -= 1;
  consumed_ += 1;
  return *this;
}

bytes_stream& bytes_stream::read_uint32(std::uint32_t& out) {
  if (remaining_ < 4) throw bytes_stream_exception_insufficient_read();
  // The bytes 01 00 00 00 give 1 in little-endian order and 16777216 in network order.
  const std::uint32_t value = network_order_ ? load32_be(cursor_) : load32_le(cursor_);
  cursor_ += 4;
  remaining_ -= 4;
  consumed_ += 4;
  out = value;
  return *this;
}

// The two length failures below are deliberately plain std::runtime_error, not bytes_stream_exception:
// callers that catch only the reader's own class must not swallow them.
bytes_stream& bytes_stream::read_string(std::string& out) {
  std::uint32_t n = 0;
  read_uint32(n);
  // The length's four bytes are already consumed here, so a throw leaves the reader just past
  // them. With 10 bytes left and a length of 7, only 6 remain and the read fails.
  if (remaining_ < n) {
    throw std::runtime_error("string length [" + std::to_string(n) + "] is greater than buffer size[" +
                             std::to_string(remaining_) + "]! it's illegal!");
  }
  if (n == 0) {
    out.clear();
    return *this;
  }
  out.assign(reinterpret_cast<const char*>(cursor_), n);
  cursor_ += n;
  remaining_ -= n;
  consumed_ += n;
  return *this;
}

void bytes_stream::read_block16(Block16& out) {
  if (remaining_ < out.size()) {
    throw std::runtime_error("copy bytes count[16] is greater than buffer size[" + std::to_string(remaining_) +
                             "].");
  }
  // A block is copied as raw bytes, so network_order_ has no effect on it.
  std::memcpy(out.data(), cursor_, out.size());
  cursor_ += out.size();
  remaining_ -= std::uint32_t(out.size());
  consumed_ += std::uint32_t(out.size());
}

}  // namespace zx
