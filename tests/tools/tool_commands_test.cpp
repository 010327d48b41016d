// pack, inspect and verify as a package producer runs them, on real folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <system_error>

#include "file_facts.h"
#include "manifest_cipher.h"
#include "md5.h"
#include "package_builder.h"
#include "package_manifest.h"
#include "package_verification.h"
#include "pe_image.h"
#include "tool_run.h"

namespace zx {
namespace {

using test::RunToolLine;

// A file with a version resource whose version word is build.
void PutPe(const std::string& folder, const std::string& name, std::uint16_t build, bool pe32Plus = false) {
  // build is the third of the four version words, and the tests below expect that one as an
  // entry's version, so a pack that read the fourth word would list 9. ASSERT_TRUE ends this
  // helper alone: after a failed write the caller carries on with the failure recorded.
  ASSERT_TRUE(test::WriteFileBytes(HostPath(folder + name), test::MakePeImage({1, 2, build, 9}, pe32Plus).bytes));
}

// The error_code overload answers false instead of throwing when the path cannot be queried.
bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(HostPath(path), ec);
}

// The key is made from the build key and the version, so version must be the one the folder was
// packed for, and a package packed with --key does not read back here. A failed read is recorded,
// but m is still returned, which is why callers assert the entry count before they index.
PackageManifest ReadBack(const std::string& folder, std::uint32_t version) {
  PackageManifest m;
  EXPECT_TRUE(ReadPackageManifest(folder + kManifestFileName, MakePackageKey(kBuildManifestKey, version), m));
  return m;
}

// The smallest package the tests start from: the kernel and one helper in a subfolder. The version
// words differ (33 and 34) so that swapped entries show, and the helper is a PE32+ image so that
// both header forms are read. cleanup is initialised from folder and has to stay declared after
// it.
struct Package {
  std::string folder = test::ScratchFolder("tool");
  test::RemoveOnExit cleanup{folder};
  Package() {
    PutPe(folder, "zandor.dll", 33);
    PutPe(folder, "sub\\helper.dll", 34, true);
  }
};

// Runs pack with no --files, so the folder itself decides the list. The entries come out sorted by
// name, not in the order the fixture created them: sub\helper.dll comes before zandor.dll.
TEST(ToolPack, ListsEveryFileWithBackslashNamesAndTheVerificationAcceptsIt) {
  Package p;
  const auto r = RunToolLine({"pack", p.folder, "--version", "123"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");

  const PackageManifest m = ReadBack(p.folder, 123);
  EXPECT_EQ(m.packageVersion, 123u);
  ASSERT_EQ(m.entries.size(), 2u);
  const std::string names[] = {"sub\\helper.dll", "zandor.dll"};
  const std::uint32_t words[] = {34, 33};
  for (std::size_t i = 0; i < 2; ++i) {
    // The expected size and digest are taken from the file on disk through the test helper, while
    // names and version words are literals, so the fixture's contents can change without new
    // digests here.
    const ManifestEntry expected = test::EntryForFile(p.folder, names[i]);
    EXPECT_EQ(m.entries[i].name, names[i]);
    EXPECT_EQ(m.entries[i].version, words[i]);
    EXPECT_EQ(m.entries[i].size, expected.size);
    EXPECT_EQ(m.entries[i].digest, expected.digest);
  }
  // Calls the library's check directly and not through the verify command, so an error shared by
  // the tool's two commands could not hide a manifest the library rejects.
  EXPECT_TRUE(VerifyPackageFolder(p.folder, 123, false, kBuildManifestKey).passed());
  EXPECT_FALSE(Exists(p.folder + "fileinfo.dat.tmp"));

  // Packing again lists the same files: the manifest itself is never listed.
  ASSERT_EQ(RunToolLine({"pack", p.folder, "--version", "123"}).code, 0);
  // fileinfo.dat from the first run is in the folder by now; had the second run picked it up,
  // there would be three entries.
  EXPECT_EQ(ReadBack(p.folder, 123).entries.size(), 2u);
}

// The names are given in the reverse of the sorted order, so a pack that sorted them would fail
// here. notes.txt has no version resource and would get a pack of the whole folder refused, as row
// 1 of the refusal table shows for data.bin. The slash in sub/helper.dll becomes a backslash in
// the manifest, and --version after the names ends the list.
TEST(ToolPack, FilesOptionListsExactlyThoseInOrder) {
  Package p;
  test::WriteFileBytes(p.folder + "notes.txt", std::string_view("not part of the package"));
  const auto r = RunToolLine({"pack", p.folder, "--files", "zandor.dll", "sub/helper.dll", "--version", "7"});
  ASSERT_EQ(r.code, 0) << r.err;
  const PackageManifest m = ReadBack(p.folder, 7);
  ASSERT_EQ(m.entries.size(), 2u);
  EXPECT_EQ(m.entries[0].name, "zandor.dll");
  EXPECT_EQ(m.entries[1].name, "sub\\helper.dll");
}

TEST(ToolPack, KeyOptionPacksUnderAnotherKey) {
  Package p;
  const std::string key = "00112233445566778899aabbccddeeff";
  ASSERT_EQ(RunToolLine({"pack", p.folder, "--version", "5", "--key", key}).code, 0);
  // Without --key, verify uses the build key, which cannot open this manifest. Exit code 1 means a
  // package that fails; bad usage would be 2.
  EXPECT_EQ(RunToolLine({"verify", p.folder, "--version", "5"}).code, 1);
  const auto r = RunToolLine({"verify", p.folder, "--version", "5", "--key", key});
  EXPECT_EQ(r.code, 0) << r.out;
}

// Name lengths chosen so that the manifest is exactly 2048 bytes: 29 + 41 * 28 + 40 * 20 + 61
// payload bytes, 10 bytes of framing and no padding.
TEST(ToolPack, ManifestOfExactly2048BytesIsWrittenAndOneMoreByteIsRefused) {
  const std::string folder = test::ScratchFolder("tool_limit");
  test::RemoveOnExit cleanup{folder};
  std::vector<std::string> names;
  // The kernel and 40 more; the long name makes up for the kernel's short one.
  for (int i = 0; i < 41; ++i) {
    // The number in front keeps the names distinct, and x pads them to a fixed length with the
    // extension included: 20 bytes as a rule, 71 for the last. With 10 for zandor.dll in place of
    // the first, the names add up to 10 + 39 * 20 + 71 = 861 bytes, which is the 40 * 20 + 61
    // above. Changing a length or the number of files means working out the sum again.
    std::string name = std::to_string(100 + i);
    name.resize(i == 40 ? 71 - 4 : 20 - 4, 'x');
    name += ".dll";
    names.push_back(i == 0 ? std::string("zandor.dll") : name);
    PutPe(folder, names.back(), 33);
  }
  auto r = RunToolLine({"pack", folder, "--version", "1"});
  ASSERT_EQ(r.code, 0) << r.err;
  // 2038 payload bytes and 10 of framing make 2048, already a multiple of 8. The limit is
  // inclusive: pack writes this size and the library accepts it.
  EXPECT_EQ(QueryFileSize(folder + kManifestFileName), 2048u);
  EXPECT_TRUE(VerifyPackageFolder(folder, 1, false, kBuildManifestKey).passed());

  // One more name byte makes 2039 payload bytes, which pad to 2056.
  std::filesystem::rename(HostPath(folder + names.back()), HostPath(folder + "y" + names.back()));
  // Taken before the refused run, so that the last check can tell the good manifest was left
  // alone. That run needs 2039 + 10 = 2049 bytes, rounded up to 2056. Leaving out one entry saves
  // at least 28 + 10 bytes, which brings it back under the limit, hence 40 of the 41 files in the
  // message.
  const auto before = test::ReadFileBytes(folder + kManifestFileName);
  r = RunToolLine({"pack", folder, "--version", "1"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("would take 2056 bytes"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("only the first 40 of the 41 files fit"), std::string::npos) << r.err;
  EXPECT_EQ(test::ReadFileBytes(folder + kManifestFileName), before);
}

// Each row leaves a package that could never pass; pack must say why and keep the old manifest.
TEST(ToolPack, RefusesWhatTheVerificationWouldRejectAndWritesNothing) {
  struct Row {
    int n;
    std::function<void(const std::string& folder)> setup;
    std::vector<std::string> files;  // empty: every file
    const char* message;
  };
  const Row rows[] = {
      {1, [](const std::string& f) { test::WriteFileBytes(f + "data.bin", std::string_view("plain data")); }, {},
       "data.bin: no version resource"},
      {2, nullptr, {"..\\zandor.dll"}, "rejects this name"},
      {3, nullptr, {"C:\\zandor.dll"}, "rejects this name"},
      {4, nullptr, {"\\zandor.dll"}, "rejects this name"},
      {5, nullptr, {"zandor.dll", "missing.dll"}, "missing.dll: no such file"},
      {6, [](const std::string& f) {
         std::ofstream(HostPath(f + "huge.dll")).close();
         std::error_code ec;
         std::filesystem::resize_file(HostPath(f + "huge.dll"), std::uintmax_t{1} << 32, ec);
       }, {"zandor.dll", "huge.dll"}, "4 GiB or more"},
      {7, nullptr, {"sub\\helper.dll"}, "does not list zandor.dll"},
      {8, [](const std::string& f) { std::filesystem::remove(HostPath(f + "zandor.dll")); }, {},
       "does not list zandor.dll"},
      {9, nullptr, {"zandor.dll", "AUX"}, "rejects this name"},
      {10, nullptr, {"zandor.dll", "sub\\com1.dll"}, "rejects this name"},
      // Names install could not place: twice, in any case or separator, or the package's own files.
      {11, nullptr, {"zandor.dll", "zandor.dll"}, "zandor.dll is listed twice"},
      {12, nullptr, {"zandor.dll", "sub\\helper.dll", "SUB/Helper.DLL"}, "SUB\\Helper.DLL is listed twice"},
      {13, [](const std::string& f) { PutPe(f, "FileInfo.Sig", 1); }, {"zandor.dll", "FileInfo.Sig"},
       "FileInfo.Sig is the package's own manifest or signature"},
      {14, nullptr, {"zandor.dll", "fileinfo.dat"}, "fileinfo.dat is the package's own manifest or signature"},
  };
  for (const Row& row : rows) {
    Package p;
    const std::vector<std::uint8_t> old = {1, 2, 3};
    test::WriteFileBytes(p.folder + kManifestFileName, old);
    if (row.setup) row.setup(p.folder);
    if (row.n == 6 && QueryFileSize(p.folder + "huge.dll") != (std::uint64_t{1} << 32)) {
      continue;  // the file system cannot hold a sparse 4 GiB file
    }
    tool::Args args = {"pack", p.folder, "--version", "3"};
    if (!row.files.empty()) {
      args.push_back("--files");
      args.insert(args.end(), row.files.begin(), row.files.end());
    }
    const auto r = RunToolLine(args);
    EXPECT_EQ(r.code, 1) << row.n;
    EXPECT_NE(r.err.find(row.message), std::string::npos) << row.n << ": " << r.err;
    EXPECT_NE(r.err.find("nothing written"), std::string::npos) << row.n;
    EXPECT_EQ(test::ReadFileBytes(p.folder + kManifestFileName), old) << row.n;
    EXPECT_FALSE(Exists(p.folder + "fileinfo.dat.tmp")) << row.n;
  }
}

// Names a build server's file system holds and no Windows client can open, names Windows opens as
// one file, and names the loader takes from the system: refused by name, nothing written.
TEST(ToolPack, RefusesNamesNoWindowsClientCouldUseByName) {
  struct Row {
    std::string name;
    const char* reason;
  };
  const Row rows[] = {
      {"what?.dll", "< > \" | ? *"},   {"q\"uote.dll", "< > \" | ? *"}, {"a<b.dll", "< > \" | ? *"},
      {"a>b.dll", "< > \" | ? *"},    {"a|b.dll", "< > \" | ? *"},     {"star*.dll", "< > \" | ? *"},
      {"bell\a.dll", "a control character"}, {"x.dll.", "ending in a dot or a space"},
      {"x.dll ", "ending in a dot or a space"}, {"sub.\\x.dll", "ending in a dot or a space"},
      {"ZANDOR.DLL", "listed twice (also as zandor.dll"},
      {"kernel32.dll", "a known DLL or API-set name"},
      {"api-ms-win-core-synch-l1-2-0.dll", "a known DLL or API-set name"},
  };
  for (const Row& row : rows) {
    Package p;
    const auto r = RunToolLine({"pack", p.folder, "--version", "3", "--files", "zandor.dll", row.name});
    EXPECT_EQ(r.code, 1) << row.name;
    EXPECT_NE(r.err.find(row.reason), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(p.folder + kManifestFileName)) << row.name;
  }
#ifndef _WIN32
  // On Linux such a file can lie in the folder: listing it is refused by its name.
  Package p;
  PutPe(p.folder, "what?.dll", 1);
  const auto r = RunToolLine({"pack", p.folder, "--version", "3"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("what?.dll"), std::string::npos) << r.err;
#endif
}

// A PE file of version word build that imports, delay-loads and forwards to the given modules.
void PutImporting(const std::string& folder, const std::string& name, std::uint16_t build, const test::PeTables& t) {
  test::PeImage img = test::MakePeImage({1, 2, build, 0});
  test::AddPeTables(img, t);
  ASSERT_TRUE(test::WriteFileBytes(HostPath(folder + name), img.bytes));
}

// What the kernel will load: pack, verify and its JSON say, import by import, which comes from
// the package and which from the host's folder or the system, and warn of an unlisted file that
// carries an imported name.
TEST(ToolPack, ListsWhatTheKernelWillLoadAndWarnsOfUnlistedImportedNames) {
  Package p;
  PutImporting(p.folder, "zandor.dll", 33, {{"KERNEL32.dll", "codec.dll"}, {"net.dll"}, false, {}});
  PutImporting(p.folder, "codec.dll", 7, {{"winmm.dll"}, {}, false, {"gfx.Draw"}});
  PutPe(p.folder, "winmm.dll", 1);  // planted: not listed below
  auto r = RunToolLine({"pack", p.folder, "--version", "5", "--files", "zandor.dll", "codec.dll", "sub\\helper.dll"});
  ASSERT_EQ(r.code, 0) << r.err;
  const char* expected =
      "imports of zandor.dll:\n"
      "  KERNEL32.dll: from the host's folder or the system\n"
      "  codec.dll: in the package\n"
      "  net.dll (delay-load): from the host's folder or the system\n"
      "imports of codec.dll:\n"
      "  winmm.dll: from the host's folder or the system\n"
      "  gfx.dll (export forwarder): from the host's folder or the system\n"
      "warning: winmm.dll in the package folder is not listed: not verified; never loaded (codec.dll imports "
      "winmm.dll from the host's folder or the system)\n";
  EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;

  r = RunToolLine({"verify", p.folder, "--version", "5"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;
  r = RunToolLine({"verify", p.folder, "--version", "5", "--json"});
  EXPECT_NE(r.out.find("\"imports\":[{\"module\":\"zandor.dll\",\"name\":\"KERNEL32.dll\",\"kind\":\"import\","
                       "\"from\":\"host-or-system\"},{\"module\":\"zandor.dll\",\"name\":\"codec.dll\",\"kind\":"
                       "\"import\",\"from\":\"package\"}"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"warnings\":[\"winmm.dll in the package folder is not listed"), std::string::npos) << r.out;

  // Listed libraries that import each other cannot be loaded leaves first: refused, naming the cycle.
  PutImporting(p.folder, "gfx.dll", 2, {{"codec.dll"}, {}, false, {}});
  r = RunToolLine({"pack", p.folder, "--version", "6", "--files", "zandor.dll", "codec.dll", "gfx.dll"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("in a cycle (codec.dll -> gfx.dll -> codec.dll)"), std::string::npos) << r.err;
  EXPECT_FALSE(Exists(p.folder + "fileinfo.dat.tmp"));
}

#ifndef _WIN32
// A build server's checkouts run deep: pack and verify read every version resource through the open
// file, as the library does, at any length of path.
TEST(ToolPack, ReadsVersionsAtPathsPast260Bytes) {
  Package base;
  std::string folder = base.folder;
  while (folder.size() < 300) folder += "deeper-folder-level/";
  std::filesystem::create_directories(folder + "sub");
  PutPe(folder, "zandor.dll", 33);
  PutPe(folder, "sub/helper.dll", 34);
  ASSERT_GT(folder.size() + std::string("sub/helper.dll").size(), 260u);
  auto r = RunToolLine({"pack", folder, "--version", "9"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadBack(folder, 9).entries.size(), 2u);
  r = RunToolLine({"verify", folder, "--version", "9"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out.find("no version resource"), std::string::npos) << r.out;
}
#endif

#ifndef _WIN32
TEST(ToolPack, ABadSigningKeyIsFoundBeforeAnythingIsWritten) {
  Package p;
  const std::string keys = test::ScratchFolder("keys");
  test::RemoveOnExit cleanupKeys{keys};
  ASSERT_EQ(RunToolLine({"keygen", "--out", keys + "k"}).code, 0);
  auto r = RunToolLine({"pack", p.folder, "--version", "3", "--sign", keys + "k.key.pem"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::uint8_t> manifest = test::ReadFileBytes(p.folder + kManifestFileName);
  const std::vector<std::uint8_t> signature = test::ReadFileBytes(p.folder + "fileinfo.sig");
  ASSERT_FALSE(signature.empty());
  PutPe(p.folder, "zandor.dll", 35);  // a new pack would list other contents
  for (const std::string& key : {keys + "missing.pem", keys + "k.pub.pem"}) {
    r = RunToolLine({"pack", p.folder, "--version", "3", "--sign", key});
    EXPECT_EQ(r.code, 1) << key;
    EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
    EXPECT_EQ(test::ReadFileBytes(p.folder + kManifestFileName), manifest) << key;
    EXPECT_EQ(test::ReadFileBytes(p.folder + "fileinfo.sig"), signature) << key;
  }
}
#endif

// The manifest is written directly and sub\k.dll is never created, so inspect has to work from the
// manifest alone. The entry's values need not agree with each other: size 1000 stands beside the
// MD5 of empty input.
TEST(ToolInspect, PrintsEveryFieldAsTextAndJson) {
  const std::string folder = test::ScratchFolder("tool_inspect");
  test::RemoveOnExit cleanup{folder};
  PackageManifest m;
  m.packageVersion = 42;
  m.label = "a \"b\"\xff";
  m.headerBlock[0] = 0xAB;
  ManifestEntry e;
  e.name = "sub\\k.dll";
  e.size = 1000;
  // The largest 16-bit word; read as a signed value it would print as -1.
  e.version = 65535;
  e.digest = Md5("", 0);
  m.entries = {e};
  ASSERT_TRUE(test::WriteManifest(folder, m));

  auto r = RunToolLine({"inspect", folder + kManifestFileName, "--version", "42"});
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char* line : {"package version: 42\n", "label: \"a \\\"b\\\"\\xff\"\n",
                           "header block: ab000000000000000000000000000000\n", "entries: 1\n",
                           "  1. sub\\k.dll  size 1000  version 65535  md5 d41d8cd98f00b204e9800998ecf8427e\n"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
  r = RunToolLine({"inspect", folder + kManifestFileName, "--version", "42", "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("\"packageVersion\":42,\"label\":\"a \\\"b\\\"\\u00ff\",\"headerBlock\":\"ab00"),
            std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"entries\":[{\"name\":\"sub\\\\k.dll\",\"size\":1000,\"version\":65535,"
                       "\"md5\":\"d41d8cd98f00b204e9800998ecf8427e\"}]}\n"),
            std::string::npos) << r.out;
}

TEST(ToolInspect, SaysAtWhichStepReadingFailed) {
  const std::string folder = test::ScratchFolder("tool_inspect_fail");
  test::RemoveOnExit cleanup{folder};
  const std::string path = folder + kManifestFileName;
  // Two entries where the count says three: the bytes run out in the third entry's name length.
  PackageManifest two;
  two.packageVersion = 9;
  two.entries.resize(2);
  two.entries[0].name = two.entries[1].name = "a.dll";
  std::vector<std::uint8_t> short_count = WriteManifestPayload(two);
  // The count starts after 1 + 4 + 4 + 16 = 25 bytes, which holds only while the label is empty,
  // as it is here. With the 4 bytes of the count that gives the 29 header bytes in the manifest
  // size sum above.
  short_count[1 + 4 + 4 + 16] = 3;

  struct Row {
    int n;
    std::function<void()> setup;
    const char* message;
  };
  // The rows follow the order in which a manifest is read: size, decrypt, parse. 2049 is one byte
  // over the limit, and 20 is within it but not a multiple of 8. Row 4 is written for package 8
  // and opened as 9, so the key is wrong. Rows 5 and 6 are encrypted for 9 and decrypt properly,
  // so that only the parse can fail. Each setup replaces or removes the same file, so nothing is
  // carried over between rows.
  const Row rows[] = {
      {1, [&] { std::filesystem::remove(HostPath(path)); }, "size: the file is missing"},
      {2, [&] { test::WriteFileBytes(path, std::vector<std::uint8_t>(2049)); }, "size: 2049 bytes, more than the 2048"},
      {3, [&] { test::WriteFileBytes(path, std::vector<std::uint8_t>(20)); }, "decrypt: 20 bytes is not a whole number"},
      {4, [&] { test::WriteManifest(folder, [] { PackageManifest m; m.packageVersion = 8; return m; }()); },
       "decrypt: the framing is wrong"},
      {5, [&] { test::WriteManifestBytes(folder, std::vector<std::uint8_t>{0}, 9); },
       "parse: the payload ran out of bytes in the header's package version: buffer is insufficient"},
      {6, [&] { test::WriteManifestBytes(folder, short_count, 9); },
       "parse: the payload ran out of bytes in the name of entry 3, after 2 complete entries: buffer is insufficient"},
  };
  for (const Row& row : rows) {
    row.setup();
    const auto r = RunToolLine({"inspect", path, "--version", "9"});
    EXPECT_EQ(r.code, 1) << row.n;
    EXPECT_EQ(r.out, "") << row.n;
    EXPECT_NE(r.err.find(row.message), std::string::npos) << row.n << ": " << r.err;
  }
}

// One change per row; the line of the failing file names what was found against what was expected.
TEST(ToolVerify, MarksTheFirstFailureWhereTheLibraryStops) {
  struct Row {
    int n;
    std::function<void(const std::string& folder)> change;
    const char* failLine;  // begins the FAIL line; empty for a pass
    const char* result;
  };
  // The checks on a file run in the order presence, version word, size, digest, and the first
  // mismatch is the one reported. Row 4 changes the digest as well but fails on the version word,
  // and row 5 appends a byte and fails on the size, 1025 against 1024. Row 1 changes nothing and
  // shows that the fixture passes by itself.
  const Row rows[] = {
      {1, [](const std::string&) {}, "", "result: passes\n"},
      {2, [](const std::string& f) {
         auto b = test::ReadFileBytes(HostPath(f + "sub\\helper.dll"));
         // Flips one bit in place, so the size and the version word still match and only the
         // digest can tell.
         b[300] ^= 1;
         test::WriteFileBytes(HostPath(f + "sub\\helper.dll"), b);
       }, "FAIL  sub\\helper.dll: present, version 34 as expected, size 1024 as expected, md5 ",
       "result: fails at sub\\helper.dll: digest\n"},
      {3, [](const std::string& f) { std::filesystem::remove(HostPath(f + "sub\\helper.dll")); },
       "FAIL  sub\\helper.dll: missing", "result: fails at sub\\helper.dll: missing, or no version resource\n"},
      {4, [](const std::string& f) { PutPe(f, "sub\\helper.dll", 35); },
       "FAIL  sub\\helper.dll: present, version 35 (expected 34)", "result: fails at sub\\helper.dll: version word\n"},
      {5, [](const std::string& f) {
         auto b = test::ReadFileBytes(HostPath(f + "sub\\helper.dll"));
         b.push_back(0);
         test::WriteFileBytes(HostPath(f + "sub\\helper.dll"), b);
       }, "FAIL  sub\\helper.dll: present, version 34 as expected, size 1025 (expected 1024)",
       "result: fails at sub\\helper.dll: size\n"},
  };
  for (const Row& row : rows) {
    Package p;
    ASSERT_EQ(RunToolLine({"pack", p.folder, "--version", "123"}).code, 0);
    row.change(p.folder);
    const auto r = RunToolLine({"verify", p.folder, "--version", "123"});
    // An empty failLine begins with the terminating zero, so *row.failLine is false exactly for
    // the row that passes.
    EXPECT_EQ(r.code, *row.failLine ? 1 : 0) << row.n;
    EXPECT_NE(r.out.find("2 files listed\n"), std::string::npos) << row.n << r.out;
    if (*row.failLine) {
      EXPECT_NE(r.out.find(std::string("\n") + row.failLine), std::string::npos) << row.n << "\n" << r.out;
      // The library never looks past the first failure.
      EXPECT_NE(r.out.find("\nskip  zandor.dll: present, version 33 as expected"), std::string::npos) << row.n;
    } else {
      EXPECT_NE(r.out.find("\nok    zandor.dll: present, version 33 as expected, size 1024 as expected, md5 as expected\n"),
                std::string::npos) << r.out;
    }
    EXPECT_NE(r.out.find(row.result), std::string::npos) << row.n << "\n" << r.out;
  }
}

// Names the verification refuses are never opened: not a file outside the package, not a device.
TEST(ToolVerify, RefusedNamesAndAMissingKernelExamineNoFile) {
  Package p;
  // A real file beside the package folder, listed below with its true size and digest. If verify
  // followed the name it would find a perfect match, so only the refusal of the name can fail it.
  PutPe(p.folder, "..\\outside.dll", 33);
  // The fixture's cleanup covers its own folder, not this file. Declared after p, this object is
  // destroyed first, while the folder its path leads through still exists.
  test::RemoveOnExit outside{HostPath(p.folder + "..\\outside.dll")};
  const ManifestEntry kernel = test::EntryForFile(p.folder, "zandor.dll");
  ManifestEntry escaping = test::EntryForFile(p.folder, "..\\outside.dll");
  ManifestEntry device = kernel;
  device.name = "AUX";
  // Written without pack, which would refuse both names. The device entry is a copy of the
  // kernel's, so its name is the only thing wrong with it.
  ASSERT_TRUE(test::WriteManifest(p.folder, test::MakeManifest(5, {kernel, escaping, device})));
  auto r = RunToolLine({"verify", p.folder, "--version", "5"});
  EXPECT_EQ(r.code, 1);
  // The kernel is listed first and is intact, yet it is skipped: names are judged before any file
  // is checked. The first refused name gets the FAIL line and the later one is a skip line.
  EXPECT_NE(r.out.find("\nskip  zandor.dll: present"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nFAIL  ..\\outside.dll: name refused\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nskip  AUX: name refused\n"), std::string::npos) << r.out;

  ASSERT_TRUE(test::WriteManifest(p.folder, test::MakeManifest(5, {test::EntryForFile(p.folder, "sub\\helper.dll")})));
  r = RunToolLine({"verify", p.folder, "--version", "5"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("\nskip  sub\\helper.dll: present"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("result: fails: the manifest does not list the kernel zandor.dll\n"), std::string::npos)
      << r.out;
}

TEST(ToolVerify, ManifestFailuresNameTheStep) {
  Package p;
  ASSERT_EQ(RunToolLine({"pack", p.folder, "--version", "123"}).code, 0);
  // The version is part of the key, so asking for 124 fails at decryption, before the package
  // version inside can be compared.
  auto r = RunToolLine({"verify", p.folder, "--version", "124"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("fileinfo.dat: decrypt: the framing is wrong"), std::string::npos) << r.out;

  // Under the right key but naming another package: no file is examined.
  PackageManifest other = ReadBack(p.folder, 123);
  other.packageVersion = 77;
  // The payload names package 77 but is encrypted for 123, so it decrypts and parses, and the
  // failure can only come from comparing the two versions.
  test::WriteManifestBytes(p.folder, WriteManifestPayload(other), 123);
  r = RunToolLine({"verify", p.folder, "--version", "123"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("skip  sub\\helper.dll"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("result: fails: the manifest names package 77\n"), std::string::npos) << r.out;
}

TEST(ToolCommandLine, BadUsageExitsTwoWithAMessageOnStandardError) {
  struct Row {
    int n;
    tool::Args args;
    const char* message;
  };
  // Command lines refused for their form alone. Row 7 shows that -1 after --version is taken as
  // its value and not as an option. Row 8 is 2^32, one more than the largest version. Row 10 has
  // the right length, 32 characters, but ends in two that are not hexadecimal digits.
  const Row rows[] = {
      {1, {}, "Usage: zandorex-tool COMMAND"},
      {2, {"unpack"}, "unknown command 'unpack'"},
      {3, {"pack"}, "needs exactly one package folder"},
      {4, {"pack", "d"}, "--version V is required"},
      {5, {"pack", "d", "--version"}, "--version needs a value"},
      {6, {"pack", "d", "--version", "12a"}, "unsigned decimal"},
      {7, {"pack", "d", "--version", "-1"}, "unsigned decimal"},
      {8, {"pack", "d", "--version", "4294967296"}, "unsigned decimal"},
      {9, {"pack", "d", "--version", "1", "--key", "0011"}, "--key needs 32 hexadecimal digits"},
      {10, {"pack", "d", "--version", "1", "--key", "0011223344556677889900aabbccddzz"}, "32 hexadecimal"},
      {11, {"pack", "d", "--version", "1", "--files"}, "--files needs at least one name"},
      {12, {"pack", "d", "--version", "1", "--version", "2"}, "--version given twice"},
      {13, {"inspect", "f", "--version", "1", "--files", "x"}, "unknown option --files"},
      {14, {"verify", "d", "e", "--version", "1"}, "needs exactly one package folder"},
      {15, {"prune", "--force"}, "unknown option --force"},
      {16, {"explain", "--host"}, "explain"},
  };
  for (const Row& row : rows) {
    const auto r = RunToolLine(row.args);
    EXPECT_EQ(r.code, 2) << row.n;
    EXPECT_EQ(r.out, "") << row.n;
    EXPECT_NE(r.err.find(row.message), std::string::npos) << row.n << ": " << r.err;
  }
  for (const char* command : {"pack", "inspect", "verify", "explain"}) {
    const auto r = RunToolLine({command, "--help"});
    EXPECT_EQ(r.code, 0) << command;
    // rfind with position 0 can match only at the start, so this asks whether the output begins
    // with the usage line of that very command.
    EXPECT_EQ(r.out.rfind(std::string("Usage: zandorex-tool ") + command, 0), 0u) << r.out;
  }
  EXPECT_EQ(RunToolLine({"--help"}).code, 0);
  // Covers the --version=V spelling with the largest 32-bit value, 2^32 - 1. The exit code 0 is
  // that of --help.
  EXPECT_EQ(RunToolLine({"pack", "d", "--version=4294967295", "--help"}).code, 0);
}

#ifndef _WIN32
// A build server's file names are UTF-8; a client finds a package name only as the bytes of its
// own ANSI code page. 中 is 0x92 0x86 in 932, 表 0x95 0x5C, 許 0xB3 0x5C in 950.
TEST(ToolCodePage, LinuxPackWritesNamesInTheClientsCodePageOrRefuses) {
  // The second byte of 表 in code page 932 is 0x5C, the same value as a backslash. Code that
  // searched the converted name byte by byte would see a separator in the middle of the character,
  // which is why the folder carries this name.
  Package p;
  PutPe(p.folder, "中.dll", 34);
  ASSERT_TRUE(test::MakeDirectories(p.folder + "sub表"));
  PutPe(p.folder, "sub表/x.dll", 35);

  // Without --code-page nothing outside ASCII is written, and the refusal names the file.
  auto r = RunToolLine({"pack", p.folder, "--version", "5"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("\"sub\\xe8\\xa1\\xa8/x.dll\": a name outside ASCII; give --code-page N"), std::string::npos) << r.err;
  EXPECT_FALSE(Exists(p.folder + "fileinfo.dat"));

  r = RunToolLine({"pack", p.folder, "--version", "5", "--code-page", "932"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("  sub表\\x.dll  size "), std::string::npos) << r.out;  // shown as the terminal reads it
  std::vector<std::string> names;
  for (const ManifestEntry& e : ReadBack(p.folder, 5).entries) names.push_back(e.name);
  // The order is that of the converted bytes taken as unsigned: the separator 0x5C sorts before
  // 0x95, and 0x92 comes after z, so 中.dll is last. The inspect check below relies on this when it
  // looks for entry 4.
  EXPECT_EQ(names, (std::vector<std::string>{"sub\\helper.dll", "sub\x95\x5C\\x.dll", "zandor.dll", "\x92\x86.dll"}));

  // verify and inspect find and print the names through the same code page, and only through it.
  r = RunToolLine({"verify", p.folder, "--version", "5", "--code-page", "932"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("ok    中.dll: present, version 34 as expected"), std::string::npos) << r.out;
  r = RunToolLine({"verify", p.folder, "--version", "5"});
  EXPECT_EQ(r.code, 1) << r.out;
  // Without the code page, the bytes 0x95 0x5C from the manifest are not turned back into 表, so no
  // file of that name is found, and the unreadable byte is printed as an escape.
  EXPECT_NE(r.out.find("FAIL  \"sub\\x95\\\\x.dll\": missing"), std::string::npos) << r.out;
  r = RunToolLine({"inspect", p.folder + "fileinfo.dat", "--version", "5", "--code-page", "932"});
  EXPECT_NE(r.out.find("  4. 中.dll  size "), std::string::npos) << r.out;

  // 950 has 表 and 許 but no kana: a name it cannot hold is refused as such.
  PutPe(p.folder, "ソ.dll", 36);
  r = RunToolLine({"pack", p.folder, "--version", "5", "--code-page", "950"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("has no form in code page 950"), std::string::npos) << r.err;

  // Names that differ in the second byte of a character are two files, whatever its value.
  r = RunToolLine({"pack", p.folder, "--version", "5", "--code-page", "932", "--files", "zandor.dll", "ア.dll", "ヂ.dll"});
  EXPECT_EQ(r.err.find("listed twice"), std::string::npos) << r.err;
  r = RunToolLine({"pack", p.folder, "--version", "5", "--code-page", "932", "--files", "zandor.dll", "中.dll", "中.DLL"});
  EXPECT_NE(r.err.find("listed twice"), std::string::npos) << r.err;

  // 65001 stands for UTF-8, 437 is a code page outside the accepted set, and x is no number. All
  // three are usage errors with exit code 2, unlike a name the chosen page cannot hold, which
  // gives 1.
  for (const char* bad : {"65001", "437", "x"}) {
    r = RunToolLine({"pack", p.folder, "--version", "5", "--code-page", bad});
    EXPECT_EQ(r.code, 2) << bad;
    EXPECT_NE(r.err.find("--code-page needs 932, 936, 949, 950 or 1250-1258"), std::string::npos) << r.err;
  }
}
#endif

}  // namespace
}  // namespace zx
