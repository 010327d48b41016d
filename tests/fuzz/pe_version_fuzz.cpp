// Any bytes at all: the reader answers true or false and never reads outside them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pe_version.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly size bytes, so that a read one past the end is caught even for the empty input.
  std::vector<std::uint8_t> image(data, data + size);
  zx::FileVersion version;
  zx::ReadPeFileVersion(image.data(), image.size(), version);
  return 0;
}
