/*
 * Builds small PE images in memory, damages or rearranges them, and checks which ones yield a file
 * version. MakePeImage returns the bytes together with the file offsets of the structures the
 * reader walks: headers, section table, resource tree and version block. A test changes fields at
 * those offsets, then runs the reader over an exact copy in memory or over a temporary file. Tests
 * that damage an image start from an intact one, so a refusal can be traced to the change just
 * made.
 */
#include "pe_version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "byte_order.h"
#include "pe_image.h"

namespace zx {
namespace {

using test::MakePeImage;
using test::PeImage;

bool Read(const std::vector<std::uint8_t>& bytes, FileVersion& v) {
  // An exact-size heap copy, so a read past the end is an AddressSanitizer error, not luck.
  std::vector<std::uint8_t> copy(bytes);
  return ReadPeFileVersion(copy.data(), copy.size(), v);
}

// at is an offset into the file, not an RVA, and nothing checks it: the four bytes from there must
// lie inside the image.
void Set32(PeImage& img, std::size_t at, std::uint32_t v) { store32_le(img.bytes.data() + at, v); }

// The four parts differ, so a swapped pair shows. Both formats are needed because the data
// directories start 96 bytes into a PE32 optional header but 112 bytes into a PE32+ one.
TEST(PeVersion, ReadsFileVersionNotProductVersionFromPe32AndPe32Plus) {
  for (bool plus : {false, true}) {
    FileVersion v;
    ASSERT_TRUE(Read(MakePeImage({1, 2, 33, 229}, plus).bytes, v)) << plus;
    EXPECT_EQ(v.major, 1);
    EXPECT_EQ(v.minor, 2);
    EXPECT_EQ(v.build, 33);
    EXPECT_EQ(v.revision, 229);
  }
  FileVersion v;
  // Parts near the 16-bit maximum: sign extension or exchanged halves would change build or
  // revision.
  ASSERT_TRUE(Read(MakePeImage({0xFFFF, 0xFFFE, 0xFFFD, 0xFFFC}).bytes, v));
  EXPECT_EQ(v.build, 0xFFFD);
  EXPECT_EQ(v.revision, 0xFFFC);
}

// Each row damages one step of the walk; every one must give false and leave the output alone.
TEST(PeVersion, DamagedImagesFailCleanly) {
  struct Row {
    int n;
    const char* what;
    std::function<void(PeImage&)> damage;
  };
  // The rows follow the order of the walk, from headers through the resource tree to the version
  // block. peHeader + 4 skips the signature, so + 2 there is the section count and + 16 the
  // optional header's size. In tree entries the top bit marks a name or a subdirectory: 0x80000010
  // still has 16, RT_VERSION, in its low bits but must not match. Row 19 also changes the type to
  // 3, so the search cannot stop at the first entry. Rows 22 and 23 are one byte short of 92 and
  // 52.
  const Row rows[] = {
      {1, "no MZ", [](PeImage& i) { i.bytes[0] = 'X'; }},
      {2, "PE header beyond the file", [](PeImage& i) { Set32(i, 0x3C, 0xFFFFFFF0u); }},
      {3, "no PE signature", [](PeImage& i) { i.bytes[i.peHeader + 1] = 'X'; }},
      {4, "unknown optional header magic", [](PeImage& i) { i.bytes[i.optionalHeader] = 0x07; }},
      {5, "optional header too short for the resource entry",
       [](PeImage& i) { i.bytes[i.peHeader + 4 + 16] = 100; }},
      {6, "optional header beyond the file", [](PeImage& i) { i.bytes[i.peHeader + 4 + 17] = 0xFF; }},
      {7, "only two data directories", [](PeImage& i) { Set32(i, i.resourceDirEntry - 4 - 16, 2); }},
      {8, "no resource directory", [](PeImage& i) { Set32(i, i.resourceDirEntry, 0); }},
      {9, "resource RVA in no section", [](PeImage& i) { Set32(i, i.resourceDirEntry, 0x5000); }},
      {10, "section table beyond the file", [](PeImage& i) { i.bytes[i.peHeader + 4 + 2] = 0xFF; i.bytes[i.peHeader + 4 + 3] = 0xFF; }},
      {11, "raw data beyond the file", [](PeImage& i) { Set32(i, i.sectionTable + 20, 0x7FFFFFF0); }},
      {12, "resource RVA past the raw data", [](PeImage& i) {
         // The larger virtual size keeps RVA 0x1300 inside the section mapped at 0x1000, so the
         // raw data bound has to refuse it, not the section lookup of row 9.
         Set32(i, i.sectionTable + 8, 0x10000);
         Set32(i, i.resourceDirEntry, 0x1000 + 0x300);
       }},
      {13, "no RT_VERSION type", [](PeImage& i) { Set32(i, i.resources + test::kTreeTypeEntry, 15); }},
      {14, "RT_VERSION as a named entry", [](PeImage& i) { Set32(i, i.resources + test::kTreeTypeEntry, 0x80000010u); }},
      {15, "type entry points at data", [](PeImage& i) { Set32(i, i.resources + test::kTreeTypeEntry + 4, test::kTreeDataEntry); }},
      {16, "type level refers back to the root", [](PeImage& i) { Set32(i, i.resources + test::kTreeTypeEntry + 4, 0x80000000u); }},
      {17, "language entry is a subdirectory", [](PeImage& i) { Set32(i, i.resources + test::kTreeLangEntry + 4, 0x80000000u | test::kTreeLangDir); }},
      {18, "directory offset beyond the tree", [](PeImage& i) { Set32(i, i.resources + test::kTreeNameEntry + 4, 0xFFFFFFF0u); }},
      {19, "entry count beyond the tree", [](PeImage& i) { i.bytes[i.resources + 14] = 0xFF; i.bytes[i.resources + 15] = 0xFF; Set32(i, i.resources + test::kTreeTypeEntry, 3); }},
      {20, "data RVA wraps around", [](PeImage& i) { Set32(i, i.resources + test::kTreeDataEntry, 0xFFFFFFFFu); }},
      {21, "data size beyond the raw data", [](PeImage& i) { Set32(i, i.resources + test::kTreeDataEntry + 4, 0x10000); }},
      {22, "data too short for the fixed information", [](PeImage& i) { Set32(i, i.resources + test::kTreeDataEntry + 4, 91); }},
      {23, "wValueLength too short", [](PeImage& i) { i.bytes[i.versionBlock + 2] = 51; }},
      {24, "wrong key", [](PeImage& i) { i.bytes[i.versionBlock + 6] = 'W'; }},
  };
  for (const Row& row : rows) {
    PeImage img = MakePeImage({1, 2, 33, 229});
    row.damage(img);
    // 7 occurs nowhere in the image's version, so a build written before the failure would show.
    FileVersion v{7, 7, 7, 7};
    EXPECT_FALSE(Read(img.bytes, v)) << row.n << ": " << row.what;
    EXPECT_EQ(v.build, 7) << row.n;
  }
  FileVersion v;
  EXPECT_FALSE(Read(MakePeImage({1, 2, 3, 4}, false, false).bytes, v)) << "no version resource";
  // The fixed information's signature is not checked, as the Windows version functions do not.
  PeImage unsigned_ = MakePeImage({1, 2, 33, 229});
  // Offset 40 is where the fixed information starts: three 16-bit words, the 32-byte key with its
  // terminator, and 2 bytes of padding.
  unsigned_.bytes[unsigned_.versionBlock + 40] ^= 1;
  ASSERT_TRUE(Read(unsigned_.bytes, v));
  EXPECT_EQ(v.build, 33);
  EXPECT_FALSE(ReadPeFileVersion(nullptr, 0, v));
}

// Every prefix and every single-byte change of a valid image: the reader may succeed or fail, but
// under the sanitizers any read outside the bytes is a failure of this test.
TEST(PeVersion, TruncatedAndFlippedImagesNeverReadOutside) {
  for (bool plus : {false, true}) {
    const PeImage img = MakePeImage({1, 2, 33, 229}, plus);
    // 40 bytes up to the fixed information plus its 52. A prefix that holds these is enough,
    // whatever is cut off behind them; one byte less must fail.
    const std::size_t needed = img.versionBlock + 92;
    for (std::size_t n = 0; n < img.bytes.size(); ++n) {
      FileVersion v;
      const bool ok = Read(std::vector<std::uint8_t>(img.bytes.begin(), img.bytes.begin() + n), v);
      EXPECT_EQ(ok, n >= needed) << n;
    }
    for (std::size_t at = 0; at < img.bytes.size(); ++at) {
      // The lowest bit, the highest bit and all bits: 0x10 becomes 0x11, 0x90 and 0xEF. This gives
      // off-by-one values as well as flipped flag bits and huge offsets.
      for (std::uint8_t x : {std::uint8_t(0x01), std::uint8_t(0x80), std::uint8_t(0xFF)}) {
        std::vector<std::uint8_t> bytes = img.bytes;
        bytes[at] ^= x;
        FileVersion v;
        Read(bytes, v);
      }
    }
  }
}

// One path is read in three states: a valid image, a missing file and an empty file.
TEST(PeVersion, FromFile) {
  const std::string path = testing::TempDir() + "pe_version_test.dll";
  test::WriteFile(path, MakePeImage({5, 6, 77, 8}).bytes);
  FileVersion v;
  ASSERT_TRUE(ReadPeFileVersionFromFile(path, v));
  EXPECT_EQ(v.build, 77);
  std::remove(path.c_str());
  EXPECT_FALSE(ReadPeFileVersionFromFile(path, v));
  test::WriteFile(path, {});
  EXPECT_FALSE(ReadPeFileVersionFromFile(path, v));
  std::remove(path.c_str());
}

// The file reader reads the file a page at a time where the walk looks, so a version block on either
// side of a page's edge, across it, or far behind the headers must read as from memory.
TEST(PeVersion, FromFileReadsAnyPlacementOfTheVersionBlockAsFromMemory) {
  const std::string path = testing::TempDir() + "pe_version_placed.dll";
  const PeImage base = MakePeImage({5, 6, 77, 8});
  constexpr std::uint32_t kResourceRva = 0x1000;  // where MakePeImage maps the resource section
  constexpr std::size_t kBlockBytes = 92;
  std::vector<std::size_t> placements;
  // Counted from the start of the resource data, a block at 4004 ends exactly at 4096, those from
  // 4005 to 4095 cross that edge, and one at 4096 starts on it.
  for (std::size_t at = 4000; at <= 4120; ++at) placements.push_back(at);  // around the first window's edge
  placements.push_back(std::size_t{1} << 20);
  for (std::size_t at : placements) {
    PeImage img = base;
    // The image now ends with the block's last byte, and the gap before it is filled with zeros.
    img.bytes.resize(img.resources + at + kBlockBytes);
    std::copy_n(base.bytes.begin() + std::ptrdiff_t(base.versionBlock), kBlockBytes,
                img.bytes.begin() + std::ptrdiff_t(img.resources + at));
    // Clears the original block, so a reader that ignored the new data entry could not find a
    // valid version at the old place.
    std::fill_n(img.bytes.begin() + std::ptrdiff_t(img.versionBlock), kBlockBytes, std::uint8_t{0});
    // The resource data starts at the section's first RVA, so the same distance serves for offset
    // and RVA: a block at 4096 gets RVA 0x2000.
    Set32(img, img.resources + test::kTreeDataEntry, kResourceRva + std::uint32_t(at));
    // Both sizes must reach the block's end, 4188 for a block at 4096, or the new RVA would fall
    // outside the section or its raw data.
    Set32(img, img.sectionTable + 8, std::uint32_t(at + kBlockBytes));   // virtual size
    Set32(img, img.sectionTable + 16, std::uint32_t(at + kBlockBytes));  // raw size
    test::WriteFile(path, img.bytes);
    FileVersion fromMemory, fromFile;
    ASSERT_TRUE(Read(img.bytes, fromMemory)) << at;
    ASSERT_TRUE(ReadPeFileVersionFromFile(path, fromFile)) << at;
    EXPECT_EQ(fromFile.build, 77) << at;
    EXPECT_EQ(fromFile.revision, fromMemory.revision) << at;
    // Cut inside the block: both refuse.
    img.bytes.resize(img.bytes.size() - 1);
    // The section header still states the uncut size, so the refusal has to come from the bytes
    // really present.
    test::WriteFile(path, img.bytes);
    EXPECT_FALSE(Read(img.bytes, fromMemory)) << at;
    EXPECT_FALSE(ReadPeFileVersionFromFile(path, fromFile)) << at;
  }
  std::remove(path.c_str());
}

}  // namespace
}  // namespace zx
