// Forward-only, bounds-checked reader over bytes in memory; used to parse the decrypted manifest.
#pragma once
#include <array>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

namespace zx {

using Block16 = std::array<std::uint8_t, 16>;

// Carries its message in a std::runtime_error member, so copying the exception never throws.
class bytes_stream_exception : public std::exception {
 public:
  explicit bytes_stream_exception(const std::string& message);
  const char* what() const noexcept override;

 private:
  std::runtime_error message_;
};

// Thrown when a byte or a 32-bit integer (including a string's length) does not fit.
class bytes_stream_exception_insufficient_read : public bytes_stream_exception {
 public:
  bytes_stream_exception_insufficient_read();
};

class bytes_stream {
 public:
  // The bytes stay owned by the caller and must outlive the reader.
  bytes_stream(const std::uint8_t* data, std::uint32_t length, bool network_order = false);

  bytes_stream& read_byte(std::uint8_t& out);
  bytes_stream& read_uint32(std::uint32_t& out);
  bytes_stream& read_string(std::string& out);
  void read_block16(Block16& out);

  std::uint32_t remaining() const { return remaining_; }
  std::uint32_t consumed() const { return consumed_; }

 private:
  const std::uint8_t* cursor_;
  std::uint32_t remaining_;
  std::uint32_t consumed_ = 0;
  bool network_order_;
};

}  // namespace zx
