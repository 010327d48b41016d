#include <memory>
#include <new>

#include "file_facts.h"
#include "input_file.h"

namespace zx {
namespace {

// The stream's own buffer holds a whole number of 4098-byte reads: each system read fills it, and
// the reads are then delivered from it in place, so a file costs few system calls and no copy.
constexpr std::size_t kDigestReadsPerFill = 32;
constexpr std::size_t kDigestBufferBytes = kDigestReadsPerFill * kDigestReadChunk;
// Page-aligned, so that every system read lands on whole pages, which the file system copies fastest.
constexpr std::align_val_t kPageAlignment{4096};

struct AlignedDelete {
  void operator()(std::uint8_t* p) const { ::operator delete[](p, kPageAlignment); }
};

}  // namespace

bool FileDigestMatches(const std::string& path, const Md5Digest& expected) {
  try {
    const std::unique_ptr<std::uint8_t[], AlignedDelete> buffer(
        static_cast<std::uint8_t*>(::operator new[](kDigestBufferBytes, kPageAlignment)));
    InputFile file = OpenForReading(path);
    if (!file) return false;
    // This function is the buffer: the C library's own would only add a copy.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);

    Md5Context ctx;
    Md5Init(ctx);
    // Reads of 4098 bytes, each fed as delivered. A short read means end of file or an error and
    // ends the loop after feeding it; a file whose size is a multiple of the chunk ends with a read
    // of 0 bytes, which changes nothing.
    for (;;) {
      const std::size_t filled = std::fread(buffer.get(), 1, kDigestBufferBytes, file.get());
      std::size_t at = 0;
      for (; at + kDigestReadChunk <= filled; at += kDigestReadChunk) {
        Md5Update(ctx, buffer.get() + at, std::uint32_t(kDigestReadChunk));
      }
      if (filled < kDigestBufferBytes) {
        Md5Update(ctx, buffer.get() + at, std::uint32_t(filled - at));
        break;
      }
    }
    file.reset();
    return Md5Final(ctx) == expected;
  } catch (...) {
    return false;
  }
}

}  // namespace zx
