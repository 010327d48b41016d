#include <memory>
#include <new>

#include "file_facts.h"

namespace zx {
namespace {

// One buffer holds a whole number of 4098-byte reads: each system read fills it, and the reads are
// then fed from it in place, so a file costs few system calls and no copy beyond the system's.
constexpr std::size_t kDigestReadsPerFill = 32;
constexpr std::size_t kDigestBufferBytes = kDigestReadsPerFill * kDigestReadChunk;
// Page-aligned, so that every system read lands on whole pages, which the file system copies fastest.
constexpr std::align_val_t kPageAlignment{4096};

struct AlignedDelete {
  void operator()(std::uint8_t* p) const { ::operator delete[](p, kPageAlignment); }
};

}  // namespace

bool OpenFileDigestMatches(FileHandle file, const Md5Digest& expected) {
  try {
    const std::unique_ptr<std::uint8_t[], AlignedDelete> buffer(
        static_cast<std::uint8_t*>(::operator new[](kDigestBufferBytes, kPageAlignment)));
    Md5Context ctx;
    Md5Init(ctx);
    // Reads of 4098 bytes, each fed as delivered. A short read means end of file or an error and
    // ends the loop after feeding it; a file whose size is a multiple of the chunk ends with a read
    // of 0 bytes, which changes nothing.
    for (std::uint64_t offset = 0;;) {
      const std::size_t filled = ReadFileAt(file, offset, buffer.get(), kDigestBufferBytes);
      offset += filled;
      std::size_t at = 0;
      for (; at + kDigestReadChunk <= filled; at += kDigestReadChunk) {
        Md5Update(ctx, buffer.get() + at, std::uint32_t(kDigestReadChunk));
      }
      if (filled < kDigestBufferBytes) {
        Md5Update(ctx, buffer.get() + at, std::uint32_t(filled - at));
        break;
      }
    }
    return Md5Final(ctx) == expected;
  } catch (...) {
    return false;
  }
}

bool FileDigestMatches(const std::string& path, const Md5Digest& expected) {
  try {
    const OpenedFile file = OpenForFacts(path);
    return file && OpenFileDigestMatches(file.get(), expected);
  } catch (...) {
    return false;
  }
}

}  // namespace zx
