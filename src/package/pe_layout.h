// The parts of a PE32 or PE32+ image that its readers share: its bytes read through a window of one
// page, bounded views of them, and the headers that map RVAs to file offsets. Every value is
// bounds-checked before it is read, so a damaged or hostile file gives false, never a crash.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "byte_order.h"

namespace zx::pe {

// One page of the file at a time: the headers and section table of a usual image, and each of its
// tables, come in one read.
inline constexpr std::size_t kWindowBytes = 4096;

using ReadAt = std::size_t (*)(const void* from, std::uint64_t offset, void* out, std::size_t length);
// Sources of the bytes: an image in memory, and an open file (a FileHandle) through ReadFileAt.
std::size_t ReadFromImage(const void* image, std::uint64_t offset, void* out, std::size_t length);
std::size_t ReadFromOpenFile(const void* file, std::uint64_t offset, void* out, std::size_t length);

// The file, read where a walk looks: every value comes through a window of kWindowBytes, moved to
// the value's offset when it lies outside. A read that fails marks the source failed and gives
// zeros, and the walk's result is then discarded.
class Source {
 public:
  Source(ReadAt read, const void* from, std::uint64_t size) : read_(read), from_(from), size_(size) {}
  std::uint64_t size() const { return size_; }
  bool failed() const { return failed_; }
  // offset and length lie within the file (the caller checked them); length at most 4.
  std::uint32_t Load(std::uint64_t offset, std::size_t length) {
    if (failed_) return 0;  // one failed read ends the reading: the walk's result is discarded anyway
    if (offset < start_ || offset - start_ + length > filled_) {
      start_ = offset;
      const std::size_t want = std::size_t(std::min<std::uint64_t>(kWindowBytes, size_ - offset));
      filled_ = read_(from_, offset, window_, want);
      if (filled_ < length) {
        failed_ = true;
        filled_ = 0;
        return 0;
      }
    }
    const std::uint8_t* at = window_ + (offset - start_);
    return length == 2 ? std::uint32_t(at[0] | at[1] << 8) : length == 1 ? at[0] : load32_le(at);
  }

 private:
  ReadAt read_;
  const void* from_;
  std::uint64_t size_;
  std::uint8_t window_[kWindowBytes];
  std::uint64_t start_ = 0;
  std::size_t filled_ = 0;
  bool failed_ = false;
};

// A bounded view of the file: every read states its offset within the view, and a range that does
// not lie wholly inside the view is refused before any byte of it is read.
struct Bytes {
  Source* source;
  std::uint64_t start;
  std::uint64_t size;

  bool has(std::uint64_t offset, std::uint64_t length) const {
    return offset <= size && length <= size - offset;
  }
  std::uint8_t u8(std::uint64_t offset) const { return std::uint8_t(source->Load(start + offset, 1)); }
  std::uint16_t u16(std::uint64_t offset) const { return std::uint16_t(source->Load(start + offset, 2)); }
  std::uint32_t u32(std::uint64_t offset) const { return source->Load(start + offset, 4); }
  Bytes sub(std::uint64_t offset, std::uint64_t length) const { return Bytes{source, start + offset, length}; }
};

// The data directories the readers look up.
inline constexpr std::uint32_t kExportDirectory = 0;
inline constexpr std::uint32_t kImportDirectory = 1;
inline constexpr std::uint32_t kResourceDirectory = 2;
inline constexpr std::uint32_t kDelayImportDirectory = 13;

struct Layout {
  std::uint64_t optionalHeader = 0;
  std::uint32_t optionalBytes = 0;
  std::uint64_t directories = 0;      // file offset of the first data directory
  std::uint32_t directoryCount = 0;   // those that NumberOfRvaAndSizes and the header both hold
  std::uint64_t imageBase = 0;
  std::uint64_t sectionTable = 0;
  std::uint32_t sectionCount = 0;
};

// The headers of a PE32 or PE32+ image; false for anything else.
bool ReadLayout(const Bytes& file, Layout& layout);
// Data directory index: its RVA and size; false when the image has none there (absent or RVA 0).
bool Directory(const Bytes& file, const Layout& layout, std::uint32_t index, std::uint32_t& rva, std::uint32_t& size);
// The file bytes behind an RVA, up to the end of the section's raw data: bytes the loader would
// zero-fill are not in the file, so nothing here ever reads them.
bool MapRva(const Bytes& file, const Layout& layout, std::uint32_t rva, Bytes& out);
// The NUL-terminated text at rva, of at most maxBytes bytes before its NUL; false when it is longer,
// unterminated within its section, or not in the file.
bool ReadText(const Bytes& file, const Layout& layout, std::uint32_t rva, std::size_t maxBytes, std::string& text);

}  // namespace zx::pe
