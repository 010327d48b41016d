// What keeps the store whole under concurrent and hostile input: one store-changing command at a
// time, every refusal before anything is placed, a size limit for kernel.ini, copies that fail on a
// failing read, and one write-flush-rename step for every replaced file.
#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <system_error>

#include "file_facts.h"
#include "kernel_settings.h"
#include "package_builder.h"
#include "pe_image.h"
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

// Every file below folder with its bytes, so that "unchanged" means byte for byte.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(HostPath(folder), ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().lexically_relative(HostPath(folder)).generic_string();
    if (it->is_directory()) {
      files[name + "/"] = "";
      continue;
    }
    const std::vector<std::uint8_t> bytes = test::ReadFileBytes(it->path().string());
    files[name] = std::string(bytes.begin(), bytes.end());
  }
  return files;
}

void SetLockWait(const char* ms) {
#ifdef _WIN32
  _putenv_s("ZANDOREX_TOOL_LOCK_WAIT_MS", ms);
#else
  setenv("ZANDOREX_TOOL_LOCK_WAIT_MS", ms, 1);
#endif
}

// Sets a short lock wait for one test and puts the default back.
struct ShortLockWait {
  ShortLockWait() { SetLockWait("200"); }
  ~ShortLockWait() { SetLockWait(""); }
  ShortLockWait(const ShortLockWait&) = delete;
  ShortLockWait& operator=(const ShortLockWait&) = delete;
};

TEST(StoreLock, OneStoreChangingCommandAtATime) {
  EXPECT_EQ(tool::StoreLockMessage(10000), "another zandorex-tool command is changing this store (waited 10 s)");
  EXPECT_EQ(tool::StoreLockMessage(200), "another zandorex-tool command is changing this store (waited 0.2 s)");
  EXPECT_EQ(tool::StoreLockWaitMs(), 10000u);

  Source s123(123), s124(124);
  Store store;
  ASSERT_EQ(store.run({"install", s123.folder, "--version", "123", "--origin", "33"}).code, 0);
  ASSERT_EQ(store.run({"install", s124.folder, "--version", "124", "--origin", "33"}).code, 0);
  // Every command released the lock, and its file with it.
  const auto before = Snapshot(store.folder);
  EXPECT_EQ(before.count(tool::kLockFileName), 0u);

  ShortLockWait wait;
  EXPECT_EQ(tool::StoreLockWaitMs(), 200u);
  {
    tool::StoreLock held;
    std::string error;
    ASSERT_TRUE(tool::LockStore(store.folder, held, error)) << error;
    auto withLock = before;
    withLock[tool::kLockFileName] = "";
    const tool::Args changing[] = {{"install", s123.folder, "--version", "123", "--origin", "33"},
                                   {"remove", "123"},
                                   {"prune"}};
    for (const tool::Args& args : changing) {
      const auto r = store.run(args);
      EXPECT_EQ(r.code, 1) << args[0];
      EXPECT_NE(r.err.find("zandorex-tool " + args[0] +
                           ": another zandorex-tool command is changing this store (waited 0.2 s)"),
                std::string::npos)
          << r.err;
      EXPECT_EQ(Snapshot(store.folder), withLock) << args[0];
    }
    // Commands that only look take no lock, and the lock file is nothing of the store's.
    const auto status = store.run({"status"});
    EXPECT_EQ(status.code, 0) << status.err;
    EXPECT_EQ(status.out.find(".lock"), std::string::npos) << status.out;
    EXPECT_EQ(RunToolLine({"verify", store.folder + "124", "--version", "124"}).code, 0);
  }
  EXPECT_EQ(Snapshot(store.folder), before);
  const auto pruned = store.run({"prune"});
  EXPECT_EQ(pruned.code, 0) << pruned.err;
  EXPECT_EQ(pruned.out.find(".lock"), std::string::npos) << pruned.out;
}

