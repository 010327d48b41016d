// install, remove, prune and status on a store folder named with --store, as a build server lays
// out a store; and the settings-file rewrite and store names they rest on.
#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <thread>

#include "file_facts.h"
#include "kernel_settings_text.h"
#include "package_builder.h"
#include "package_verification.h"
#include "pe_image.h"
#include "selection_policy.h"
#include "store_files.h"
#include "store_fixtures.h"
#include "store_names.h"
#include "tool_run.h"

namespace zx {
namespace {

using test::RunToolLine;
using test::Source;
using test::Store;
using test::Text;
using tool::SettingValue;

constexpr SettingValue kInstall123[] = {{"strategy", 1}, {"version", 123}, {"flag", 0}, {"origin_version", 33}};

TEST(KernelSettingsText, SetsTheFourKeysAndKeepsEverythingElseInOrder) {
  struct Row {
    int n;
    const char* before;
    const char* after;
  } rows[] = {
      {1, "", "[kernel]\r\nstrategy=1\r\nversion=123\r\nflag=0\r\norigin_version=33\r\n"},
      // Other sections around it, a comment, an unknown key, the keys in another case and with
      // blanks, a later duplicate; the file's LF endings are kept.
      {2,
       "; top\n[a]\nx=1\n[ Kernel ]\n; why\n Strategy = 0\nextra=e=2\nVERSION=7\nstrategy=9\n\n[b]\ny=2\n",
       "; top\n[a]\nx=1\n[kernel]\n; why\nstrategy=1\nextra=e=2\nversion=123\nflag=0\norigin_version=33\n\n[b]\ny=2\n"},
      // No [kernel]: appended; a last line without an ending gets one.
      {3, "[a]\r\nx=1", "[a]\r\nx=1\r\n[kernel]\r\nstrategy=1\r\nversion=123\r\nflag=0\r\norigin_version=33\r\n"},
      // Only the first [kernel] is the one the profile functions read; the second stays as it was.
      {4, "[kernel]\nflag=1\n[kernel]\nflag=2\n",
       "[kernel]\nflag=0\nstrategy=1\nversion=123\norigin_version=33\n[kernel]\nflag=2\n"},
      // A lone CR ends a line as the profile functions take it; such a file is written with CR LF.
      {5, "[other]\rkeep=1\r[kernel]\rstrategy=0\rversion=3\r",
       "[other]\r\nkeep=1\r\n[kernel]\r\nstrategy=1\r\nversion=123\r\nflag=0\r\norigin_version=33\r\n"},
      // A UTF-8 mark is no part of the first section's name, and stays.
      {6, "\xEF\xBB\xBF[kernel]\r\nstrategy=0\r\n",
       "\xEF\xBB\xBF[kernel]\r\nstrategy=1\r\nversion=123\r\nflag=0\r\norigin_version=33\r\n"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(tool::WithKernelValues(row.before, kInstall123), row.after) << row.n;
  }
  // One key alone, as remove --force writes it: the others stay.
  const SettingValue off[] = {{"strategy", 0}};
  EXPECT_EQ(tool::WithKernelValues("[kernel]\r\nstrategy=1\r\nversion=5\r\n", off), "[kernel]\r\nstrategy=0\r\nversion=5\r\n");
}

TEST(KernelSettingsText, ReadsAsTheLibraryReadsWhatTheProfileFunctionsDeliver) {
  KernelSettings s;
  tool::LoadSettingsText(
      "[kern]\nelstrategy=5\n[ kernel ]\n; version=9\n version = 8 \nstrategy=1\n[KERNEL]\nflag=3\n[kernel]\nflag=4\n", s);
  const SelectionSettings read = ReadSelectionSettings(s);
  EXPECT_EQ(read.strategy, 5);  // kern + elstrategy came first under the same map key
  EXPECT_EQ(read.version, 8);
  EXPECT_EQ(read.flag, 0);  // a repeated section is read from its first occurrence

  for (const char* text : {"\xEF\xBB\xBF[kernel]\nversion=4\n", "[a]\rx=1\r\n[kernel]\rversion=4\n"}) {
    KernelSettings t;
    tool::LoadSettingsText(text, t);
    EXPECT_EQ(ReadSelectionSettings(t).version, 4) << text;
  }
  // What the reader cannot take as the profile functions do is named, so that it is never rewritten.
  EXPECT_EQ(tool::UnmirroredSettingsText("[kernel]\r\nstrategy=1\r\n"), "");
  EXPECT_EQ(tool::UnmirroredSettingsText("\xFF\xFE[\0k\0"), "it is UTF-16 text");
  EXPECT_EQ(tool::UnmirroredSettingsText(std::string_view("[kernel]\0x", 10)), "it holds NUL bytes");
}

TEST(StoreNames, NamesRoundTripAndEveryEntryIsClassified) {
  using tool::StoreEntryKind;
  EXPECT_EQ(tool::IncomingFolderName(123, "1a-2b-0"), ".incoming-123-1a-2b-0");
  EXPECT_EQ(tool::OldFolderName(4294967295u, "f"), ".old-4294967295-f");
  EXPECT_EQ(tool::FormatUniqueToken(0x1f4, 0xabc, 2), "1f4-abc-2");
  EXPECT_NE(tool::FormatUniqueToken(1, 2, 3), tool::FormatUniqueToken(1, 2, 4));
  struct Row {
    const char* name;
    StoreEntryKind kind;
    std::uint32_t version;
  } rows[] = {
      {"123", StoreEntryKind::Package, 123},
      {"0", StoreEntryKind::Package, 0},
      {"4294967295", StoreEntryKind::Package, 4294967295u},
      {"0123", StoreEntryKind::Other, 0},
      {"4294967296", StoreEntryKind::Other, 0},
      {"12a", StoreEntryKind::Other, 0},
      {".incoming-123-x", StoreEntryKind::Leftover, 0},
      {".old-7-y", StoreEntryKind::Leftover, 0},
      {".incoming-kernel.ini-z", StoreEntryKind::Leftover, 0},
      {"Kernel.INI", StoreEntryKind::Settings, 0},
      {".lock", StoreEntryKind::Lock, 0},
      {"kernel.ini.lock", StoreEntryKind::Lock, 0},
      {"notes.txt", StoreEntryKind::Other, 0},
  };
  for (const Row& row : rows) {
    const tool::StoreEntryClass c = tool::ClassifyStoreEntry(row.name);
    EXPECT_EQ(c.kind, row.kind) << row.name;
    if (row.kind == StoreEntryKind::Package) {
      EXPECT_EQ(c.version, row.version) << row.name;
    }
  }
}

// The entries of folder, kernel.ini's lock file aside: a Windows command that writes kernel.ini
// makes it, and it stays (ToolStore.RemovePruneAndStatusKeepTheConfiguredPackage).
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(HostPath(folder), ec)) {
    if (e.path().filename() != tool::kSettingsLockFileName) names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ToolInstall, CopiesVerifiesRenamesAndSetsKernelIni) {
  Source source(123, 40);
  Store store;
  ASSERT_TRUE(test::WriteFileBytes(HostPath(store.folder + "kernel.ini"), std::string_view("[user]\r\nkeep=me\r\n")));

  auto r = store.run({"install", source.folder, "--version", "123", "--origin", "33"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("installed package 123 in "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("kernel.ini: strategy=1 version=123 flag=0 origin_version=33\n"), std::string::npos) << r.out;
  EXPECT_EQ(Entries(store.folder), (std::vector<std::string>{"123", "kernel.ini"}));
  EXPECT_EQ(Entries(store.package(123)), (std::vector<std::string>{"fileinfo.dat", "sub", "zandor.dll"}));
  EXPECT_TRUE(VerifyPackageFolder(store.package(123), 123, false, kBuildManifestKey).passed());
  EXPECT_EQ(Text(store.folder + "kernel.ini"),
            "[user]\r\nkeep=me\r\n[kernel]\r\nstrategy=1\r\nversion=123\r\nflag=0\r\norigin_version=33\r\n");

  // The same package again: kept as it is, the settings written anew.
  r = store.run({"install", source.folder, "--version", "123", "--origin", "34"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("package 123 is already installed in "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("origin_version=34\n"), std::string::npos) << r.out;
  EXPECT_EQ(Entries(store.folder), (std::vector<std::string>{"123", "kernel.ini"}));

  // Other contents under the same version: refused without --replace, replaced with it.
  Source other(123, 41);
  r = store.run({"install", other.folder, "--version", "123", "--origin", "33"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("holds another package; nothing changed (--replace replaces it)"), std::string::npos) << r.err;
  EXPECT_EQ(test::EntryForFile(store.package(123), "zandor.dll").version, 40u);
  EXPECT_EQ(Entries(store.folder), (std::vector<std::string>{"123", "kernel.ini"}));

  // Not while it is the configured version: moving it aside would leave starting hosts without it.
  const std::string settings = Text(store.folder + "kernel.ini");
  r = store.run({"install", other.folder, "--version", "123", "--origin", "33", "--replace"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("package 123 is the version kernel.ini names (strategy=1 version=123 flag=0 origin_version=34)"),
            std::string::npos) << r.err;
  EXPECT_NE(r.err.find("under a new version number, or remove 123 --force first; nothing changed"), std::string::npos)
      << r.err;
  EXPECT_EQ(test::EntryForFile(store.package(123), "zandor.dll").version, 40u);
  EXPECT_EQ(Entries(store.folder), (std::vector<std::string>{"123", "kernel.ini"}));
  EXPECT_EQ(Text(store.folder + "kernel.ini"), settings);

  // Once another version is configured it is replaced, and then configured again.
  Source next(124, 42);
  ASSERT_EQ(store.run({"install", next.folder, "--version", "124", "--origin", "33"}).code, 0);
  r = store.run({"install", other.folder, "--version", "123", "--origin", "33", "--replace"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("replaced package 123 in "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("kernel.ini: strategy=1 version=123 "), std::string::npos) << r.out;
  EXPECT_EQ(test::EntryForFile(store.package(123), "zandor.dll").version, 41u);
  EXPECT_EQ(Entries(store.folder), (std::vector<std::string>{"123", "124", "kernel.ini"}));
}

TEST(ToolInstall, RefusesWhatWouldNotWorkAndLeavesTheStoreAsItWas) {
  Source source(123, 40);
  Store store;
  // A damaged source: refused with the verification's report, nothing copied.
  test::WriteFileBytes(HostPath(source.folder + "sub/helper.dll"), test::MakePeImage({1, 2, 35, 1}).bytes);
  auto r = store.run({"install", source.folder, "--version", "123", "--origin", "33"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("is not a valid package of version 123: fails at sub\\helper.dll: version word; nothing installed"),
            std::string::npos) << r.err;
  EXPECT_EQ(Entries(store.folder), std::vector<std::string>{});

  // A settings file that cannot take the new values: refused before anything is placed, kernel.ini
  // exactly as it was.
  Source good(124, 40);
  struct Row {
    std::string settings;
    const char* message;
  } rows[] = {
      {"[kern]\nelstrategy=0\n[kernel]\nstrategy=0\n", "strategy reads back as 0, not 1 (another line shadows it)"},
      {std::string("\xFF\xFE[\0k\0", 6), "it is UTF-16 text"},
  };
  for (const Row& row : rows) {
    ASSERT_TRUE(test::WriteFileBytes(HostPath(store.folder + "kernel.ini"), row.settings));
    r = store.run({"install", good.folder, "--version", "124", "--origin", "33"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("; nothing installed"), std::string::npos) << r.err;
    EXPECT_EQ(Text(store.folder + "kernel.ini"), row.settings);
    EXPECT_EQ(Entries(store.folder), (std::vector<std::string>{"kernel.ini"}));
  }

  // A manifest that lists a file twice verifies, but could never be copied: refused as it is read.
  Source twice(125, 40);
  PackageManifest m = test::MakeManifest(125, {test::EntryForFile(twice.folder, "zandor.dll"),
                                         test::EntryForFile(twice.folder, "zandor.dll")});
  ASSERT_TRUE(test::WriteManifest(twice.folder, m));
  ASSERT_TRUE(test::WriteFileBytes(HostPath(store.folder + "kernel.ini"), std::string_view("")));
  r = store.run({"install", twice.folder, "--version", "125", "--origin", "33"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("zandor.dll is listed twice"), std::string::npos) << r.err;
  EXPECT_EQ(Entries(store.folder), (std::vector<std::string>{"kernel.ini"}));
}

TEST(ToolInstall, AVersionAboveTheSignedRangeIsShownAsTheLibraryUsesIt) {
  Source source(3000000000u, 40);
  Store store;
  const auto r = store.run({"install", source.folder, "--version", "3000000000", "--origin", "33"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("kernel.ini: strategy=1 version=3000000000 flag=0"), std::string::npos) << r.out;
  const auto status = store.run({"status"});
  EXPECT_NE(status.out.find("version=3000000000 "), std::string::npos) << status.out;
  EXPECT_NE(status.out.find("package 3000000000 (configured): passes"), std::string::npos) << status.out;
}

// A kernel.ini that is there but cannot be read may name any package: no command acts as though
// nothing were configured.
TEST(ToolStore, AKernelIniThatCannotBeReadStopsEveryCommandThatWouldChangeTheStore) {
  Source v1(1, 40), v2(2, 41);
  Store store;
  ASSERT_EQ(store.run({"install", v1.folder, "--version", "1", "--origin", "33"}).code, 0);
  ASSERT_EQ(store.run({"install", v2.folder, "--version", "2", "--origin", "33"}).code, 0);
  std::filesystem::remove(HostPath(store.folder + "kernel.ini"));
  ASSERT_TRUE(test::MakeDirectories(HostPath(store.folder + "kernel.ini")));
  Source v3(3, 42);
  const struct {
    tool::Args args;
    const char* message;
  } rows[] = {
      {{"prune"}, "nothing removed"},
      {{"remove", "2"}, "nothing removed"},
      {{"install", v3.folder, "--version", "3", "--origin", "33"}, "nothing installed"},
      {{"status"}, ""},
  };
  for (const auto& row : rows) {
    const auto r = store.run(row.args);
    EXPECT_EQ(r.code, 1) << row.args[0];
    EXPECT_NE(r.err.find("cannot read kernel.ini (" + store.folder + "kernel.ini: it is a folder)"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
  }
  EXPECT_EQ(Entries(store.folder), (std::vector<std::string>{"1", "2", "kernel.ini"}));
  EXPECT_NE(store.run({"status"}).out.find("kernel.ini (cannot be read)\npackage 1: passes\npackage 2: passes\n"),
            std::string::npos);
}

TEST(ToolStore, AStoreThatIsAFileIsRefused) {
  const std::string folder = test::ScratchFolder("file");
  test::RemoveOnExit cleanup{folder};
  const std::string file = folder + "store";
  ASSERT_TRUE(test::WriteFileBytes(HostPath(file), std::string_view("not a store")));
  Source source(1, 40);
  for (const tool::Args& args : {tool::Args{"status"}, tool::Args{"prune"}, tool::Args{"remove", "1"},
                                 tool::Args{"install", source.folder, "--version", "1", "--origin", "33"}}) {
    tool::Args line = args;
    line.insert(line.end(), {"--store", file});
    const auto r = RunToolLine(line);
    EXPECT_EQ(r.code, 1) << args[0];
    EXPECT_NE(r.err.find(file + test::kSeparator + " is not a folder"), std::string::npos) << r.err;
  }
  EXPECT_EQ(Text(file), "not a store");
}

#ifndef _WIN32
TEST(ToolStore, TheRewrittenKernelIniKeepsItsPermissions) {
  Source source(1, 40);
  Store store;
  const std::string path = HostPath(store.folder + "kernel.ini");
  ASSERT_TRUE(test::WriteFileBytes(path, std::string_view("[user]\nx=1\n")));
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  ASSERT_EQ(store.run({"install", source.folder, "--version", "1", "--origin", "33"}).code, 0);
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}
#endif

// A link in the store, to a folder outside it, made from Linux as a disk image or a user can make
// one: remove and prune delete the link, or leave it and say so, and never touch what it leads to.
TEST(ToolStore, LinksInTheStoreAreDeletedThemselvesNeverFollowed) {
#ifdef _WIN32
  // Laid out by the test's fixture from Linux: Wine gives Windows programs no way to make one.
  std::string root = std::string("Z:") + ZX_LINKED_STORE_DIR + "/";
  std::replace(root.begin(), root.end(), '/', '\\');
#else
  const std::string root = test::ScratchFolder("linked");
  test::RemoveOnExit cleanup{root};
  ASSERT_TRUE(test::WriteFileBytes(root + "victim/sub/keep.txt", std::string_view("outside the store")));
  ASSERT_TRUE(test::MakeDirectories(root + "store"));
  std::filesystem::create_directory_symlink(root + "victim", root + "store/.old-5-x");
  std::filesystem::create_directory_symlink(root + "victim", root + "store/7");
#endif
  const std::string store = root + "store" + test::kSeparator;
  auto r = RunToolLine({"remove", "7", "--store", store});
  // Where the system offers no way to delete a link by itself (Wine over a Linux link), it stays
  // and the command says so.
  const bool linksStay = r.code != 0;
  if (linksStay) {
    EXPECT_NE(r.err.find("7 (a link, deleted only by itself) cannot be deleted; nothing removed"), std::string::npos)
        << r.err;
  }
  r = RunToolLine({"prune", "--store", store});
  EXPECT_EQ(r.code, linksStay ? 1 : 0) << r.out << r.err;
  EXPECT_EQ(Entries(store), linksStay ? (std::vector<std::string>{".old-5-x", "7"}) : std::vector<std::string>{});
  EXPECT_EQ(Text(root + "victim" + test::kSeparator + "sub" + test::kSeparator + "keep.txt"), "outside the store");
#ifndef _WIN32
  EXPECT_FALSE(linksStay);
#endif
}

TEST(ToolInstall, OriginIsTheVersionWordOfTheKernelBesideTheHost) {
  Source source(5, 40);
  Store store;
  const std::string hostFolder = test::ScratchFolder("host");
  test::RemoveOnExit cleanup{hostFolder};
  auto r = store.run({"install", source.folder, "--version", "5", "--host", hostFolder + "player.exe"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("missing or without a version resource"), std::string::npos) << r.err;
  EXPECT_EQ(Entries(store.folder), std::vector<std::string>{});

  ASSERT_TRUE(test::WriteFileBytes(HostPath(hostFolder + "zandor.dll"), test::MakePeImage({1, 2, 33, 229}).bytes));
  r = store.run({"install", source.folder, "--version", "5", "--host", hostFolder + "player.exe"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("kernel.ini: strategy=1 version=5 flag=0 origin_version=33\n"), std::string::npos) << r.out;
}

TEST(ToolStore, RemovePruneAndStatusKeepTheConfiguredPackage) {
  Source v1(1, 40), v2(2, 41);
  Store store;
  ASSERT_EQ(store.run({"install", v1.folder, "--version", "1", "--origin", "33"}).code, 0);
  ASSERT_EQ(store.run({"install", v2.folder, "--version", "2", "--origin", "33"}).code, 0);
  // What interrupted work leaves, a damaged package and a file of someone else's.
  ASSERT_TRUE(test::MakeDirectories(HostPath(store.folder + ".incoming-3-dead/sub")));
  ASSERT_TRUE(test::MakeDirectories(HostPath(store.folder + ".old-1-dead")));
  ASSERT_TRUE(test::WriteFileBytes(HostPath(store.folder + ".incoming-kernel.ini-dead"), std::string_view("[kernel]")));
  ASSERT_TRUE(test::WriteFileBytes(HostPath(store.folder + "7/fileinfo.dat"), std::string_view("damaged")));
  ASSERT_TRUE(test::WriteFileBytes(HostPath(store.folder + "readme.txt"), std::string_view("mine")));
  // kernel.ini's lock file, as the first start makes it: no leftover, kept by every command.
  ASSERT_TRUE(test::WriteFileBytes(HostPath(store.folder + "kernel.ini.lock"), std::string_view()));

  auto r = store.run({"status"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("  strategy=1 version=2 flag=0 origin_version=33\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("package 1: passes\npackage 2 (configured): passes\npackage 7: fails at the manifest "),
            std::string::npos) << r.out;
  EXPECT_NE(r.out.find("leftover .incoming-3-dead (folder): prune removes it\n"
                       "leftover .incoming-kernel.ini-dead (file): prune removes it\n"
                       "leftover .old-1-dead (folder): prune removes it\n"),
            std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("kernel.ini.lock"), std::string::npos) << r.out;
  r = store.run({"status", "--json"});
  ASSERT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("\"present\":true,\"readable\":true,\"strategy\":1,\"version\":2,\"flag\":0,\"origin_version\":33,"
                       "\"max_failed_starts\":0,\"failed_starts\":0,\"crash_guard\":\"off\"}"),
            std::string::npos) << r.out;
  EXPECT_NE(r.out.find("{\"version\":2,\"folder\":"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"configured\":true,\"passed\":true,\"result\":\"passes\"}"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("{\"name\":\".old-1-dead\",\"folder\":true}]}"), std::string::npos) << r.out;

  // The configured version only with --force, which switches the strategy off first.
  r = store.run({"remove", "2"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("package 2 is the version kernel.ini names"), std::string::npos) << r.err;
  EXPECT_EQ(store.run({"remove", "9"}).code, 1);
  r = store.run({"remove", "1"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(std::filesystem::exists(HostPath(store.package(1))));

  r = store.run({"prune"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("pruned " + store.folder + ": 4 removed, 0 skipped, kept the configured version 2\n"),
            std::string::npos) << r.out;
  EXPECT_EQ(Entries(store.folder), (std::vector<std::string>{"2", "kernel.ini", "readme.txt"}));
  EXPECT_TRUE(std::filesystem::exists(HostPath(store.folder + "kernel.ini.lock")));

  r = store.run({"remove", "2", "--force"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("kernel.ini: strategy=0 version=2 flag=0 origin_version=33\n"), std::string::npos) << r.out;
  EXPECT_EQ(Entries(store.folder), (std::vector<std::string>{"kernel.ini", "readme.txt"}));
  EXPECT_TRUE(std::filesystem::exists(HostPath(store.folder + "kernel.ini.lock")));
}

#ifdef _WIN32
// The tool's reader of kernel.ini against the profile functions, on the files a rewrite meets.
TEST(KernelSettingsText, ReadsEveryFileAsTheProfileFunctionsDo) {
  const std::string folder = test::ScratchFolder("profile");
  test::RemoveOnExit cleanup{folder};
  const std::string_view texts[] = {
      "[other]\rkeep=1\r[kernel]\rstrategy=0\rversion=3\r",
      "\xEF\xBB\xBF[kernel]\r\nstrategy=2\r\nversion=3\r\n",
      "[a]\rx=1\r\n[kernel]\r\nstrategy=2\rversion=5\n",
      "; note\n[ Kernel ]\n strategy = 1 \nextra=e=2\n\n[b]\ny=2",
  };
  for (std::string_view text : texts) {
    const std::string path = folder + "kernel.ini";
    ASSERT_TRUE(test::WriteFileBytes(path, text));
    KernelSettings mirrored, profile;
    tool::LoadSettingsText(text, mirrored);
    profile.LoadFrom(path);
    EXPECT_EQ(mirrored.values(), profile.values()) << text;
    // Rewritten, the file still reads alike, now with the new values.
    const std::string rewritten = tool::WithKernelValues(text, kInstall123);
    ASSERT_TRUE(test::WriteFileBytes(folder + "new.ini", rewritten));
    KernelSettings planned, written;
    tool::LoadSettingsText(rewritten, planned);
    written.LoadFrom(folder + "new.ini");
    EXPECT_EQ(planned.values(), written.values()) << rewritten;
    EXPECT_EQ(ReadSelectionSettings(written).version, 123) << rewritten;
    std::filesystem::remove(folder + "new.ini");
  }
}

// kernel.ini held with no sharing by another program (here another thread's handle: the holds are
// the system's, between any two handles): a brief hold is waited out, a long one refuses.
TEST(ToolStore, AKernelIniHeldAgainstReadingIsWaitedForOrRefusedNeverTakenForNone) {
  Source v1(1, 40), v2(2, 41);
  Store store;
  ASSERT_EQ(store.run({"install", v1.folder, "--version", "1", "--origin", "33"}).code, 0);
  ASSERT_EQ(store.run({"install", v2.folder, "--version", "2", "--origin", "33"}).code, 0);
  const std::string path = store.folder + "kernel.ini";
  auto open = [&path] {
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    return h;
  };
  auto hold = [&open](DWORD ms) {
    return std::thread([h = open(), ms] {
      Sleep(ms);
      CloseHandle(h);
    });
  };
  constexpr DWORD kBrief = 200;
  for (const tool::Args& args : {tool::Args{"prune"}, tool::Args{"remove", "2"}}) {
    // Held until the command has returned: longer than all its retries, and not a moment more.
    const HANDLE h = open();
    const auto r = store.run(args);
    CloseHandle(h);
    EXPECT_EQ(r.code, 1) << args[0];
    EXPECT_NE(r.err.find("cannot read kernel.ini (" + path + ": "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("; nothing removed"), std::string::npos) << r.err;
    EXPECT_EQ(Entries(store.folder), (std::vector<std::string>{"1", "2", "kernel.ini"}));
  }
  std::thread holder = hold(kBrief);
  const auto r = store.run({"prune"});
  holder.join();
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Entries(store.folder), (std::vector<std::string>{"2", "kernel.ini"}));
}
#endif

// --crash-guard writes the limit and a new count; a later install keeps the limit and counts anew
// (also after the guard tripped); a store that never had the guard keeps its bytes as before.
TEST(ToolInstall, CrashGuardIsWrittenShownAndCountedAnewByEachInstall) {
  Source source(123, 40);
  Store store;
  auto r = store.run({"install", source.folder, "--version", "123", "--origin", "33", "--crash-guard", "3"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("crash guard: on (max_failed_starts=3 failed_starts=0)\n"), std::string::npos) << r.out;
  EXPECT_EQ(Text(store.folder + "kernel.ini"), "[kernel]\r\nstrategy=1\r\nversion=123\r\nflag=0\r\norigin_version=33\r\n"
                                               "max_failed_starts=3\r\nfailed_starts=0\r\n");

  // As the library leaves it when the guard has tripped.
  ASSERT_TRUE(test::WriteFileBytes(HostPath(store.folder + "kernel.ini"),
                                   std::string_view("[kernel]\r\nstrategy=0\r\nversion=123\r\nflag=0\r\n"
                                                    "origin_version=33\r\nmax_failed_starts=3\r\nfailed_starts=3\r\n")));
  r = store.run({"status"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("  crash guard: tripped (max_failed_starts=3 failed_starts=3): "), std::string::npos) << r.out;
  r = store.run({"status", "--json"});
  EXPECT_NE(r.out.find("\"max_failed_starts\":3,\"failed_starts\":3,\"crash_guard\":\"tripped\"}"), std::string::npos)
      << r.out;

  r = store.run({"install", source.folder, "--version", "123", "--origin", "33"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Text(store.folder + "kernel.ini"), "[kernel]\r\nstrategy=1\r\nversion=123\r\nflag=0\r\norigin_version=33\r\n"
                                               "max_failed_starts=3\r\nfailed_starts=0\r\n");
  r = store.run({"status"});
  EXPECT_NE(r.out.find("  crash guard: on (max_failed_starts=3 failed_starts=0)\n"), std::string::npos) << r.out;

  r = store.run({"install", source.folder, "--version", "123", "--origin", "33", "--crash-guard", "0"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("crash guard: off (max_failed_starts=0 failed_starts=0)\n"), std::string::npos) << r.out;

  Store plain;
  r = plain.run({"install", source.folder, "--version", "123", "--origin", "33"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.find("crash guard"), std::string::npos) << r.out;
  EXPECT_EQ(Text(plain.folder + "kernel.ini"), "[kernel]\r\nstrategy=1\r\nversion=123\r\nflag=0\r\norigin_version=33\r\n");
}

// status and explain give one crash guard state for every count: tripped once failed_starts has
// reached max_failed_starts, both before the start that writes strategy=0 and after it.
TEST(ToolStore, StatusAndExplainGiveOneCrashGuardState) {
  Source source(123, 40);
  Store store;
  ASSERT_EQ(store.run({"install", source.folder, "--version", "123", "--origin", "33", "--crash-guard", "3"}).code, 0);
  struct Row {
    int n;
    int strategy, maxFailed, failed;
    const char* state;
    const char* row;  // explain's
  } rows[] = {
      {1, 1, 3, 0, "on", "updated"},
      {2, 1, 3, 2, "on", "updated"},
      {3, 1, 3, 3, "tripped", "guard-tripped"},  // the start about to switch it off
      {4, 0, 3, 3, "tripped", "strategy-off"},   // after it
      {5, 1, 3, 7, "tripped", "guard-tripped"},
      {6, 0, 3, 1, "on", "strategy-off"},        // switched off for another reason
      {7, 1, 0, 5, "off", "updated"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("row " + std::to_string(r.n));
    const std::string ini = "[kernel]\r\nstrategy=" + std::to_string(r.strategy) +
                            "\r\nversion=123\r\nflag=0\r\norigin_version=33\r\nmax_failed_starts=" +
                            std::to_string(r.maxFailed) + "\r\nfailed_starts=" + std::to_string(r.failed) + "\r\n";
    ASSERT_TRUE(test::WriteFileBytes(HostPath(store.ini()), std::string_view(ini)));
    const std::string state = std::string("\"crash_guard\":\"") + r.state + "\"";
    const auto status = store.run({"status", "--json"});
    EXPECT_NE(status.out.find(state), std::string::npos) << status.out;
    const auto explain = store.run({"explain", "--origin", "33", "--json"});
    EXPECT_NE(explain.out.find(state), std::string::npos) << explain.out;
    EXPECT_NE(explain.out.find(std::string("\"row\":\"") + r.row + "\""), std::string::npos) << explain.out;
    const auto text = store.run({"status"});
    EXPECT_NE(text.out.find(std::string("  crash guard: ") + r.state + " ("), std::string::npos) << text.out;
    const auto explainText = store.run({"explain", "--origin", "33"});
    EXPECT_NE(explainText.out.find(std::string("  crash guard: ") + r.state + " ("), std::string::npos)
        << explainText.out;
  }
}

TEST(ToolStore, BadUsageExitsTwo) {
  const tool::Args rows[] = {
      {"install", "pkg", "--version", "1", "--store", "s"},
      {"install", "pkg", "--version", "1", "--origin", "1", "--host", "h.exe", "--store", "s"},
      {"install", "pkg", "--version", "1", "--origin", "65536", "--store", "s"},
      {"install", "--version", "1", "--origin", "1", "--store", "s"},
      {"install", "pkg", "--origin", "1", "--store", "s"},
      {"install", "pkg", "--version", "1", "--origin", "1", "--crash-guard", "1001", "--store", "s"},
      {"install", "pkg", "--version", "1", "--origin", "1", "--crash-guard", "-1", "--store", "s"},
      {"remove", "--store", "s"},
      {"remove", "x1", "--store", "s"},
      {"prune", "extra", "--store", "s"},
      {"status", "--replace", "--store", "s"},
#ifndef _WIN32
      {"install", "pkg", "--version", "1", "--origin", "1"},
      {"remove", "1"},
      {"prune"},
      {"status"},
#endif
  };
  for (const tool::Args& args : rows) {
    const auto r = RunToolLine(args);
    EXPECT_EQ(r.code, 2) << args[0] << " " << args[1];
    EXPECT_NE(r.err.find("Try 'zandorex-tool " + args[0] + " --help'."), std::string::npos) << r.err;
  }
  for (const char* command : {"install", "remove", "prune", "status"}) {
    const auto r = RunToolLine({command, "--help"});
    EXPECT_EQ(r.code, 0) << command;
    EXPECT_EQ(r.out.rfind(std::string("Usage: zandorex-tool ") + command, 0), 0u) << r.out;
  }
}

}  // namespace
}  // namespace zx
