/*
 * Assembles a DLL image with a single section in memory, field by field, and writes byte vectors
 * to disk. MakePeImage settles every offset first and then fills a zeroed buffer through Put16 and
 * Put32, which store little-endian values at absolute file offsets. The same offsets go back to
 * the caller in PeImage, so a test can patch the bytes before saving them. Whatever is not written
 * explicitly stays zero.
 */
#include "pe_image.h"

#include <fstream>
#include <stdexcept>

#include "byte_order.h"

namespace zx::test {
namespace {

constexpr std::uint32_t kFileAlignment = 0x200;
constexpr std::uint32_t kSectionAlignment = 0x1000;
constexpr std::uint32_t kResourceRva = 0x1000;
// 6 + 32 + 2 + 52 bytes; the fixed information therefore starts 40 bytes into the block.
constexpr std::uint32_t kVersionBlockBytes = 92;  // header, key, padding, fixed information

void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = std::uint8_t(v);
  b[at + 1] = std::uint8_t(v >> 8);
}
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) { store32_le(b.data() + at, v); }

}  // namespace

PeImage MakePeImage(const FileVersion& fv, bool pe32Plus, bool withResource, const FileVersion& pv) {
  PeImage img;
  const std::uint32_t optionalBytes = pe32Plus ? 240 : 224;
  const std::uint32_t countOffset = pe32Plus ? 108 : 92;
  img.peHeader = 0x40;
  img.optionalHeader = img.peHeader + 24;
  // The directory table follows the 4-byte count, and the resource entry is its third, after two
  // of 8 bytes. That is 92 + 4 + 16 = 112 bytes into a PE32 optional header and 128 into a PE32+
  // one.
  img.resourceDirEntry = img.optionalHeader + countOffset + 4 + 2 * 8;
  img.sectionTable = img.optionalHeader + optionalBytes;
  img.resources = kFileAlignment;
  img.versionBlock = img.resources + kTreeVersionBlock;
  auto& b = img.bytes;
  // One 512-byte block for the headers and one for the section. The larger headers end at 88 + 240
  // + 40 = 368 and the resource data takes 88 + 92 = 180, so both fit.
  b.assign(2 * kFileAlignment, 0);

  b[0] = 'M';
  b[1] = 'Z';
  Put32(b, 0x3C, std::uint32_t(img.peHeader));
  Put32(b, img.peHeader, 0x00004550);
  const std::size_t coff = img.peHeader + 4;
  Put16(b, coff, pe32Plus ? 0x8664 : 0x14C);
  Put16(b, coff + 2, 1);
  Put16(b, coff + 16, optionalBytes);
  Put16(b, coff + 18, pe32Plus ? 0x2022 : 0x2102);  // DLL, executable image

  const std::size_t opt = img.optionalHeader;
  Put16(b, opt, pe32Plus ? 0x20B : 0x10B);
  // PE32 has a 4-byte BaseOfData at offset 24, which PE32+ drops to make room for an 8-byte
  // ImageBase.
  if (pe32Plus) {
    Put32(b, opt + 24, 0x10000000);  // ImageBase, low word
  } else {
    Put32(b, opt + 28, 0x10000000);
  }
  Put32(b, opt + 32, kSectionAlignment);
  Put32(b, opt + 36, kFileAlignment);
  Put16(b, opt + 40, 4);   // operating system version
  Put16(b, opt + 48, 4);   // subsystem version
  Put32(b, opt + 56, 2 * kSectionAlignment);  // SizeOfImage
  Put32(b, opt + 60, kFileAlignment);         // SizeOfHeaders
  Put16(b, opt + 68, 2);                      // GUI subsystem
  Put32(b, opt + countOffset, 16);
  // Without a resource the directory entry stays zero, though the section header is still written
  // and describes zeroed data.
  if (withResource) {
    Put32(b, img.resourceDirEntry, kResourceRva);
    Put32(b, img.resourceDirEntry + 4, kTreeVersionBlock + kVersionBlockBytes);
  }

  const std::size_t sec = img.sectionTable;
  const char name[8] = {'.', 'r', 's', 'r', 'c'};
  for (int i = 0; i < 8; ++i) b[sec + i] = std::uint8_t(name[i]);
  Put32(b, sec + 8, kTreeVersionBlock + kVersionBlockBytes);
  Put32(b, sec + 12, kResourceRva);
  Put32(b, sec + 16, kFileAlignment);
  Put32(b, sec + 20, std::uint32_t(img.resources));
  Put32(b, sec + 36, 0x40000040);  // initialised data, readable

  if (withResource) {
    const std::size_t r = img.resources;
    Put16(b, r + 14, 1);  // root: one id entry
    Put32(b, r + kTreeTypeEntry, 16);
    // The high bit says that the offset leads to another directory. The language entry below
    // leaves it clear because it leads to the data entry.
    Put32(b, r + kTreeTypeEntry + 4, 0x80000000u | kTreeNameDir);
    Put16(b, r + kTreeNameDir + 14, 1);
    Put32(b, r + kTreeNameEntry, 1);
    Put32(b, r + kTreeNameEntry + 4, 0x80000000u | kTreeLangDir);
    Put16(b, r + kTreeLangDir + 14, 1);
    Put32(b, r + kTreeLangEntry, 0x409);
    Put32(b, r + kTreeLangEntry + 4, kTreeDataEntry);
    // Directory offsets count from the start of the tree, but a data entry holds an RVA: 0x1000 +
    // 88 = 0x1058, which the section table maps to file offset 512 + 88 = 600.
    Put32(b, r + kTreeDataEntry, kResourceRva + kTreeVersionBlock);
    Put32(b, r + kTreeDataEntry + 4, kVersionBlockBytes);

    const std::size_t v = img.versionBlock;
    Put16(b, v, kVersionBlockBytes);
    Put16(b, v + 2, 52);
    const char16_t key[] = u"VS_VERSION_INFO";
    // Fifteen characters and the terminating null, which belongs to the key.
    for (std::size_t i = 0; i < 16; ++i) Put16(b, v + 6 + 2 * i, key[i]);
    const std::size_t f = v + 40;
    Put32(b, f, 0xFEEF04BD);
    Put32(b, f + 4, 0x00010000);
    Put32(b, f + 8, std::uint32_t(fv.major) << 16 | fv.minor);
    Put32(b, f + 12, std::uint32_t(fv.build) << 16 | fv.revision);
    Put32(b, f + 16, std::uint32_t(pv.major) << 16 | pv.minor);
    Put32(b, f + 20, std::uint32_t(pv.build) << 16 | pv.revision);
    Put32(b, f + 32, 0x00040004);  // VOS_NT_WINDOWS32
    Put32(b, f + 36, 2);           // VFT_DLL
  }
  return img;
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace zx::test
