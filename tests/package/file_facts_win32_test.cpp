// Version words, sizes and digests of real files through the Win32 functions.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "file_facts.h"
#include "md5.h"
#include "package_builder.h"
#include "win32_handles.h"

namespace zx {
namespace {

using test::FixturePath;
using test::RemoveOnExit;
using test::ScratchFolder;
using test::WriteFileBytes;

constexpr FileVersion kUntouched{7, 7, 7, 7};

bool operator==(const FileVersion& a, const FileVersion& b) {
  return a.major == b.major && a.minor == b.minor && a.build == b.build && a.revision == b.revision;
}

struct VersionCase {
  int row;
  const char* fixture;
  bool ok;
  FileVersion expected;  // kUntouched when the call must fail
};

// 1: the product version (9.8.7.6) and the string table ("5.6.77.8") of this file differ from the
// fixed file version. 3: the largest version word beside non-zero neighbours. 5: a resource whose
// fixed information is shorter than the structure.
constexpr VersionCase kVersionCases[] = {
    {1, "versioned_33.dll", true, {1, 2, 33, 229}},
    {2, "versioned_34.dll", true, {1, 2, 34, 0}},
    {3, "versioned_65535.dll", true, {3, 4, 65535, 1}},
    {4, "unversioned.dll", false, kUntouched},
    {5, "short_fixed.dll", false, kUntouched},
    {6, "no_such_fixture.dll", false, kUntouched},
};

TEST(ReadFileVersion, TakesTheFixedFileVersionOnly) {
  for (const VersionCase& c : kVersionCases) {
    SCOPED_TRACE(c.row);
    FileVersion version = kUntouched;
    EXPECT_EQ(ReadFileVersion(FixturePath(c.fixture), version), c.ok);
    EXPECT_TRUE(version == c.expected);
  }
}

TEST(ReadFileVersion, PlainDataFileHasNoVersion) {
  const std::string folder = ScratchFolder("facts");
  RemoveOnExit cleanup{folder};
  ASSERT_TRUE(WriteFileBytes(folder + "data.bin", std::string(4096, 'M')));
  FileVersion version = kUntouched;
  EXPECT_FALSE(ReadFileVersion(folder + "data.bin", version));
  EXPECT_TRUE(version == kUntouched);
}

TEST(ReadFileVersion, LooksUpOnlyTheFirst260Characters) {
  // Pad the fixture's folder with "\." elements (a doubled separator fixes the parity) until the
  // path is exactly 260 characters; whatever follows must not take part in the lookup.
  const std::string fixture = FixturePath("versioned_33.dll");
  const std::size_t cut = fixture.rfind('\\');
  std::string folder = fixture.substr(0, cut);
  const std::string file = fixture.substr(cut);
  ASSERT_LT(folder.size() + file.size(), kVersionPathMax);
  if ((kVersionPathMax - folder.size() - file.size()) % 2 != 0) folder += '\\';
  while (folder.size() + file.size() < kVersionPathMax) folder += "\\.";
  const std::string exact = folder + file;
  ASSERT_EQ(exact.size(), kVersionPathMax);

  FileVersion version;
  if (!ReadFileVersion(exact, version)) GTEST_SKIP() << "this system cannot open a 260-character path";
  EXPECT_EQ(version.build, 33);

  const std::string longer = exact + ".missing";
  EXPECT_EQ(QueryFileSize(longer), kFileNotFound);  // the whole path names nothing
  FileVersion cutVersion;
  ASSERT_TRUE(ReadFileVersion(longer, cutVersion));
  EXPECT_TRUE(cutVersion == version);
}

TEST(QueryFileSize, MissingFileIsAllOnes) {
  const std::string folder = ScratchFolder("facts");
  RemoveOnExit cleanup{folder};
  EXPECT_EQ(QueryFileSize(folder + "missing.dll"), kFileNotFound);
  EXPECT_EQ(QueryFileSize(folder + "nowhere\\missing.dll"), kFileNotFound);
  EXPECT_FALSE(FileDigestMatches(folder + "missing.dll", Md5("", 0)));
}

TEST(QueryFileSize, ReadsTheDirectoryEntryOfAFileHeldOpenWithoutSharing) {
  const std::string folder = ScratchFolder("facts");
  RemoveOnExit cleanup{folder};
  const std::string path = folder + "locked.dll";
  ASSERT_TRUE(WriteFileBytes(path, std::string(12345, 'x')));
  const UniqueFile held(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(held);
  // The lock is real: opening the file for reading fails, so the size cannot come from reading it.
  EXPECT_FALSE(FileDigestMatches(path, Md5(std::string(12345, 'x').data(), 12345)));
  EXPECT_EQ(QueryFileSize(path), 12345u);
}

TEST(QueryFileSize, SizeOf5GiBHasHighWordOne) {
  constexpr std::uint64_t k5GiB = std::uint64_t{5} << 30;
  const std::string folder = ScratchFolder("facts");
  RemoveOnExit cleanup{folder};
  const std::string path = folder + "huge.bin";
  ASSERT_TRUE(WriteFileBytes(path, std::string_view{}));
  if (!test::GrowFile(path, k5GiB)) GTEST_SKIP() << "cannot make a 5 GiB file here";
  const std::uint64_t size = QueryFileSize(path);
  EXPECT_EQ(size >> 32, 1u);
  EXPECT_EQ(size, k5GiB);
}

TEST(FileDigestMatches, EmptyFileHasTheDigestOfTheEmptyMessage) {
  // RFC 1321: MD5("") = d41d8cd98f00b204e9800998ecf8427e.
  constexpr Md5Digest kEmpty = {0xd4, 0x1d, 0x8c, 0xd9, 0x8f, 0x00, 0xb2, 0x04,
                                0xe9, 0x80, 0x09, 0x98, 0xec, 0xf8, 0x42, 0x7e};
  const std::string folder = ScratchFolder("facts");
  RemoveOnExit cleanup{folder};
  ASSERT_TRUE(WriteFileBytes(folder + "empty.bin", std::string()));
  EXPECT_EQ(QueryFileSize(folder + "empty.bin"), 0u);
  EXPECT_TRUE(FileDigestMatches(folder + "empty.bin", kEmpty));
  Md5Digest other = kEmpty;
  other[15] ^= 1;
  EXPECT_FALSE(FileDigestMatches(folder + "empty.bin", other));
}

TEST(FileDigestMatches, WholeContentAroundTheReadChunk) {
  // Lengths on both sides of one and two read chunks; the exact multiples end with a read of 0 bytes.
  constexpr std::size_t kLengths[] = {1, kDigestReadChunk - 1, kDigestReadChunk, kDigestReadChunk + 1,
                                      2 * kDigestReadChunk, 3 * kDigestReadChunk + 7};
  const std::string folder = ScratchFolder("facts");
  RemoveOnExit cleanup{folder};
  for (std::size_t length : kLengths) {
    SCOPED_TRACE(length);
    std::string content(length, '\0');
    for (std::size_t i = 0; i < length; ++i) content[i] = char(i * 131 + 7);
    const std::string path = folder + "content.bin";
    ASSERT_TRUE(WriteFileBytes(path, content));
    EXPECT_EQ(QueryFileSize(path), length);
    EXPECT_TRUE(FileDigestMatches(path, Md5(content.data(), content.size())));

    // The same file with its last byte changed no longer matches the original digest.
    std::string changed = content;
    changed.back() ^= 0x01;
    ASSERT_TRUE(WriteFileBytes(path, changed));
    EXPECT_FALSE(FileDigestMatches(path, Md5(content.data(), content.size())));
  }
}

}  // namespace
}  // namespace zx
