/*
 * Checks the manifest reader at two levels: parsing a plain payload held in memory, and reading a
 * sealed file, which adds a size limit and decryption before the parsing. Sample builds a
 * manifest, WriteManifestPayload turns it into bytes, and the tests patch or cut those bytes
 * before parsing or sealing them. A malformed payload shows up as an exception at the first level,
 * and as false with a ManifestStep at the second. Several expected sizes and messages are computed
 * from Sample's label and name lengths, so a change to Sample means working them out again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package_manifest.h"
#include "temp_folder.h"

namespace zx {
namespace {

using Bytes = std::vector<std::uint8_t>;

const ManifestKey kKey = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};

ManifestEntry Entry(std::string name, std::uint32_t size, std::uint32_t version, std::uint8_t digestByte) {
  ManifestEntry e;
  e.name = std::move(name);
  e.size = size;
  e.version = version;
  e.digest.fill(digestByte);
  return e;
}

PackageManifest Sample(std::size_t entries = 3) {
  PackageManifest m;
  m.packageVersion = 0x01020304;
  // The explicit length 7 keeps the zero byte and the x after it; built from the bare literal, the
  // label would end after 5 characters.
  m.label = std::string("label\0x", 7);
  for (std::size_t i = 0; i < m.headerBlock.size(); ++i) m.headerBlock[i] = std::uint8_t(0xB0 + i);
  for (std::size_t i = 0; i < entries; ++i) {
    // Names are 13 characters long while i has one digit, which the size and message expectations
    // below count on.
    m.entries.push_back(Entry("sub\\file" + std::to_string(i) + ".dll", 1000 + std::uint32_t(i), 33, std::uint8_t(i)));
  }
  return m;
}

void ExpectSame(const PackageManifest& a, const PackageManifest& b) {
  EXPECT_EQ(a.packageVersion, b.packageVersion);
  EXPECT_EQ(a.label, b.label);
  EXPECT_EQ(a.headerBlock, b.headerBlock);
  // Fatal because the loop indexes both vectors by a's size. It leaves this helper only; the
  // calling test goes on.
  ASSERT_EQ(a.entries.size(), b.entries.size());
  for (std::size_t i = 0; i < a.entries.size(); ++i) {
    EXPECT_EQ(a.entries[i].name, b.entries[i].name) << "entry " << i;
    EXPECT_EQ(a.entries[i].size, b.entries[i].size) << "entry " << i;
    EXPECT_EQ(a.entries[i].version, b.entries[i].version) << "entry " << i;
    EXPECT_EQ(a.entries[i].digest, b.entries[i].digest) << "entry " << i;
  }
}

// Little-endian word, for hand-made payloads.
void Put32(Bytes& out, std::uint32_t v) {
  // Lowest byte first: 70000 is 0x00011170 and becomes 70 11 01 00.
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

TEST(ManifestPayload, RoundTripsAndIsLittleEndian) {
  const PackageManifest original = Sample();
  const Bytes payload = WriteManifestPayload(original);
  // 29 header bytes, 7 for the label and 3 * (28 + 13) for the entries make 159.
  ASSERT_EQ(payload.size(), kManifestHeaderBytes + 7 + 3 * (kManifestEntryBytes + 13));
  EXPECT_EQ(payload[0], 0);
  // After the format byte come the version 0x01020304, lowest byte first, and the label length 7
  // as a 32-bit word.
  EXPECT_EQ(Bytes(payload.begin() + 1, payload.begin() + 9), (Bytes{4, 3, 2, 1, 7, 0, 0, 0}));

  PackageManifest parsed;
  // Parsing has to replace what the vector held; if it appended, ExpectSame would find four
  // entries instead of three.
  parsed.entries.push_back(Entry("stale", 1, 1, 1));
  ParseManifestPayload(payload.data(), std::uint32_t(payload.size()), parsed);
  ExpectSame(parsed, original);
}

TEST(ManifestPayload, HandMadeLayouts) {
  // 00, 21 00 00 00: package version 33.
  Bytes body = {0};
  Put32(body, 33);
  Put32(body, 2);
  body.insert(body.end(), {'L', 'B'});
  body.insert(body.end(), 16, 0x5A);
  const Bytes header = body;  // up to the entry count

  struct Row {
    int row;
    std::uint32_t count;
    int entriesPresent;
    bool parses;
    std::size_t entriesRead;
  };
  const Row rows[] = {
      {1, 0, 0, true, 0},            // no entries; trailing bytes below are ignored
      {2, 0, 2, true, 0},
      {3, 2, 3, true, 2},            // a count below the entries present reads only the first ones
      {4, 3, 2, false, 2},           // a count above them runs out inside an entry
      {5, 0xFFFFFFFF, 1, false, 1},  // a hostile count fails without claiming its room
  };
  for (const Row& r : rows) {
    Bytes payload = header;
    Put32(payload, r.count);
    for (int i = 0; i < r.entriesPresent; ++i) {
      Put32(payload, 3);
      payload.insert(payload.end(), {std::uint8_t('n'), 0, std::uint8_t('0' + i)});  // a zero byte stays part of the name
      Put32(payload, 500 + i);
      Put32(payload, 70000);
      payload.insert(payload.end(), 16, std::uint8_t(i));
    }
    // Three bytes are one too few for another name length, so row 4 runs out at the start of its
    // third entry, while rows 1 to 3 stop at their count and never reach them.
    payload.insert(payload.end(), {1, 2, 3});
    PackageManifest m;
    bool parsed = true;
    try {
      ParseManifestPayload(payload.data(), std::uint32_t(payload.size()), m);
    } catch (const std::exception&) {
      // The checks below run for failed rows too: whatever was read before the exception stays in
      // m, so row 4 still holds its two complete entries.
      parsed = false;
    }
    EXPECT_EQ(parsed, r.parses) << "row " << r.row;
    EXPECT_EQ(m.packageVersion, 33u) << "row " << r.row;
    EXPECT_EQ(m.label, "LB") << "row " << r.row;
    ASSERT_EQ(m.entries.size(), r.entriesRead) << "row " << r.row;
    for (std::size_t i = 0; i < m.entries.size(); ++i) {
      EXPECT_EQ(m.entries[i].name, std::string({'n', 0, char('0' + i)})) << "row " << r.row;
      EXPECT_EQ(m.entries[i].size, 500 + i) << "row " << r.row;
      EXPECT_EQ(m.entries[i].version, 70000u) << "row " << r.row;
    }
  }
}

TEST(ManifestPayload, ParseFailures) {
  const Bytes good = WriteManifestPayload(Sample(1));
  // Returns a copy of the good payload with one little-endian word overwritten, so each row
  // carries a single defect.
  auto replace32 = [&](std::size_t at, std::uint32_t v) {
    Bytes b = good;
    for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
    return b;
  };
  // The label length follows the format byte and the version, 1 + 4 = 5. The first name length
  // follows the 29 header bytes and the 7-byte label, at 36.
  const std::size_t labelLength = 5, nameLength = kManifestHeaderBytes + 7;
  struct Row {
    int row;
    Bytes payload;
    const char* message;  // what the reader says, or nullptr for a length check of its own
    const char* field;    // the field that ran out of bytes
  };
  // The good payload has 29 + 7 + 28 + 13 = 77 bytes. Behind the label length 77 - 9 = 68 remain,
  // and behind the name length 77 - 40 = 37, so a name length of 38 is the smallest that fails.
  // Row 3 keeps 20 bytes, of which 16 are used up before the header block, leaving 4.
  const Row rows[] = {
      {1, {}, "buffer is insufficient to read!", "format byte"},
      {2, {0}, "buffer is insufficient to read!", "package version"},
      {3, Bytes(good.begin(), good.begin() + 20), "copy bytes count[16] is greater than buffer size[4].", "header block"},
      {4, replace32(labelLength, 1000), "string length [1000] is greater than buffer size[68]! it's illegal!", "label"},
      {5, replace32(nameLength, 38), "string length [38] is greater than buffer size[37]! it's illegal!", "name"},
      {6, Bytes(good.begin(), good.end() - 1), "copy bytes count[16] is greater than buffer size[15].", "digest"},
  };
  for (const Row& r : rows) {
    PackageManifest m;
    const char* field = nullptr;
    try {
      ParseManifestPayload(r.payload.data(), std::uint32_t(r.payload.size()), m, &field);
      // Reached only if nothing was thrown; without it a row that parses would pass unnoticed.
      ADD_FAILURE() << "row " << r.row << " parsed";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), r.message) << "row " << r.row;
      EXPECT_STREQ(field, r.field) << "row " << r.row;
    }
  }
}

TEST(ManifestPayload, OtherFormatsCountAsReadWithoutEntries) {
  Bytes payload = WriteManifestPayload(Sample());
  // The body stays well formed, so the empty result shows that it is not read under another format
  // byte.
  payload[0] = 1;
  PackageManifest m;
  m.entries.push_back(Entry("stale", 1, 1, 1));
  ParseManifestPayload(payload.data(), std::uint32_t(payload.size()), m);
  EXPECT_TRUE(m.entries.empty());
  EXPECT_EQ(m.packageVersion, 0u);
  EXPECT_EQ(m.label, "");

  // One byte is enough here, whereas a lone format byte 0 throws because a version must follow it
  // (row 2 of ParseFailures).
  const Bytes formatOnly = {0xFF};
  EXPECT_NO_THROW(ParseManifestPayload(formatOnly.data(), 1, m));
}

class ReadManifest : public ::testing::Test {
 protected:
  // Seals under kKey, which the tests also read with, and returns the path of the written file.
  std::string WriteSealed(const Bytes& payload, std::uint32_t seed = 1) {
    return temp.Write("fileinfo.dat", EncryptManifest(payload, kKey, PadCountFor(payload.size()), seed));
  }
  test::TempFolder temp;
};

TEST_F(ReadManifest, ReadsSealedFile) {
  const PackageManifest original = Sample();
  const std::string path = WriteSealed(WriteManifestPayload(original));
  PackageManifest m;
  m.entries.push_back(Entry("stale", 1, 1, 1));
  ManifestFailure why;
  ASSERT_TRUE(ReadPackageManifest(path, kKey, m, &why));
  ExpectSame(m, original);
}

TEST_F(ReadManifest, SizeLimit) {
  // Pad 0 and a 2038-byte payload make the largest file accepted; the rest after the entries is ignored.
  Bytes payload = WriteManifestPayload(Sample());
  // 2048 - 10 = 2038 bytes, of which the manifest itself takes the first 159.
  payload.resize(kManifestMaxBytes - kManifestFramingBytes, 0xCC);
  const Bytes sealed = EncryptManifest(payload, kKey, 0, 3);
  ASSERT_EQ(sealed.size(), kManifestMaxBytes);
  const std::string path = temp.Write("fileinfo.dat", sealed);
  PackageManifest m;
  EXPECT_TRUE(ReadPackageManifest(path, kKey, m));
  EXPECT_EQ(m.entries.size(), 3u);

  Bytes tooLong = sealed;
  // One byte over the limit must be reported as a size failure, not as one of decryption. The file
  // is rewritten under the same name, so path still leads to it.
  tooLong.push_back(0);
  temp.Write("fileinfo.dat", tooLong);
  ManifestFailure why;
  EXPECT_FALSE(ReadPackageManifest(path, kKey, m, &why));
  EXPECT_EQ(why.step, ManifestStep::Size);
}

TEST_F(ReadManifest, Failures) {
  struct Row {
    int row;
    const char* name;  // nullptr: no file at all
    Bytes content;
    ManifestStep step;
  };
  Bytes formatOnlyZero = EncryptManifest(Bytes{0}, kKey, PadCountFor(1));
  // The rows follow the reader's stages. A missing file fails at the size, an empty one exists and
  // gets as far as decryption, and row 5 decrypts but has no version after its format byte.
  const Row rows[] = {
      {1, nullptr, {}, ManifestStep::Size},
      {2, "fileinfo.dat", {}, ManifestStep::Decrypt},
      {3, "fileinfo.dat", Bytes(20, 0), ManifestStep::Decrypt},
      {4, "fileinfo.dat", EncryptManifest(WriteManifestPayload(Sample()), ManifestKey{}, PadCountFor(WriteManifestPayload(Sample()).size())), ManifestStep::Decrypt},
      {5, "fileinfo.dat", formatOnlyZero, ManifestStep::Parse},
  };
  for (const Row& r : rows) {
    // A folder per row instead of the fixture's, so that a row without a file cannot find one left
    // by another row.
    test::TempFolder folder;
    const std::string path = r.name ? folder.Write(r.name, r.content) : folder.path("fileinfo.dat");
    PackageManifest m;
    m.entries.push_back(Entry("stale", 1, 1, 1));
    ManifestFailure why;
    EXPECT_FALSE(ReadPackageManifest(path, kKey, m, &why)) << "row " << r.row;
    EXPECT_EQ(why.step, r.step) << "row " << r.row;
    // This holds for the Parse row because it fails before its first entry; a later parse failure
    // can leave entries behind, as HandMadeLayouts shows.
    EXPECT_TRUE(m.entries.empty()) << "row " << r.row;
  }
}

TEST_F(ReadManifest, ParseFailureCarriesTheReadersMessage) {
  Bytes payload = WriteManifestPayload(Sample(2));
  // The full payload has 36 + 2 * 41 = 118 bytes and 86 remain. The second entry starts at 77 and
  // its name length ends at 81, which leaves 5 bytes for a 13-byte name.
  payload.resize(payload.size() - 32);  // inside the second entry's name
  const std::string path = WriteSealed(payload);
  PackageManifest m;
  ManifestFailure why;
  EXPECT_FALSE(ReadPackageManifest(path, kKey, m, &why));
  EXPECT_EQ(why.step, ManifestStep::Parse);
  EXPECT_EQ(why.message, "string length [13] is greater than buffer size[5]! it's illegal!");
}

TEST_F(ReadManifest, OtherFormatKeepsCallersFields) {
  Bytes payload = WriteManifestPayload(Sample());
  payload[0] = 1;
  const std::string path = WriteSealed(payload);
  PackageManifest m;
  // Values that differ from both the defaults and the file's own, so that a reset and an overwrite
  // would each show.
  m.packageVersion = 5;
  m.label = "caller";
  EXPECT_TRUE(ReadPackageManifest(path, kKey, m));
  EXPECT_EQ(m.packageVersion, 5u);
  EXPECT_EQ(m.label, "caller");
  EXPECT_TRUE(m.entries.empty());
}

}  // namespace
}  // namespace zx
