// Reading fileinfo.dat from real files: size limits, decryption and parsing failures.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "byte_order.h"
#include "manifest_key.h"
#include "package_builder.h"
#include "package_manifest.h"
#include "package_verification.h"

namespace zx {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Serves both as the version the manifests name and as the input to the key they are sealed and
// read with.
constexpr std::uint32_t kVersion = 123;
// Offset of the entry count in a payload with an empty label: format, version, label length, block.
constexpr std::size_t kCountOffset = 1 + 4 + 4 + 16;

// The tag goes into the size, the version and each digest byte, so mixed-up entries or fields
// show: tag 2 gives size 1002, version 2 and sixteen bytes of 2.
ManifestEntry Entry(const std::string& name, std::uint8_t tag) {
  ManifestEntry entry;
  entry.name = name;
  entry.size = 1000u + tag;
  entry.version = tag;
  entry.digest.fill(tag);
  return entry;
}

PackageManifest ThreeEntries() {
  return test::MakeManifest(kVersion, {Entry("a.dll", 1), Entry("b.dll", 2), Entry("c.dll", 3)});
}

// A keyVersion other than kVersion yields a file that the test's key does not open, as in row 6.
Bytes Seal(const Bytes& payload, std::uint32_t keyVersion = kVersion) {
  return test::SealManifest(payload, keyVersion);
}

// Needs a payload with an empty label, since a label of n bytes would move the count n bytes
// further on. The payload is taken by value, so the caller's copy keeps its true count.
Bytes WithCount(Bytes payload, std::uint32_t count) {
  store32_le(payload.data() + kCountOffset, count);
  return payload;
}

// A manifest whose encrypted form is exactly the largest accepted size: pad count 0, 2038 payload bytes.
Bytes LargestManifest() {
  PackageManifest manifest = test::MakeManifest(kVersion, {Entry("a", 9)});
  // The label fills what the rest leaves over: 2048 - 10 - 29 - (28 + 1) = 1980 characters.
  manifest.label.assign(kManifestMaxBytes - kManifestFramingBytes - kManifestHeaderBytes -
                            (kManifestEntryBytes + 1),
                        'L');
  Bytes sealed = Seal(WriteManifestPayload(manifest));
  // Not fatal, because the ASSERT macros return without a value and this function has to return
  // one.
  EXPECT_EQ(sealed.size(), kManifestMaxBytes);
  return sealed;
}

// In rows that succeed, step is not looked at and Read merely fills the place; in rows that fail,
// entries is not looked at.
struct ReadCase {
  int row;
  const char* what;
  std::optional<Bytes> file;  // nullopt: no fileinfo.dat at all
  bool ok;
  ManifestStep step;          // where a failure is reported
  std::vector<ManifestEntry> entries;  // after success
};

void ExpectSameEntries(const std::vector<ManifestEntry>& got, const std::vector<ManifestEntry>& want) {
  // Guards the indexing below, and ends this helper rather than the test.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].name, want[i].name);
    EXPECT_EQ(got[i].size, want[i].size);
    EXPECT_EQ(got[i].version, want[i].version);
    EXPECT_EQ(got[i].digest, want[i].digest);
  }
}

std::vector<ReadCase> ReadCases() {
  // One byte more than the file that row 3 expects to be accepted, so rows 2 and 3 pin the limit
  // from both sides.
  Bytes oversized = LargestManifest();
  oversized.push_back(0);
  const std::vector<ManifestEntry> three = ThreeEntries().entries;
  return {
      {1, "no file", std::nullopt, false, ManifestStep::Size, {}},
      {2, "2049 bytes", oversized, false, ManifestStep::Size, {}},
      {3, "exactly 2048 bytes", LargestManifest(), true, ManifestStep::Read, {Entry("a", 9)}},
      {4, "empty file", Bytes{}, false, ManifestStep::Decrypt, {}},
      {5, "20 bytes", Bytes(20, 0x5a), false, ManifestStep::Decrypt, {}},
      {6, "sealed for another version", Seal(WriteManifestPayload(ThreeEntries()), kVersion + 1), false,
       ManifestStep::Decrypt, {}},
      {7, "format byte alone", Seal({0}), false, ManifestStep::Parse, {}},
      {8, "count 3, two entries present",
       Seal(WithCount(WriteManifestPayload(test::MakeManifest(kVersion, {three[0], three[1]})), 3)),
       false, ManifestStep::Parse, {}},
      {9, "count 2, three entries present", Seal(WithCount(WriteManifestPayload(ThreeEntries()), 2)), true,
       ManifestStep::Read, {three[0], three[1]}},
      {10, "count 0, entries after it ignored", Seal(WithCount(WriteManifestPayload(ThreeEntries()), 0)), true,
       ManifestStep::Read, {}},
      {11, "three entries", Seal(WriteManifestPayload(ThreeEntries())), true, ManifestStep::Read, three},
  };
}

TEST(ReadPackageManifest, RealFiles) {
  const std::string folder = test::ScratchFolder("manifest");
  // Set up before anything is written, so the folder also goes when a fatal assertion leaves the
  // test early.
  test::RemoveOnExit cleanup{folder};
  const std::string path = folder + kManifestFileName;
  // One key for all rows: row 6 fails because its file was sealed for version 124.
  const ManifestKey key = MakePackageKey(kBuildManifestKey, kVersion);
  for (const ReadCase& c : ReadCases()) {
    SCOPED_TRACE(testing::Message() << c.row << ": " << c.what);
    // Clears the previous row's file, without which a row that wants no file would read the old
    // one.
    test::RemoveTree(path);
    if (c.file) {
      ASSERT_TRUE(test::WriteFileBytes(path, *c.file));
    }

    // Entries of an earlier manifest never survive a call.
    PackageManifest manifest;
    manifest.entries.push_back(Entry("stale.dll", 77));
    ManifestFailure why;
    EXPECT_EQ(ReadPackageManifest(path, key, manifest, &why), c.ok);
    if (!c.ok) {
      EXPECT_EQ(why.step, c.step);
      // A parse failure may leave entries already read, such as the two complete ones in row 8, so
      // emptiness is required for the earlier steps only.
      if (c.step != ManifestStep::Parse) {
        EXPECT_TRUE(manifest.entries.empty());
      }
      continue;
    }
    EXPECT_EQ(manifest.packageVersion, kVersion);
    ExpectSameEntries(manifest.entries, c.entries);
  }
}

TEST(ReadPackageManifest, OtherFormatByteKeepsTheCallersFields) {
  const std::string folder = test::ScratchFolder("manifest");
  test::RemoveOnExit cleanup{folder};
  // Bytes after the format byte would be a valid body with entries; they are never read.
  Bytes payload = WriteManifestPayload(ThreeEntries());
  // Changed before sealing, so the file still decrypts under the right key and only the format
  // differs.
  payload[0] = 1;
  ASSERT_TRUE(test::WriteManifestBytes(folder, payload, kVersion));

  PackageManifest manifest;
  manifest.entries.push_back(Entry("stale.dll", 77));
  ASSERT_TRUE(ReadPackageManifest(folder + kManifestFileName, MakePackageKey(kBuildManifestKey, kVersion),
                                  manifest));
  // These are the values of a fresh manifest; the 123 stored in the payload must not come through,
  // although the call succeeds.
  EXPECT_EQ(manifest.packageVersion, 0u);
  EXPECT_TRUE(manifest.label.empty());
  // Entries are the exception to keeping the caller's fields: the stale one is dropped even though
  // no new ones are read.
  EXPECT_TRUE(manifest.entries.empty());
}

}  // namespace
}  // namespace zx
