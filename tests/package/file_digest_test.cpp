/*
 * Runs FileDigestMatches and QueryFileSize on files of known content in a temporary folder.
 * Outside Windows the expected digest at each size comes from the md5sum tool, which also checks
 * Md5 itself; on Windows it comes from Md5 over the same bytes in memory, so there the test shows
 * only that reading the file agrees with that.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "file_facts.h"
#include "pattern_bytes.h"
#include "temp_folder.h"

namespace zx {
namespace {

#ifndef _WIN32
// The system's own tool, as an independent reference for the digest of a whole file.
Md5Digest SystemMd5(const std::string& path) {
  // Stays all zero when the tool cannot be started or prints nothing, so the caller's comparison
  // fails instead of being skipped.
  Md5Digest digest{};
  const std::string command = "md5sum '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return digest;
  char hex[33] = {};
  if (std::fscanf(pipe, "%32s", hex) == 1) {
    for (std::size_t i = 0; i < digest.size(); ++i) digest[i] = std::uint8_t(std::stoul(std::string(hex + 2 * i, 2), nullptr, 16));
  }
  pclose(pipe);
  return digest;
}
#endif

// Around block multiples (64), read-chunk multiples (4098), including exact multiples, whose last
// read delivers nothing, and the refills of the 32-read buffer.
constexpr std::size_t kSizes[] = {0, 1, 55, 56, 63, 64, 65, 127, 128, 4097, 4098, 4099, 8195, 8196, 8197,
                                  3 * 4098, 32 * 4098 - 1, 32 * 4098, 32 * 4098 + 1, 64 * 4098 + 1, 200000};

TEST(FileDigest, MatchesWholeContentAtEverySize) {
  test::TempFolder temp;
  // The largest size, 200000, is 48 chunks of 4098 and a rest of 3296, so the 32-read buffer is
  // filled again, but only in part.
  for (std::size_t size : kSizes) {
    const std::vector<std::uint8_t> bytes = test::PatternBytes(size);
    const std::string path = temp.Write(std::to_string(size) + ".bin", bytes);
#ifndef _WIN32
    const Md5Digest expected = SystemMd5(path);
    EXPECT_EQ(Md5(bytes.data(), bytes.size()), expected) << "size " << size;
#else
    const Md5Digest expected = Md5(bytes.data(), bytes.size());
#endif
    EXPECT_TRUE(FileDigestMatches(path, expected)) << "size " << size;
    EXPECT_EQ(QueryFileSize(path), size);
  }
}

TEST(FileDigest, RejectsAnyDifference) {
  test::TempFolder temp;
  std::vector<std::uint8_t> bytes = test::PatternBytes(5000);
  const Md5Digest original = Md5(bytes.data(), bytes.size());
  bytes.back() ^= 1;
  const std::string changed = temp.Write("changed.bin", bytes);
  EXPECT_FALSE(FileDigestMatches(changed, original));

  // The second flip restores the last byte, so this file differs from the original only in being
  // one byte shorter.
  bytes.back() ^= 1;
  bytes.pop_back();
  const std::string shorter = temp.Write("shorter.bin", bytes);
  EXPECT_FALSE(FileDigestMatches(shorter, original));
}

TEST(FileDigest, MissingFileAndFolder) {
  test::TempFolder temp;
  // A missing file would match this digest if a failed open were treated as empty content.
  const Md5Digest empty = Md5(nullptr, 0);
  EXPECT_FALSE(FileDigestMatches(temp.path("missing.bin"), empty));
  EXPECT_EQ(QueryFileSize(temp.path("missing.bin")), kFileNotFound);
  EXPECT_FALSE(FileDigestMatches(temp.path("no-such-folder") + "x.bin", empty));
}

#ifndef _WIN32
// Outside Windows a backslash is an ordinary file name character, so both functions must reach, by
// the raw path, the file that Write stored under the same name.
TEST(FileDigest, PackagePathsUseBackslashes) {
  test::TempFolder temp;
  const std::vector<std::uint8_t> bytes = test::PatternBytes(100);
  temp.Write("sub\\helper.dll", bytes);
  const std::string path = temp.folder() + "sub\\helper.dll";
  EXPECT_TRUE(FileDigestMatches(path, Md5(bytes.data(), bytes.size())));
  EXPECT_EQ(QueryFileSize(path), 100u);
}
#endif

}  // namespace
}  // namespace zx
