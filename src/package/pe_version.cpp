#include "pe_version.h"

#include <algorithm>
#include <cstring>

#include "byte_order.h"

namespace zx {
namespace {

constexpr std::uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr std::uint32_t kDosLfanewOffset = 0x3C;
constexpr std::uint32_t kCoffHeaderBytes = 20;
constexpr std::uint32_t kSectionHeaderBytes = 40;
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::uint32_t kResourceDirectoryIndex = 2;
constexpr std::uint32_t kDataDirectoryBytes = 8;
constexpr std::uint32_t kResourceDirectoryBytes = 16;
constexpr std::uint32_t kResourceEntryBytes = 8;
constexpr std::uint32_t kResourceDataEntryBytes = 16;
constexpr std::uint32_t kResourceSubdirectoryBit = 0x80000000u;
constexpr std::uint32_t kResourceNameBit = 0x80000000u;
constexpr std::uint32_t kRtVersion = 16;

// VS_VERSIONINFO: wLength, wValueLength, wType, L"VS_VERSION_INFO\0", padding to 32 bits, fixed info.
constexpr std::uint32_t kVersionKeyOffset = 6;
constexpr char16_t kVersionKey[] = u"VS_VERSION_INFO";
constexpr std::uint32_t kVersionKeyUnits = sizeof(kVersionKey) / sizeof(char16_t);  // with the NUL
constexpr std::uint32_t kFixedInfoOffset = (kVersionKeyOffset + 2 * kVersionKeyUnits + 3) & ~3u;
constexpr std::uint32_t kFixedInfoBytes = 52;
static_assert(kVersionKeyUnits == 16);
static_assert(kFixedInfoOffset == 40);

// One page of the file at a time: the headers and section table of a usual image, and its
// resource tree with the version block, each come in one read.
constexpr std::size_t kWindowBytes = 4096;

// The file, read where the walk looks: every value comes through a window of kWindowBytes, moved
// to the value's offset when it lies outside. A read that fails marks the source failed and gives
// zeros, and the walk's result is then discarded.
class Source {
 public:
  Source(std::size_t (*read)(const void*, std::uint64_t, void*, std::size_t), const void* from, std::uint64_t size)
      : read_(read), from_(from), size_(size) {}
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
  std::size_t (*read_)(const void*, std::uint64_t, void*, std::size_t);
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

struct Section {
  std::uint32_t virtualAddress;
  std::uint32_t virtualSize;
  std::uint32_t rawSize;
  std::uint32_t rawOffset;
};

struct PeLayout {
  std::uint64_t sectionTable = 0;
  std::uint32_t sectionCount = 0;
  std::uint32_t resourceRva = 0;
};

bool ReadLayout(const Bytes& file, PeLayout& layout) {
  if (!file.has(0, kDosLfanewOffset + 4) || file.u8(0) != 'M' || file.u8(1) != 'Z') return false;
  const std::uint64_t pe = file.u32(kDosLfanewOffset);
  if (!file.has(pe, 4 + kCoffHeaderBytes) || file.u32(pe) != kPeSignature) return false;
  const std::uint64_t coff = pe + 4;
  const std::uint32_t sectionCount = file.u16(coff + 2);
  const std::uint32_t optionalBytes = file.u16(coff + 16);
  const std::uint64_t optional = coff + kCoffHeaderBytes;
  if (!file.has(optional, optionalBytes) || optionalBytes < 2) return false;

  std::uint32_t countOffset = 0;  // NumberOfRvaAndSizes; the data directories follow it
  switch (file.u16(optional)) {
    case kPe32Magic: countOffset = 92; break;
    case kPe32PlusMagic: countOffset = 108; break;
    default: return false;
  }
  const std::uint64_t resourceEntry = countOffset + 4 + kResourceDirectoryIndex * kDataDirectoryBytes;
  if (optionalBytes < resourceEntry + kDataDirectoryBytes) return false;
  if (file.u32(optional + countOffset) <= kResourceDirectoryIndex) return false;
  layout.resourceRva = file.u32(optional + resourceEntry);
  if (layout.resourceRva == 0) return false;

  layout.sectionTable = optional + optionalBytes;
  layout.sectionCount = sectionCount;
  return file.has(layout.sectionTable, std::uint64_t{sectionCount} * kSectionHeaderBytes);
}

// The file bytes behind an RVA, up to the end of the section's raw data: bytes the loader would
// zero-fill are not in the file, so nothing here ever reads them.
bool MapRva(const Bytes& file, const PeLayout& layout, std::uint32_t rva, Bytes& out) {
  for (std::uint32_t i = 0; i < layout.sectionCount; ++i) {
    const std::uint64_t header = layout.sectionTable + std::uint64_t{i} * kSectionHeaderBytes;
    const Section s{file.u32(header + 12), file.u32(header + 8), file.u32(header + 16), file.u32(header + 20)};
    const std::uint64_t span = s.virtualSize != 0 ? s.virtualSize : s.rawSize;
    if (rva < s.virtualAddress || rva - std::uint64_t{s.virtualAddress} >= span) continue;
    const std::uint64_t delta = rva - std::uint64_t{s.virtualAddress};
    if (delta >= s.rawSize) return false;
    const std::uint64_t start = std::uint64_t{s.rawOffset} + delta;
    if (start >= file.size) return false;
    const std::uint64_t length = std::min<std::uint64_t>(s.rawSize - delta, file.size - start);
    out = file.sub(start, length);
    return true;
  }
  return false;
}

// One level of the resource tree. wantId < 0 takes the first entry, otherwise the first entry with
// that numeric id. The entry counts are 16-bit and every entry is bounds-checked, so the walk is finite.
bool FindResourceEntry(const Bytes& tree, std::uint64_t directory, long wantId, std::uint32_t& target) {
  if (!tree.has(directory, kResourceDirectoryBytes)) return false;
  const std::uint32_t count = std::uint32_t{tree.u16(directory + 12)} + tree.u16(directory + 14);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t entry = directory + kResourceDirectoryBytes + std::uint64_t{i} * kResourceEntryBytes;
    if (!tree.has(entry, kResourceEntryBytes)) return false;
    const std::uint32_t name = tree.u32(entry);
    if (wantId >= 0 && ((name & kResourceNameBit) != 0 || name != std::uint32_t(wantId))) continue;
    target = tree.u32(entry + 4);
    return true;
  }
  return false;
}

// Type, then name, then language: the tree is exactly three levels deep, so its depth needs no cap
// beyond refusing a subdirectory where data belongs, and the reverse.
bool FindVersionResource(const Bytes& tree, std::uint32_t& dataRva, std::uint32_t& dataSize) {
  std::uint32_t target = 0;
  if (!FindResourceEntry(tree, 0, kRtVersion, target) || !(target & kResourceSubdirectoryBit)) return false;
  if (!FindResourceEntry(tree, target & ~kResourceSubdirectoryBit, -1, target) ||
      !(target & kResourceSubdirectoryBit))
    return false;
  if (!FindResourceEntry(tree, target & ~kResourceSubdirectoryBit, -1, target) ||
      (target & kResourceSubdirectoryBit))
    return false;
  if (!tree.has(target, kResourceDataEntryBytes)) return false;
  dataRva = tree.u32(target);
  dataSize = tree.u32(target + 4);
  return true;
}

bool ReadFixedInfo(const Bytes& block, FileVersion& version) {
  if (!block.has(0, kFixedInfoOffset + kFixedInfoBytes)) return false;
  if (block.u16(2) < kFixedInfoBytes) return false;  // wValueLength: no room for the fixed information
  for (std::uint32_t i = 0; i < kVersionKeyUnits; ++i) {
    if (block.u16(kVersionKeyOffset + 2 * i) != kVersionKey[i]) return false;
  }
  // The signature is not checked, as the Windows version functions do not check it: a build
  // server must see the version word the library would see.
  const Bytes fixed = block.sub(kFixedInfoOffset, kFixedInfoBytes);
  const std::uint32_t ms = fixed.u32(8);
  const std::uint32_t ls = fixed.u32(12);
  if (block.source->failed()) return false;  // the version is told only from bytes that were read
  version.major = std::uint16_t(ms >> 16);
  version.minor = std::uint16_t(ms);
  version.build = std::uint16_t(ls >> 16);
  version.revision = std::uint16_t(ls);
  return true;
}

// The walk over any source of the file's bytes.
bool ReadPeFileVersion(Source& source, FileVersion& version) {
  const Bytes file{&source, 0, source.size()};
  PeLayout layout;
  Bytes tree{};
  if (!ReadLayout(file, layout) || !MapRva(file, layout, layout.resourceRva, tree)) return false;
  std::uint32_t dataRva = 0;
  std::uint32_t dataSize = 0;
  Bytes data{};
  if (!FindVersionResource(tree, dataRva, dataSize) || !MapRva(file, layout, dataRva, data)) return false;
  if (dataSize > data.size || source.failed()) return false;
  return ReadFixedInfo(data.sub(0, dataSize), version);
}

std::size_t CopyFromImage(const void* image, std::uint64_t offset, void* out, std::size_t length) {
  std::memcpy(out, static_cast<const std::uint8_t*>(image) + offset, length);
  return length;
}

std::size_t ReadFromFile(const void* file, std::uint64_t offset, void* out, std::size_t length) {
  return ReadFileAt(const_cast<void*>(file), offset, out, length);
}

}  // namespace

bool ReadPeFileVersion(const std::uint8_t* image, std::size_t size, FileVersion& version) {
  if (image == nullptr) return false;
  Source source(&CopyFromImage, image, size);
  return ReadPeFileVersion(source, version);
}

bool ReadOpenFileVersion(FileHandle file, std::uint64_t size, FileVersion& version) {
  if (file == nullptr || size == kFileNotFound) return false;
  Source source(&ReadFromFile, file, size);
  return ReadPeFileVersion(source, version);
}

bool ReadPeFileVersionFromFile(const std::string& path, FileVersion& version) {
  const OpenedFile file = OpenForFacts(path);
  return file && ReadOpenFileVersion(file.get(), QueryOpenFileSize(file.get()), version);
}

}  // namespace zx
