#include "pe_imports.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "byte_order.h"
#include "pe_image.h"

namespace zx {
namespace {

using test::AddPeTables;
using test::MakePeImage;
using test::PeImage;
using test::PeTables;

bool Read(const std::vector<std::uint8_t>& bytes, std::vector<PeImport>& imports) {
  std::vector<std::uint8_t> copy(bytes);  // exact size: a read past the end is an ASan error
  return ReadPeImports(copy.data(), copy.size(), imports);
}

std::string Listed(const std::vector<PeImport>& imports) {
  std::string s;
  for (const PeImport& i : imports) {
    s += (s.empty() ? "" : " ") + i.name + (i.kind == ImportKind::Delay ? "(delay)" : i.kind == ImportKind::Forwarder ? "(fwd)" : "");
  }
  return s;
}

const PeTables kAllThree{{"KERNEL32.dll", "codec.dll"}, {"net.dll", "codec.dll"}, false, {"Codec.Decode", "gfx.#12", "api-ms-win-core-synch-l1-2-0.Sleep"}};

TEST(PeImports, ListsImportsDelayLoadsAndForwarderTargetsOnceEach) {
  for (bool plus : {false, true}) {
    for (bool addresses : {false, true}) {
      PeTables tables = kAllThree;
      tables.delayAsAddresses = addresses;
      PeImage img = MakePeImage({1, 2, 34, 0}, plus);
      AddPeTables(img, tables, plus);
      std::vector<PeImport> imports;
      ASSERT_TRUE(Read(img.bytes, imports)) << plus << addresses;
      // codec.dll is met three times, Codec once more through a forwarder: listed once, as an import.
      EXPECT_EQ(Listed(imports), "KERNEL32.dll codec.dll net.dll(delay) gfx.dll(fwd) api-ms-win-core-synch-l1-2-0.dll(fwd)")
          << plus << addresses;
    }
  }
  // An image without the tables loads nothing of its own; an extensionless import gets ".dll".
  std::vector<PeImport> imports{{"stale"}};
  EXPECT_TRUE(Read(MakePeImage({1, 2, 3, 4}).bytes, imports));
  EXPECT_TRUE(imports.empty());
  PeImage bare = MakePeImage({1, 2, 3, 4});
  AddPeTables(bare, {{"zxlisted"}, {}, false, {}});
  ASSERT_TRUE(Read(bare.bytes, imports));
  EXPECT_EQ(Listed(imports), "zxlisted.dll");
}

void Set32(PeImage& img, std::size_t at, std::uint32_t v) { store32_le(img.bytes.data() + at, v); }

TEST(PeImports, DamagedTablesFailCleanly) {
  struct Row {
    const char* what;
    std::function<void(PeImage&, const test::PeTableOffsets&)> damage;
  };
  const Row rows[] = {
      {"not a PE image", [](PeImage& i, auto&) { i.bytes[0] = 'X'; }},
      {"import table in no section", [](PeImage& i, auto&) { Set32(i, i.resourceDirEntry - 8, 0x9000); }},
      {"import name in no section", [](PeImage& i, auto& o) { Set32(i, o.importTable + 12, 0x9000); }},
      {"import table without its end", [](PeImage& i, auto& o) {
         for (std::size_t at = o.importTable + 40 + 12; at + 4 <= i.bytes.size(); at += 20) Set32(i, at, 0x2001);
       }},
      {"delay name below the image base", [](PeImage& i, auto& o) {
         Set32(i, o.delayTable, 0);
         Set32(i, o.delayTable + 4, 0x2001);
       }},
      {"unterminated name at the section's end", [](PeImage& i, auto&) {
         std::fill(i.bytes.end() - 300, i.bytes.end(), std::uint8_t('a'));
       }},
      {"export count past any image", [](PeImage& i, auto& o) { Set32(i, o.exportDirectory + 20, 0x10001); }},
      {"export functions past the section", [](PeImage& i, auto& o) { Set32(i, o.exportDirectory + 20, 0x8000); }},
      {"forwarder without a module", [](PeImage& i, auto& o) {
         const std::uint32_t first = load32_le(i.bytes.data() + o.exportDirectory + 40);
         i.bytes[o.section + (first - test::kImportSectionRva) + 5] = 'x';  // "CodecxDecode"
       }},
  };
  for (const Row& row : rows) {
    PeImage img = MakePeImage({1, 2, 34, 0});
    const test::PeTableOffsets offsets = AddPeTables(img, kAllThree);
    row.damage(img, offsets);
    std::vector<PeImport> imports;
    EXPECT_FALSE(Read(img.bytes, imports)) << row.what;
    EXPECT_TRUE(imports.empty()) << row.what;
  }
  std::vector<PeImport> imports;
  EXPECT_FALSE(ReadPeImports(nullptr, 0, imports));
}

// Every prefix and single-byte change of an image with all three tables: under the sanitizers any
// read outside the bytes fails this test; a prefix that ends before the tables never succeeds.
TEST(PeImports, TruncatedAndFlippedImagesNeverReadOutside) {
  PeImage img = MakePeImage({1, 2, 34, 0});
  const test::PeTableOffsets offsets = AddPeTables(img, kAllThree);
  std::vector<PeImport> imports;
  for (std::size_t n = 0; n < img.bytes.size(); ++n) {
    const bool ok = Read(std::vector<std::uint8_t>(img.bytes.begin(), img.bytes.begin() + std::ptrdiff_t(n)), imports);
    if (n <= offsets.importTable) {
      EXPECT_FALSE(ok) << n;
    }
  }
  for (std::size_t at = 0; at < img.bytes.size(); ++at) {
    for (std::uint8_t x : {std::uint8_t(0x01), std::uint8_t(0x80), std::uint8_t(0xFF)}) {
      std::vector<std::uint8_t> bytes = img.bytes;
      bytes[at] ^= x;
      Read(bytes, imports);
    }
  }
}

TEST(PeImports, FromAnOpenFileAsFromMemory) {
  const std::string path = testing::TempDir() + "pe_imports_test.dll";
  PeImage img = MakePeImage({1, 2, 34, 0});
  AddPeTables(img, kAllThree);
  test::WriteFile(path, img.bytes);
  std::vector<PeImport> fromMemory, fromFile;
  ASSERT_TRUE(Read(img.bytes, fromMemory));
  {
    const OpenedFile file = OpenForFacts(path);
    ASSERT_TRUE(ReadOpenFileImports(file.get(), QueryOpenFileSize(file.get()), fromFile));
  }
  EXPECT_EQ(Listed(fromFile), Listed(fromMemory));
  std::remove(path.c_str());
}

}  // namespace
}  // namespace zx
