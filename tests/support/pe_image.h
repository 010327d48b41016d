// Builds small PE images with a version resource, so that version words can be tested without a
// Windows toolchain. The offsets let a test damage one field of the layout at a time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "file_facts.h"

namespace zx::test {

struct PeImage {
  std::vector<std::uint8_t> bytes;
  std::size_t peHeader = 0;      // "PE\0\0"
  std::size_t optionalHeader = 0;
  std::size_t resourceDirEntry = 0;  // RVA and size of the resource directory
  std::size_t sectionTable = 0;
  std::size_t resources = 0;     // file offset of the resource tree (its offset 0)
  std::size_t versionBlock = 0;  // file offset of VS_VERSIONINFO
};

// Offsets inside the resource tree written by MakePeImage.
inline constexpr std::size_t kTreeTypeEntry = 16;
inline constexpr std::size_t kTreeNameDir = 24;
inline constexpr std::size_t kTreeNameEntry = 40;
inline constexpr std::size_t kTreeLangDir = 48;
inline constexpr std::size_t kTreeLangEntry = 64;
inline constexpr std::size_t kTreeDataEntry = 72;
inline constexpr std::size_t kTreeVersionBlock = 88;

// A DLL-shaped image whose fixed file version is fileVersion and product version productVersion
// (so a reader that takes the wrong one is caught). withResource false leaves the version out.
PeImage MakePeImage(const FileVersion& fileVersion, bool pe32Plus = false, bool withResource = true,
                    const FileVersion& productVersion = {9, 8, 7, 6});

// The tables that name the libraries an image makes the loader load, written into a section of
// their own at kImportSectionRva: the import table, the delay-load table (in the RVA format, or in
// the older one of addresses in the preferred image) and exports forwarded as "module.name".
struct PeTables {
  std::vector<std::string> imports;
  std::vector<std::string> delayImports;
  bool delayAsAddresses = false;
  std::vector<std::string> forwarders;  // whole forwarder texts, "codec.Decode"
};
inline constexpr std::uint32_t kImportSectionRva = 0x2000;
struct PeTableOffsets {
  std::size_t section = 0;      // file offset of the section's first byte (its RVA kImportSectionRva)
  std::size_t importTable = 0;  // file offsets of the tables, 0 where there is none
  std::size_t delayTable = 0;
  std::size_t exportDirectory = 0;
};
// Adds that section to an image made by MakePeImage.
PeTableOffsets AddPeTables(PeImage& image, const PeTables& tables, bool pe32Plus = false);

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace zx::test
