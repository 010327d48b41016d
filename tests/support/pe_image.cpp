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

PeTableOffsets AddPeTables(PeImage& img, const PeTables& tables, bool pe32Plus) {
  auto& b = img.bytes;
  constexpr std::uint32_t kImageBase = 0x10000000;
  const std::uint32_t countOffset = pe32Plus ? 108 : 92;
  const std::size_t directories = img.optionalHeader + countOffset + 4;
  // The section's contents: tables first, then the texts they point at.
  std::vector<std::uint8_t> data(16);  // nothing of interest at the section's start
  auto here = [&data] { return std::uint32_t(data.size()); };
  auto text = [&](const std::string& t) {
    const std::uint32_t at = kImportSectionRva + here();
    data.insert(data.end(), t.begin(), t.end());
    data.push_back(0);
    return at;
  };
  PeTableOffsets offsets;
  const std::size_t fileStart = b.size();
  std::vector<std::pair<std::size_t, std::string>> names;  // where a name's RVA goes, and the name
  if (!tables.imports.empty()) {
    offsets.importTable = fileStart + here();
    Put32(b, directories + 8, kImportSectionRva + here());
    Put32(b, directories + 12, std::uint32_t(20 * (tables.imports.size() + 1)));
    for (const std::string& name : tables.imports) {
      names.push_back({here() + 12, name});
      data.resize(data.size() + 20);
    }
    data.resize(data.size() + 20);
  }
  if (!tables.delayImports.empty()) {
    offsets.delayTable = fileStart + here();
    Put32(b, directories + 13 * 8, kImportSectionRva + here());
    Put32(b, directories + 13 * 8 + 4, std::uint32_t(32 * (tables.delayImports.size() + 1)));
    for (const std::string& name : tables.delayImports) {
      names.push_back({here() + 4, (tables.delayAsAddresses ? "@" : "") + name});
      data.resize(data.size() + 32);
      if (!tables.delayAsAddresses) Put32(data, here() - 32, 1);  // dlattrRva
    }
    data.resize(data.size() + 32);
  }
  if (!tables.forwarders.empty()) {
    offsets.exportDirectory = fileStart + here();
    const std::uint32_t directory = here();
    data.resize(data.size() + 40);
    const std::uint32_t functions = here();
    data.resize(data.size() + 4 * (tables.forwarders.size() + 1));  // and one export that is code
    Put32(data, directory + 20, std::uint32_t(tables.forwarders.size() + 1));
    Put32(data, directory + 28, kImportSectionRva + functions);
    for (std::size_t i = 0; i < tables.forwarders.size(); ++i) {
      Put32(data, functions + 4 * std::uint32_t(i), text(tables.forwarders[i]));
    }
    Put32(data, functions + 4 * std::uint32_t(tables.forwarders.size()), 0x1000);
    Put32(b, directories, kImportSectionRva + directory);
    Put32(b, directories + 4, here() - directory);
  }
  for (const auto& [at, name] : names) {
    const bool address = !name.empty() && name[0] == '@';
    const std::uint32_t rva = text(address ? name.substr(1) : name);
    Put32(data, at, address ? kImageBase + rva : rva);
  }
  data.resize((data.size() + kFileAlignment - 1) / kFileAlignment * kFileAlignment);

  const std::size_t sec = img.sectionTable + 40;
  const char name[8] = {'.', 'i', 'd', 'a', 't', 'a'};
  for (int i = 0; i < 8; ++i) b[sec + i] = std::uint8_t(name[i]);
  Put32(b, sec + 8, std::uint32_t(data.size()));
  Put32(b, sec + 12, kImportSectionRva);
  Put32(b, sec + 16, std::uint32_t(data.size()));
  Put32(b, sec + 20, std::uint32_t(fileStart));
  Put32(b, sec + 36, 0x40000040);
  Put16(b, img.peHeader + 4 + 2, 2);  // two sections
  Put32(b, img.optionalHeader + 56, kImportSectionRva + ((std::uint32_t(data.size()) + kSectionAlignment - 1) & ~(kSectionAlignment - 1)));
  b.insert(b.end(), data.begin(), data.end());
  offsets.section = fileStart;
  return offsets;
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace zx::test
