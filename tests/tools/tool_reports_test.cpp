// The tool for build servers: --json reports of every command against the one documented schema,
// failures included; install --dry-run; explain on a named store; --version; and the cases where
// the tool used to say the wrong thing (a stale signature, a folder without a manifest, a large file).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "file_facts.h"
#include "json_value.h"
#include "package_builder.h"
#include "package_signature.h"
#include "pe_image.h"
#include "report_text.h"
#include "sha256.h"
#include "tool_run.h"

namespace zx {
namespace {

using test::JsonReader;
using test::JsonValue;
using test::RunToolLine;
using Kind = JsonValue::Kind;

// The members a report of each command has, beyond the opening ones, as the README documents them.
// '?' after a name: not always present. A kind per member; Null also allows a string ("string or null").
struct Member {
  const char* name;
  Kind kind;
  // A missing optional member passes, but when it is present its kind is still checked.
  bool optional = false;
};
const std::map<std::string, std::vector<Member>>& Schema() {
  static const std::map<std::string, std::vector<Member>> schema = {
      {"inspect", {{"file", Kind::String}, {"bytes", Kind::Number}, {"version", Kind::Number},
                   {"packageVersion", Kind::Number}, {"label", Kind::String}, {"headerBlock", Kind::String},
                   {"entries", Kind::Array}, {"signature", Kind::String, true}}},
      {"verify", {{"folder", Kind::String}, {"version", Kind::Number}, {"passed", Kind::Bool}, {"result", Kind::String},
                  {"files", Kind::Array}, {"packageVersion", Kind::Number, true}, {"signature", Kind::String, true},
                  {"publicKey", Kind::String, true}, {"imports", Kind::Array, true}, {"warnings", Kind::Array, true}}},
      {"status", {{"store", Kind::String}, {"storePresent", Kind::Bool}, {"settings", Kind::Object},
                  {"packages", Kind::Array}, {"leftovers", Kind::Array}, {"publicKey", Kind::String, true}}},
      {"explain", {{"store", Kind::Null}, {"installed", Kind::Object}, {"settings", Kind::Object, true},
                   {"verification", Kind::Object, true}, {"row", Kind::String}, {"kernel", Kind::String},
                   {"kernelFile", Kind::Null}, {"update", Kind::String, true}, {"settingsWrite", Kind::Null}}},
      {"install", {{"messages", Kind::Array}}},
      {"remove", {{"messages", Kind::Array}}},
      {"prune", {{"messages", Kind::Array}}},
  };
  return schema;
}
const std::vector<Member> kInspectFailure = {{"file", Kind::String}, {"version", Kind::Number}, {"step", Kind::String}};
const std::vector<Member> kHeader = {{"schema", Kind::Number}, {"command", Kind::String}, {"ok", Kind::Bool},
                                     {"exit", Kind::Number}, {"error", Kind::String, true}};

// The allowance goes one way. settingsWrite is listed as Null, so both null and "strategy=0" fit,
// while a member listed as String may not be null.
bool KindFits(const JsonValue& v, Kind kind) {
  return v.kind == kind || (kind == Kind::Null && v.kind == Kind::String);
}

// Parses one report and checks it against the schema: the opening members, "error" exactly when
// the command failed, and the command's own members unless it stopped at its command line.
void CheckReport(const test::ToolResult& r, const std::string& command, JsonValue& report) {
  // Any failure below prints the whole report along with it.
  SCOPED_TRACE(r.out);
  // Fatal assertions need a function returning void, which is why the parsed report goes back to
  // the test through a parameter.
  ASSERT_TRUE(JsonReader(r.out).ReadDocument(report)) << "not one JSON document";
  ASSERT_EQ(report.kind, Kind::Object);
  std::vector<Member> expected = kHeader;
  // A command line that was refused never reached the command's work, so its own members cannot be
  // demanded.
  const bool full = r.code != tool::kExitUsage;
  if (full) {
    const auto& own = command == "inspect" && r.code != 0 ? kInspectFailure : Schema().at(command);
    expected.insert(expected.end(), own.begin(), own.end());
  } else if (Schema().at(command).front().name == std::string("messages")) {
    // The commands whose list starts with messages (install, remove, prune) keep that array even
    // on a usage error. The others then report the opening members alone, as verify does when it
    // is given no folder.
    expected.push_back({"messages", Kind::Array});
  }
  // Gathers each name allowed in this report, optional or not, so the loop over the report's own
  // members can catch extras. The two loops together make the schema exact in both directions.
  std::set<std::string> known;
  for (const Member& m : expected) {
    known.insert(m.name);
    const JsonValue* v = report.find(m.name);
    if (v == nullptr) {
      EXPECT_TRUE(m.optional) << "missing member " << m.name;
      continue;
    }
    EXPECT_TRUE(KindFits(*v, m.kind)) << "member " << m.name << " of the wrong kind";
  }
  for (const auto& [name, value] : report.members) EXPECT_EQ(known.count(name), 1u) << "undocumented member " << name;
  // Ends the check here rather than dereferencing a null pointer on the next line.
  ASSERT_NE(report.find("schema"), nullptr);
  EXPECT_EQ(report.find("schema")->number, 1);
  EXPECT_EQ(report.find("command")->text, command);
  EXPECT_EQ(report.find("exit")->number, r.code);
  EXPECT_EQ(report.find("ok")->boolean, r.code == 0);
  // The schema can only call error optional; this ties its presence to a nonzero exit code.
  EXPECT_EQ(report.find("error") != nullptr, r.code != 0);
}

// A package folder made by pack (kernel word 40) and a store folder beside it.
struct Workspace {
  // The members below are built from root in declaration order, so root has to stay first.
  std::string root = test::ScratchFolder("reports");
  test::RemoveOnExit cleanup{root};
  std::string pkg = root + "pkg" + test::kSeparator;
  // Only the path is made here. Tests rely on the store being absent until an install or a write
  // creates it.
  std::string store = root + "store" + test::kSeparator;
  // Uses EXPECT because the fatal ASSERT macros cannot be used in a constructor.
  Workspace() {
    // The third number of the image's version is the version word: 40 for this kernel, 34 for the
    // helper.
    EXPECT_TRUE(test::WriteFileBytes(HostPath(pkg + "zandor.dll"), test::MakePeImage({1, 2, 40, 0}).bytes));
    EXPECT_TRUE(test::WriteFileBytes(HostPath(pkg + "sub/helper.dll"), test::MakePeImage({1, 2, 34, 1}).bytes));
    // Runs after both files are written, so that the manifest covers them. Commands that read this
    // package must pass the same version, 123, or the manifest does not decrypt.
    EXPECT_EQ(RunToolLine({"pack", pkg, "--version", "123"}).code, 0);
  }
};

// Every file below folder with its bytes, and every folder: the store "byte for byte".
std::map<std::string, std::vector<std::uint8_t>> Snapshot(const std::string& folder) {
  // An absent folder yields an empty map, and an existing empty one yields a single "." entry, so
  // creating the store counts as a change.
  std::map<std::string, std::vector<std::uint8_t>> files;
  std::error_code ec;
  if (!std::filesystem::exists(HostPath(folder), ec)) return files;
  files["."] = {};
  for (const auto& e : std::filesystem::recursive_directory_iterator(HostPath(folder), ec)) {
    const std::string name = e.path().lexically_relative(HostPath(folder)).generic_string();
    // A folder is stored as the single byte '/', which tells it from an empty file of the same
    // name.
    files[name] = e.is_directory() ? std::vector<std::uint8_t>{'/'} : test::ReadFileBytes(e.path().string());
  }
  return files;
}

TEST(ToolReports, EveryReportFollowsTheSchemaFailuresIncluded) {
  Workspace w;
  const std::string damaged = w.root + "damaged" + test::kSeparator;
  // Folder names without their separator, which std::filesystem takes for a file name on Windows.
  std::filesystem::copy(HostPath(w.pkg.substr(0, w.pkg.size() - 1)), HostPath(damaged.substr(0, damaged.size() - 1)),
                        std::filesystem::copy_options::recursive);
  std::vector<std::uint8_t> kernel = test::ReadFileBytes(HostPath(damaged + "zandor.dll"));
  kernel.back() ^= 1;
  ASSERT_TRUE(test::WriteFileBytes(HostPath(damaged + "zandor.dll"), kernel));

  struct Row {
    int n;
    tool::Args args;
    int code;
  } rows[] = {
      {1, {"inspect", w.pkg + "fileinfo.dat", "--version", "123", "--json"}, 0},
      {2, {"inspect", w.pkg + "missing.dat", "--version", "123", "--json"}, 1},
      {3, {"inspect", w.pkg + "fileinfo.dat", "--json"}, 2},
      {4, {"verify", w.pkg, "--version", "123", "--json"}, 0},
      {5, {"verify", damaged, "--version", "123", "--json"}, 1},
      {6, {"verify", w.pkg, "--version", "124", "--json"}, 1},  // the manifest does not decrypt
      {7, {"verify", "--json"}, 2},
      {8, {"status", "--store", w.store, "--json"}, 0},
      {9, {"explain", "--store", w.store, "--origin", "33", "--json"}, 0},
      {10, {"explain", "--store", w.store, "--json"}, 2},
      {11, {"install", w.pkg, "--version", "123", "--origin", "33", "--store", w.store, "--dry-run", "--json"}, 0},
      {12, {"install", w.pkg, "--version", "123", "--origin", "33", "--store", w.store, "--json"}, 0},
      {13, {"install", damaged, "--version", "123", "--origin", "33", "--store", w.store, "--json"}, 1},
      {14, {"install", w.pkg, "--version", "123", "--json"}, 2},
      {15, {"status", "--store", w.store, "--json"}, 0},
      {16, {"explain", "--store", w.store, "--origin", "33", "--json"}, 0},
      {17, {"remove", "123", "--store", w.store, "--json"}, 1},  // configured
      {18, {"prune", "--store", w.store, "--json"}, 0},
      {19, {"remove", "123", "--force", "--store", w.store, "--json"}, 0},
      {20, {"remove", "7", "--store", w.store, "--json"}, 1},
      {21, {"prune", "--store", w.store, "--bogus", "--json"}, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("row " + std::to_string(row.n));
    const test::ToolResult r = RunToolLine(row.args);
    EXPECT_EQ(r.code, row.code) << r.err;
    JsonValue report;
    CheckReport(r, row.args[0], report);
    if (row.code == tool::kExitUsage) {
      EXPECT_NE(r.err, "") << "usage errors are told on standard error too";
    }
    if (row.code == tool::kExitFailed) {
      // The text messages still go to standard error: the report's error among them.
      ASSERT_NE(report.find("error"), nullptr);
      EXPECT_NE(r.err.find(report.find("error")->text), std::string::npos) << r.err;
    }
    if (row.n == 1) {
      ASSERT_EQ(report.find("entries")->items.size(), 2u);
      EXPECT_EQ(report.find("entries")->items[1].find("name")->text, "zandor.dll");
    }
    if (row.n == 2) {
      EXPECT_EQ(report.find("step")->text, "size");
    }
    if (row.n == 5) {
      const JsonValue& files = *report.find("files");
      ASSERT_EQ(files.items.size(), 2u);
      EXPECT_EQ(files.items[1].find("mark")->text, "FAIL");
      EXPECT_EQ(report.find("result")->text, "fails at zandor.dll: digest");
    }
    if (row.n == 9) {
      EXPECT_EQ(report.find("row")->text, "version-mismatch");
      EXPECT_EQ(report.find("settingsWrite")->text, "strategy=0");
    }
    if (row.n == 15) {
      ASSERT_EQ(report.find("packages")->items.size(), 1u);
      EXPECT_TRUE(report.find("packages")->items[0].find("configured")->boolean);
      EXPECT_EQ(report.find("settings")->find("origin_version")->number, 33);
    }
    if (row.n == 16) {
      EXPECT_EQ(report.find("row")->text, "updated");
      EXPECT_EQ(report.find("kernel")->text, "updated");
      EXPECT_EQ(report.find("kernelFile")->text, w.store + "123" + test::kSeparator + "zandor.dll");
      EXPECT_EQ(report.find("settingsWrite")->kind, Kind::Null);
    }
    if (row.n == 17) {
      EXPECT_NE(report.find("error")->text.find("is the version kernel.ini names"), std::string::npos);
    }
  }
}

TEST(ToolInstall, DryRunSaysWhatWouldHappenAndChangesNothing) {
  Workspace w;
  // Index 3 holds the version; the replace cases below copy this list and overwrite that element.
  const tool::Args dry = {"install", w.pkg, "--version", "123", "--origin", "33", "--store", w.store, "--dry-run"};
  // An absent store stays absent.
  auto r = RunToolLine(dry);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(std::filesystem::exists(HostPath(w.store)));
  // The expected text holds both the old settings, all zero for an absent store, and the full file
  // that would be written.
  EXPECT_NE(r.out.find("would place: " + w.pkg + " as package 123 in " + w.store + "123"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("would write: " + w.store + "kernel.ini (now strategy=0 version=0 flag=0 origin_version=0):\n"
                       "  [kernel]\n  strategy=1\n  version=123\n  flag=0\n  origin_version=33\n"),
            std::string::npos) << r.out;

  // A store with settings of its own, the package installed, and another package to replace.
  ASSERT_TRUE(test::WriteFileBytes(HostPath(w.store + "kernel.ini"), std::string_view("[user]\r\nkeep=me\r\n")));
  ASSERT_EQ(RunToolLine({"install", w.pkg, "--version", "123", "--origin", "33", "--store", w.store}).code, 0);
  // Packing again rewrites the manifest for another version, so one folder can serve as both
  // packages. After the next install the store holds 123 and 7, with 7 configured.
  EXPECT_EQ(RunToolLine({"pack", w.pkg, "--version", "7"}).code, 0);
  ASSERT_EQ(RunToolLine({"install", w.pkg, "--version", "7", "--origin", "33", "--store", w.store}).code, 0);
  // Back to 123 with unchanged files, so the rehearsal finds the installed package identical and
  // keeps it.
  EXPECT_EQ(RunToolLine({"pack", w.pkg, "--version", "123"}).code, 0);
  const auto before = Snapshot(w.store);
  r = RunToolLine(dry);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("would keep: package 123 is already installed in "), std::string::npos) << r.out;
  // The foreign section survives ahead of the new [kernel] one, and the version would move from 7
  // to 123.
  EXPECT_NE(r.out.find("  [user]\n  keep=me\n  [kernel]\n  strategy=1\n  version=123\n"), std::string::npos) << r.out;
  EXPECT_EQ(Snapshot(w.store), before);

  // Other contents for 7, which is configured: refused as the install itself would be.
  std::vector<std::uint8_t> kernel = test::ReadFileBytes(HostPath(w.pkg + "zandor.dll"));
  kernel.back() ^= 1;
  ASSERT_TRUE(test::WriteFileBytes(HostPath(w.pkg + "zandor.dll"), kernel));
  // Repacked after the change, so the package itself is valid and the refusal can only come from 7
  // being the configured version.
  EXPECT_EQ(RunToolLine({"pack", w.pkg, "--version", "7"}).code, 0);
  tool::Args replace = dry;
  replace[3] = "7";
  replace.push_back("--replace");
  r = RunToolLine(replace);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("is the version kernel.ini names"), std::string::npos) << r.err;
  EXPECT_EQ(Snapshot(w.store), before);
  // 123, not configured now, would be replaced by other contents.
  replace[3] = "123";
  // The manifest must match the requested version again. The store has not changed since the
  // snapshot was taken, so before still serves for the last comparison.
  EXPECT_EQ(RunToolLine({"pack", w.pkg, "--version", "123"}).code, 0);
  r = RunToolLine(replace);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("would replace: " + w.store + "123"), std::string::npos) << r.out;
  EXPECT_EQ(Snapshot(w.store), before);
}

// One installed package stays in place while each row writes its own kernel.ini. The settings and
// the origin alone then decide the row: version 124, for instance, fails verification because no
// such package is installed.
TEST(ToolExplain, NamesTheRowTheKernelAndTheWriteForANamedStore) {
  Workspace w;
  ASSERT_EQ(RunToolLine({"install", w.pkg, "--version", "123", "--origin", "33", "--store", w.store}).code, 0);
  const std::string settings = w.store + "kernel.ini";
  struct Row {
    const char* ini;
    const char* origin;
    const char* row;
    bool updated;
    // Separate from updated: strategy-off and flag-other use the installed kernel yet leave
    // kernel.ini alone.
    bool writes;
  } rows[] = {
      {"strategy=1\nversion=123\nflag=0\norigin_version=33\n", "33", "updated", true, false},
      {"strategy=1\nversion=123\nflag=0\norigin_version=33\n", "34", "version-mismatch", false, true},
      {"strategy=1\nversion=123\nflag=1\norigin_version=33\n", "33", "rejected", false, true},
      {"strategy=1\nversion=124\nflag=0\norigin_version=33\n", "33", "verification-failed", false, true},
      {"strategy=0\nversion=123\nflag=0\norigin_version=33\n", "33", "strategy-off", false, false},
      {"strategy=1\nversion=123\nflag=2\norigin_version=33\n", "33", "flag-other", false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.row);
    // Replaces the whole file, so no setting of an earlier row carries over.
    ASSERT_TRUE(test::WriteFileBytes(HostPath(settings), "[kernel]\n" + std::string(row.ini)));
    const auto before = Snapshot(w.store);
    const test::ToolResult r = RunToolLine({"explain", "--store", w.store, "--origin", row.origin});
    ASSERT_EQ(r.code, 0) << r.err;
    // The line break before and the " (" after pin the complete row name, so a longer name with
    // the same beginning would not match.
    EXPECT_NE(r.out.find(std::string("\nrow: ") + row.row + " ("), std::string::npos) << r.out;
    // With only --origin given, the tool knows the installed kernel's version word but not its
    // path, so it can only describe that file in words.
    const std::string kernel = row.updated ? w.store + "123" + test::kSeparator + "zandor.dll" : "the installed kernel";
    EXPECT_NE(r.out.find("\nkernel file: " + kernel + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(row.writes ? "\nkernel.ini write: strategy=0 in " : "\nkernel.ini write: none\n"),
              std::string::npos) << r.out;
    EXPECT_EQ(Snapshot(w.store), before);
  }
  // --host: the version word of the zandor.dll beside it, as the library reads its installed kernel.
  const std::string host = w.root + "host" + test::kSeparator;
  ASSERT_TRUE(test::WriteFileBytes(HostPath(host + "zandor.dll"), test::MakePeImage({1, 2, 34, 7}).bytes));
  // The settings of the last table row are still in place: strategy=1, flag=2, origin_version=33.
  // The host's word is 34, so the answer is version-mismatch and not flag-other, which shows that
  // the origin is compared before the flag. player.exe itself is never created here; the folder is
  // what matters.
  const test::ToolResult r = RunToolLine({"explain", "--store", w.store, "--host", host + "player.exe"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("\ninstalled kernel: " + host + "zandor.dll: file version 1.2.34.7, version word 34\n"),
            std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nrow: version-mismatch ("), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nkernel file: " + host + "zandor.dll\n"), std::string::npos) << r.out;
}

TEST(ToolPack, WithoutSignRemovesTheStaleSignatureAndSaysSo) {
  Workspace w;
  // The right length but arbitrary content: pack is expected to remove the file without it being a
  // real signature.
  ASSERT_TRUE(test::WriteFileBytes(HostPath(w.pkg + kSignatureFileName), std::vector<std::uint8_t>(kSignatureBytes, 7)));
  const test::ToolResult r = RunToolLine({"pack", w.pkg, "--version", "123"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("removed " + w.pkg + "fileinfo.sig: it signed the old manifest"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(HostPath(w.pkg + kSignatureFileName)));
  // Nothing to remove: nothing said.
  EXPECT_EQ(RunToolLine({"pack", w.pkg, "--version", "123"}).out.find("removed"), std::string::npos);
}

TEST(ToolVersion, NamesTheBuildTheCommitAndTheKeyFingerprints) {
  // Known SHA-256 digests: empty, "abc", and a message that needs a second padding block.
  const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  // The hash is checked against known digests first, because the fingerprint expected further down
  // is computed with the same function.
  EXPECT_EQ(tool::Hex(tool::Sha256({})), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // The length 3 leaves out the literal's terminating zero.
  EXPECT_EQ(tool::Hex(tool::Sha256(std::span(reinterpret_cast<const std::uint8_t*>("abc"), 3))),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The message is 56 bytes. With the one padding byte and the 8-byte length it comes to 65, one
  // more than a 64-byte block holds.
  EXPECT_EQ(tool::Hex(tool::Sha256(std::span(reinterpret_cast<const std::uint8_t*>(two.data()), two.size()))),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  const test::ToolResult r = RunToolLine({"--version"});
  ASSERT_EQ(r.code, 0);
  // rfind from position 0 can only match at the start, so this tests the prefix.
  EXPECT_EQ(r.out.rfind("zandorex-tool 1.", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\ncommit: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nmanifest key: sha256 " + tool::Hex(tool::Sha256(kBuildManifestKey)) + "\n"),
            std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\npackage signing key: "), std::string::npos) << r.out;
}

#ifndef _WIN32
TEST(ToolFiles, AVersionResourceIsReadInAFileOfAnySizeAManifestMayList) {
  // 300 MiB, sparse: the image's headers and resources at the start, zeros after them.
  const std::string folder = test::ScratchFolder("large_pe");
  test::RemoveOnExit cleanup{folder};
  const std::string path = folder + "zandor.dll";
  ASSERT_TRUE(test::WriteFileBytes(path, test::MakePeImage({1, 2, 33, 4}).bytes));
  // 300 shifted left by 20 is 314,572,800 bytes. Growing the file only appends zeros, so the
  // offsets inside the image stay valid.
  std::filesystem::resize_file(path, std::uintmax_t{300} << 20);
  FileVersion v;
  ASSERT_TRUE(ReadFileVersion(path, v));
  // Build and revision are the third and fourth numbers of the version.
  EXPECT_EQ(v.build, 33);
  EXPECT_EQ(v.revision, 4);
  // Without a version resource it is still said so.
  ASSERT_TRUE(test::WriteFileBytes(path, test::MakePeImage({1, 2, 33, 4}, false, false).bytes));
  // The rewrite put a small image back, so the file is grown again to test the refusal at the same
  // size.
  std::filesystem::resize_file(path, std::uintmax_t{300} << 20);
  EXPECT_FALSE(ReadFileVersion(path, v));
}

TEST(ToolSigning, KeygenMakesTheKeysFolderAndSignNamesAMissingManifest) {
  const std::string folder = test::ScratchFolder("keys");
  test::RemoveOnExit cleanup{folder};
  // The --out value is a path prefix: release becomes release.key.pem, and the two missing folder
  // levels are created on the way.
  test::ToolResult r = RunToolLine({"keygen", "--out", folder + "new/deeper/release"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(folder + "new/deeper/release.key.pem"));
  // The mask drops the set-id and sticky bits. What remains must be owner access alone, since the
  // folder holds a private key.
  EXPECT_EQ(std::filesystem::status(folder + "new/deeper").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  const std::string empty = folder + "empty/";
  std::filesystem::create_directories(empty);
  // Signs with the key just made, so the missing manifest is the one obstacle. The message repeats
  // the version given, 5, in the pack command it suggests.
  r = RunToolLine({"sign", empty, "--version", "5", "--key", folder + "new/deeper/release.key.pem"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find(empty + "fileinfo.dat is missing: pack the folder first (pack DIR --version 5); nothing signed"),
            std::string::npos) << r.err;
}
#endif

}  // namespace
}  // namespace zx
