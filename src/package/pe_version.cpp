#include "pe_version.h"

#include <algorithm>
#include <cstring>

#include "pe_layout.h"

namespace zx {
namespace {

using pe::Bytes;
using pe::Source;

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
  pe::Layout layout;
  std::uint32_t resourceRva = 0;
  std::uint32_t resourceSize = 0;
  Bytes tree{};
  if (!pe::ReadLayout(file, layout) || !pe::Directory(file, layout, pe::kResourceDirectory, resourceRva, resourceSize) ||
      !pe::MapRva(file, layout, resourceRva, tree)) {
    return false;
  }
  std::uint32_t dataRva = 0;
  std::uint32_t dataSize = 0;
  Bytes data{};
  if (!FindVersionResource(tree, dataRva, dataSize) || !pe::MapRva(file, layout, dataRva, data)) return false;
  if (dataSize > data.size || source.failed()) return false;
  return ReadFixedInfo(data.sub(0, dataSize), version);
}

}  // namespace

bool ReadPeFileVersion(const std::uint8_t* image, std::size_t size, FileVersion& version) {
  if (image == nullptr) return false;
  Source source(&pe::ReadFromImage, image, size);
  return ReadPeFileVersion(source, version);
}

bool ReadOpenFileVersion(FileHandle file, std::uint64_t size, FileVersion& version) {
  if (file == nullptr || size == kFileNotFound) return false;
  Source source(&pe::ReadFromOpenFile, file, size);
  return ReadPeFileVersion(source, version);
}

bool ReadPeFileVersionFromFile(const std::string& path, FileVersion& version) {
  const OpenedFile file = OpenForFacts(path);
  return file && ReadOpenFileVersion(file.get(), QueryOpenFileSize(file.get()), version);
}

}  // namespace zx
