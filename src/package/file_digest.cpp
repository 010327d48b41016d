#include <fstream>
#include <memory>

#include "file_facts.h"

namespace zx {
namespace {

// The stream's own buffer: system reads of this size, each 4098-byte read a copy out of it.
constexpr std::size_t kDigestStreamBuffer = 64 * 1024;

}  // namespace

bool FileDigestMatches(const std::string& path, const Md5Digest& expected) {
  try {
    const auto streamBuffer = std::make_unique<char[]>(kDigestStreamBuffer);
    std::ifstream file;
    // Must precede open: the buffer of an open stream cannot be replaced.
    file.rdbuf()->pubsetbuf(streamBuffer.get(), kDigestStreamBuffer);
    // A plain ifstream leaves other processes full access to the file.
    file.open(HostPath(path), std::ios::in | std::ios::binary);
    if (!file.is_open()) return false;

    Md5Context ctx;
    Md5Init(ctx);
    char chunk[kDigestReadChunk];
    // The short last read sets eof and fail, so the loop ends after feeding it; a file whose size is a
    // multiple of the chunk ends with a read of 0 bytes, which changes nothing.
    while (file.good()) {
      file.read(chunk, kDigestReadChunk);
      Md5Update(ctx, chunk, std::uint32_t(file.gcount()));
    }
    file.close();
    return Md5Final(ctx) == expected;
  } catch (...) {
    return false;
  }
}

}  // namespace zx
