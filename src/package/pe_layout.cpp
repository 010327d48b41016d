#include "pe_layout.h"

#include <cstring>

#include "file_facts.h"

namespace zx::pe {
namespace {

constexpr std::uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr std::uint32_t kDosLfanewOffset = 0x3C;
constexpr std::uint32_t kCoffHeaderBytes = 20;
constexpr std::uint32_t kSectionHeaderBytes = 40;
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::uint32_t kDataDirectoryBytes = 8;

struct Section {
  std::uint32_t virtualAddress;
  std::uint32_t virtualSize;
  std::uint32_t rawSize;
  std::uint32_t rawOffset;
};

}  // namespace

std::size_t ReadFromImage(const void* image, std::uint64_t offset, void* out, std::size_t length) {
  std::memcpy(out, static_cast<const std::uint8_t*>(image) + offset, length);
  return length;
}

std::size_t ReadFromOpenFile(const void* file, std::uint64_t offset, void* out, std::size_t length) {
  return ReadFileAt(const_cast<void*>(file), offset, out, length);
}

bool ReadLayout(const Bytes& file, Layout& layout) {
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
    case kPe32Magic:
      countOffset = 92;
      if (optionalBytes >= 32) layout.imageBase = file.u32(optional + 28);
      break;
    case kPe32PlusMagic:
      countOffset = 108;
      if (optionalBytes >= 32) layout.imageBase = file.u32(optional + 24) | std::uint64_t{file.u32(optional + 28)} << 32;
      break;
    default: return false;
  }
  if (optionalBytes < countOffset + 4) return false;
  const std::uint32_t declared = file.u32(optional + countOffset);
  const std::uint32_t room = (optionalBytes - countOffset - 4) / kDataDirectoryBytes;
  layout.optionalHeader = optional;
  layout.optionalBytes = optionalBytes;
  layout.directories = optional + countOffset + 4;
  layout.directoryCount = std::min(declared, room);
  layout.sectionTable = optional + optionalBytes;
  layout.sectionCount = sectionCount;
  return file.has(layout.sectionTable, std::uint64_t{sectionCount} * kSectionHeaderBytes);
}

bool Directory(const Bytes& file, const Layout& layout, std::uint32_t index, std::uint32_t& rva, std::uint32_t& size) {
  if (index >= layout.directoryCount) return false;
  rva = file.u32(layout.directories + std::uint64_t{index} * kDataDirectoryBytes);
  size = file.u32(layout.directories + std::uint64_t{index} * kDataDirectoryBytes + 4);
  return rva != 0;
}

bool MapRva(const Bytes& file, const Layout& layout, std::uint32_t rva, Bytes& out) {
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

bool ReadText(const Bytes& file, const Layout& layout, std::uint32_t rva, std::size_t maxBytes, std::string& text) {
  Bytes at{};
  if (!MapRva(file, layout, rva, at)) return false;
  text.clear();
  for (std::uint64_t i = 0; at.has(i, 1); ++i) {
    const char c = char(at.u8(i));
    if (c == '\0') return !file.source->failed();
    if (text.size() == maxBytes) return false;
    text += c;
  }
  return false;
}

}  // namespace zx::pe
