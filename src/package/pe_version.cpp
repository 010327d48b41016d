#include "pe_version.h"

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

#include "byte_order.h"
#include "input_file.h"

namespace zx {
namespace {

// Files up to this size are read whole. Larger ones (a manifest may list files up to 4 GiB) are read
// as their headers and the resource section alone, which is where the version resource lies.
constexpr std::uint64_t kPeFileMaxBytes = 256u << 20;
// The most of a large file's resource section that is read: far beyond any version resource.
constexpr std::uint64_t kResourceSectionMaxBytes = 64u << 20;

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

// The image as a bounded view: every read states its offset and length, and a range that does not
// lie wholly inside the view is refused before any byte of it is touched.
struct Bytes {
  const std::uint8_t* data;
  std::uint64_t size;

  bool has(std::uint64_t offset, std::uint64_t length) const {
    return offset <= size && length <= size - offset;
  }
  std::uint16_t u16(std::uint64_t offset) const {
    return std::uint16_t(data[offset] | data[offset + 1] << 8);
  }
  std::uint32_t u32(std::uint64_t offset) const { return load32_le(data + offset); }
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
  if (!file.has(0, kDosLfanewOffset + 4) || file.data[0] != 'M' || file.data[1] != 'Z') return false;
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
    out = Bytes{file.data + start, length};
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
  const Bytes fixed{block.data + kFixedInfoOffset, kFixedInfoBytes};
  const std::uint32_t ms = fixed.u32(8);
  const std::uint32_t ls = fixed.u32(12);
  version.major = std::uint16_t(ms >> 16);
  version.minor = std::uint16_t(ms);
  version.build = std::uint16_t(ls >> 16);
  version.revision = std::uint16_t(ls);
  return true;
}

}  // namespace

bool ReadPeFileVersion(const std::uint8_t* image, std::size_t size, FileVersion& version) {
  if (image == nullptr) return false;
  const Bytes file{image, size};
  PeLayout layout;
  Bytes tree{};
  if (!ReadLayout(file, layout) || !MapRva(file, layout, layout.resourceRva, tree)) return false;
  std::uint32_t dataRva = 0;
  std::uint32_t dataSize = 0;
  Bytes data{};
  if (!FindVersionResource(tree, dataRva, dataSize) || !MapRva(file, layout, dataRva, data)) return false;
  if (dataSize > data.size) return false;
  return ReadFixedInfo(Bytes{data.data, dataSize}, version);
}

namespace {

bool ReadAt(std::FILE* in, std::uint64_t offset, std::uint8_t* bytes, std::size_t length) {
  if (offset > std::uint64_t(std::numeric_limits<long>::max())) return false;
  return std::fseek(in, long(offset), SEEK_SET) == 0 && std::fread(bytes, 1, length, in) == length;
}

// A large file as a small image of the same layout: its headers where they were, then the raw data
// of the section holding the resource directory, that section's header pointed at the copy and
// every other section's raw size set to 0, so nothing can map into bytes that were not read.
bool ReadLargePeFileVersion(std::FILE* in, std::uint64_t fileSize, FileVersion& version) {
  std::vector<std::uint8_t> image(kDosLfanewOffset + 4);
  if (!ReadAt(in, 0, image.data(), image.size())) return false;
  const std::uint64_t pe = load32_le(image.data() + kDosLfanewOffset);
  const std::uint64_t optional = pe + 4 + kCoffHeaderBytes;
  if (optional > fileSize || optional > kPeFileMaxBytes) return false;
  image.resize(optional);
  if (!ReadAt(in, 0, image.data(), image.size())) return false;
  const std::uint64_t sectionCount = image[pe + 4 + 2] | image[pe + 4 + 3] << 8;
  const std::uint64_t optionalBytes = image[pe + 4 + 16] | image[pe + 4 + 17] << 8;
  const std::uint64_t headersEnd = optional + optionalBytes + sectionCount * kSectionHeaderBytes;
  if (headersEnd > fileSize || headersEnd > kPeFileMaxBytes) return false;
  image.resize(headersEnd);
  if (!ReadAt(in, 0, image.data(), image.size())) return false;
  PeLayout layout;
  if (!ReadLayout(Bytes{image.data(), image.size()}, layout)) return false;

  std::uint64_t copyFrom = 0, copyBytes = 0;
  for (std::uint32_t i = 0; i < layout.sectionCount; ++i) {
    std::uint8_t* header = image.data() + layout.sectionTable + std::uint64_t{i} * kSectionHeaderBytes;
    const Section s{load32_le(header + 12), load32_le(header + 8), load32_le(header + 16), load32_le(header + 20)};
    const std::uint64_t span = s.virtualSize != 0 ? s.virtualSize : s.rawSize;
    const bool holdsTree = copyBytes == 0 && layout.resourceRva >= s.virtualAddress &&
                           layout.resourceRva - std::uint64_t{s.virtualAddress} < span && s.rawOffset < fileSize;
    std::uint32_t rawSize = 0, rawOffset = s.rawOffset;
    if (holdsTree) {
      copyFrom = s.rawOffset;
      copyBytes = std::min<std::uint64_t>({s.rawSize, fileSize - s.rawOffset, kResourceSectionMaxBytes});
      rawSize = std::uint32_t(copyBytes);
      rawOffset = std::uint32_t(image.size());
    }
    store32_le(header + 16, rawSize);
    store32_le(header + 20, rawOffset);
  }
  if (copyBytes == 0) return false;
  const std::size_t at = image.size();
  image.resize(at + copyBytes);
  if (!ReadAt(in, copyFrom, image.data() + at, copyBytes)) return false;
  return ReadPeFileVersion(image.data(), image.size(), version);
}

}  // namespace

bool ReadPeFileVersionFromFile(const std::string& path, FileVersion& version) try {
  InputFile in = OpenForReading(path);
  if (!in || std::fseek(in.get(), 0, SEEK_END) != 0) return false;
  const long end = std::ftell(in.get());
  if (end < 0) return false;
  if (std::uint64_t(end) > kPeFileMaxBytes) return ReadLargePeFileVersion(in.get(), std::uint64_t(end), version);
  if (std::fseek(in.get(), 0, SEEK_SET) != 0) return false;
  std::vector<std::uint8_t> image(static_cast<std::size_t>(end));
  if (!image.empty() && std::fread(image.data(), 1, image.size(), in.get()) != image.size()) return false;
  return ReadPeFileVersion(image.data(), image.size(), version);
} catch (const std::exception&) {
  return false;  // no memory for the image: not a readable version
}

}  // namespace zx