TEST(ToolStore, AnOversizedKernelIniIsRefusedAndReported) {
  Source s124(124);
  Store store;
  std::string text = "[kernel]\r\nstrategy=1\r\nversion=123\r\nflag=0\r\norigin_version=33\r\n[pad]\r\n";
  text += std::string(kSettingsFileMaxBytes + 1 - text.size(), 'x');
  ASSERT_TRUE(test::WriteFileBytes(HostPath(store.ini()), text));
  const auto before = Snapshot(store.folder);
  const auto r = store.run({"install", s124.folder, "--version", "124", "--origin", "33"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("it is 65537 bytes, more than the 65536 the library reads"), std::string::npos) << r.err;
  EXPECT_EQ(Snapshot(store.folder), before);
  const auto status = store.run({"status"});
  EXPECT_EQ(status.code, 1);
  EXPECT_NE(status.out.find("(cannot be read)"), std::string::npos) << status.out;
  EXPECT_NE(status.err.find("65537 bytes"), std::string::npos) << status.err;
  EXPECT_EQ(store.run({"prune"}).code, 1);
  EXPECT_EQ(Snapshot(store.folder), before);

  // A file within the limit that the new settings would carry over it.
  std::string full = "[kernel]\r\n[pad]\r\n";
  full += std::string(kSettingsFileMaxBytes - full.size(), 'x');
  ASSERT_TRUE(test::WriteFileBytes(HostPath(store.ini()), full));
  const auto grown = store.run({"install", s124.folder, "--version", "124", "--origin", "33"});
  EXPECT_EQ(grown.code, 1);
  EXPECT_NE(grown.err.find("more than the 65536 the library reads"), std::string::npos) << grown.err;
  EXPECT_EQ(Text(store.ini()), full);
}

TEST(ReplaceFileWith, ReplacesWholeOrLeavesTheFileAsItWas) {
  Store store;
  const std::string path = store.folder + "file.bin", temp = path + ".tmp";
  const std::uint8_t first[] = {1, 2, 3}, second[] = {4, 5};
  ASSERT_TRUE(test::WriteFileBytes(HostPath(temp), std::string_view("stale")));
  std::string error;
  ASSERT_TRUE(tool::ReplaceFileWith(path, temp, first, error)) << error;
  EXPECT_EQ(test::ReadFileBytes(HostPath(path)), std::vector<std::uint8_t>(first, first + 3));
  const auto refuse = [&](std::string& why) {
    // The check sees the new bytes in temp, flushed, before anything is replaced.
    EXPECT_EQ(test::ReadFileBytes(HostPath(temp)), std::vector<std::uint8_t>(second, second + 2));
    return why = "refused", false;
  };
  EXPECT_FALSE(tool::ReplaceFileWith(path, temp, second, error, refuse));
  EXPECT_EQ(error, "refused");
  EXPECT_EQ(Snapshot(store.folder), (std::map<std::string, std::string>{{"file.bin", "\x01\x02\x03"}}));
}

#ifdef _WIN32
TEST(CopyToNewFile, AFailingReadFailsTheCopyWithTheSystemsMessage) {
  Store store;
  const std::string from = store.folder + "from.bin";
  ASSERT_TRUE(test::WriteFileBytes(from, std::string(200 * 1024, 'z')));  // several reads long
  char message[256] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_READ_FAULT, 0, message,
                 sizeof message, nullptr);
  std::string expected = message;
  while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r' || expected.back() == '.')) {
    expected.pop_back();
  }
  for (int failingRead : {1, 2}) {
    const std::string to = store.folder + "to" + std::to_string(failingRead) + ".bin";
    tool::FailCopyReadsFrom(failingRead);
    std::string error;
    EXPECT_FALSE(tool::CopyToNewFile(from, to, error)) << "read " << failingRead;
    tool::FailCopyReadsFrom(0);
    EXPECT_EQ(error, "cannot read " + from + ": " + expected) << "read " << failingRead;
  }
  // An install whose copy meets it places nothing.
  Source s124(124);
  Store target;
  ASSERT_TRUE(test::WriteFileBytes(target.ini(), std::string_view("[kernel]\r\nstrategy=0\r\n")));
  const auto before = Snapshot(target.folder);
  tool::FailCopyReadsFrom(2);
  const auto r = target.run({"install", s124.folder, "--version", "124", "--origin", "33"});
  tool::FailCopyReadsFrom(0);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find(expected), std::string::npos) << r.err;
  EXPECT_EQ(Snapshot(target.folder), before);
}

// Settings files the profile functions read otherwise than the text they hold: the install that
// would rewrite them is refused before any byte of the package is copied.
TEST(ToolInstall, SettingsTheLibraryWouldReadOtherwiseAreRefusedBeforeAnythingIsPlaced) {
  std::string longKernel = "[kernel]\r\nstrategy=0\r\n";
  for (int i = 0; longKernel.size() <= 3000; ++i) longKernel += "key" + std::to_string(i) + "=value\r\n";
  std::string manySections;
  for (int i = 0; i < 200; ++i) manySections += "[section" + std::to_string(i) + "]\r\na=1\r\n";
  manySections += "[kernel]\r\nstrategy=0\r\n";
  struct Row {
    int n;
    std::string text;
    bool refused;
    bool cp932;  // only read otherwise under code page 932
  };
  const Row rows[] = {
      // Lists past the first buffer are read whole, by the library and by the rewrite's check.
      {1, longKernel, false, false},
      {2, manySections, false, false},
      {3, "[kernel]\r\nstrategy=0\r\n[KERNEL]\r\nflag=2\r\n", true, false},
      {4, "[kernel]\r\nstrategy=0\r\n[other]\r\nname=ab\x82\r\n", true, true},
  };
  // The code-page run says which code page it was started for, so that a run in another one fails.
  if (const char* acp = std::getenv("ZX_EXPECT_ACP")) {
    ASSERT_EQ(GetACP(), UINT(std::atoi(acp)));
  }
  Source s124(124);
  for (const Row& r : rows) {
    if (r.cp932 && GetACP() != 932) continue;  // the LANG=ja_JP run of this test covers it
    Store store;
    ASSERT_TRUE(test::WriteFileBytes(store.ini(), r.text));
    const auto before = Snapshot(store.folder);
    const auto result = store.run({"install", s124.folder, "--version", "124", "--origin", "33"});
    if (!r.refused) {
      EXPECT_EQ(result.code, 0) << "row " << r.n << ": " << result.err;
      KernelSettings read;
      ASSERT_TRUE(read.LoadFrom(store.ini())) << "row " << r.n;
      EXPECT_EQ(read.GetInt("kernel", "version"), 124) << "row " << r.n;
      EXPECT_EQ(r.n == 1 ? read.values().count("kernelkey200") : read.values().count("section199a"), 1u) << "row " << r.n;
      continue;
    }
    EXPECT_EQ(result.code, 1) << "row " << r.n << ": " << result.out;
    EXPECT_NE(result.err.find("would not read back as planned"), std::string::npos) << "row " << r.n << ": " << result.err;
    EXPECT_NE(result.err.find("; nothing installed"), std::string::npos) << "row " << r.n;
    EXPECT_EQ(Snapshot(store.folder), before) << "row " << r.n;
  }
}
#endif

}  // namespace
}  // namespace zx
