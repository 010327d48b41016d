#include <memory>
#include <new>

#include "file_facts.h"
#include "input_file.h"

namespace zx {
namespace {

// The stream's own buffer: each system read fills it, so a file costs few system calls and each
// 4098-byte read is a copy out of it. Large enough that the per-call cost of a read vanishes, small
// enough to stay in the core's cache and address translations while it is copied out again.
// Page-aligned, so that every system read lands on whole pages, which the file system copies fastest.
constexpr std::size_t kDigestStreamBufferBytes = 128 * 1024;
constexpr std::align_val_t kPageAlignment{4096};

struct AlignedDelete {
  void operator()(char* p) const { ::operator delete[](p, kPageAlignment); }
};

}  // namespace

bool FileDigestMatches(const std::string& path, const Md5Digest& expected) {
  try {
    const std::unique_ptr<char[], AlignedDelete> streamBuffer(
        static_cast<char*>(::operator new[](kDigestStreamBufferBytes, kPageAlignment)));
    InputFile file = OpenForReading(path);
    if (!file) return false;
    // Must precede the first read: each system read then fills the whole buffer.
    if (std::setvbuf(file.get(), streamBuffer.get(), _IOFBF, kDigestStreamBufferBytes) != 0) return false;

    Md5Context ctx;
    Md5Init(ctx);
    char chunk[kDigestReadChunk];
    // A short read means end of file or an error, so the loop ends after feeding it; a file whose
    // size is a multiple of the chunk ends with a read of 0 bytes, which changes nothing.
    for (;;) {
      const std::size_t got = std::fread(chunk, 1, kDigestReadChunk, file.get());
      Md5Update(ctx, chunk, std::uint32_t(got));
      if (got < kDigestReadChunk) break;
    }
    file.reset();
    return Md5Final(ctx) == expected;
  } catch (...) {
    return false;
  }
}

}  // namespace zx
