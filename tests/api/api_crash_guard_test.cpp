// The crash guard with the real DLL: hosts run as child processes beside it, over an update that
// crashes every start in ZDP2P_Init and one that works, ending in every way a player ends.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host_process.h"
#include "package_builder.h"
#include "user_store.h"

namespace zx::test {
namespace {

constexpr std::uint32_t kVersion = 123;
// A host start takes well under a second; a crash ends it at once.
constexpr unsigned kStartLimitMs = 30000;
// zandorEx_fast.dll, the tests' copy of the DLL, marks a start good at an export called this long
// after binding (the product waits a minute).
constexpr DWORD kFastGoodStartDelayMs = 2000;

std::string SettingsPath() { return UserKernelStore() + "kernel.ini"; }
std::string Setting(const char* key) { return ProfileValue(SettingsPath(), "kernel", key); }
std::string UpdatedKernel() { return UserPackageFolder(kVersion) + "zandor.dll"; }
std::string InstalledKernel() { return ExeFolder() + "zandor.dll"; }

// A store with package kVersion made of kernel, configured for the installed kernel 1.2.33.229,
// and the guard's keys as given (nullptr: not written).
void LayOutStore(const char* kernel, const char* maxFailedStarts, const char* failedStarts) {
  ClearUserStore();
  ASSERT_TRUE(WriteUserPackage(kVersion, {{FixturePath(kernel), "zandor.dll"}}));
  ASSERT_TRUE(WriteUserSettings(1, kVersion, 0, 33));
  if (maxFailedStarts) {
    ASSERT_TRUE(WritePrivateProfileStringA("kernel", "max_failed_starts", maxFailedStarts, SettingsPath().c_str()));
  }
  if (failedStarts) {
    ASSERT_TRUE(WritePrivateProfileStringA("kernel", "failed_starts", failedStarts, SettingsPath().c_str()));
  }
}

HostRun Start(const std::string& arguments, const std::string& stopAt = {}) {
  return RunProgramWithin("guard_host.exe", arguments, kStartLimitMs, stopAt);
}

// One line per start, kept in the test's output for the record.
void Report(int start, const HostRun& run) {
  const std::string kernel = OutputLine(run.output, "kernel: ");
  std::printf("start %d: kernel %s, ZDP2P_Init %s, strategy=%s failed_starts=%s\n", start,
              kernel == UpdatedKernel() ? "update" : kernel == InstalledKernel() ? "installed" : kernel.c_str(),
              run.output.find("ZDP2P_Init =") != std::string::npos ? "returned" : "crashed",
              Setting("strategy").c_str(), Setting("failed_starts").c_str());
}

TEST(CrashGuard, AnUpdateThatCrashesInInitIsDroppedAfterNStarts) {
  LayOutStore("fake_kernel_crash_init.dll", "3", nullptr);
  const std::vector<std::uint8_t> kernelBytes = ReadFileBytes(UpdatedKernel());
  const std::vector<std::uint8_t> manifestBytes = ReadFileBytes(UserPackageFolder(kVersion) + "fileinfo.dat");
  for (int start = 1; start <= 3; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    const HostRun run = Start("exit");
    Report(start, run);
    EXPECT_TRUE(run.finished) << run.output;
    EXPECT_EQ(OutputLine(run.output, "kernel: "), UpdatedKernel()) << run.output;
    EXPECT_EQ(run.output.find("ZDP2P_Init ="), std::string::npos) << "the update did not crash: " << run.output;
    EXPECT_EQ(Setting("strategy"), "1");
    EXPECT_EQ(Setting("failed_starts"), std::to_string(start));
  }
  // The fourth start binds the installed kernel and switches the update off; failed_starts stays at
  // N, which tells the updater that the guard, not a failing package, switched it off.
  const HostRun fourth = Start("exit");
  Report(4, fourth);
  EXPECT_EQ(OutputLine(fourth.output, "kernel: "), InstalledKernel()) << fourth.output;
  EXPECT_NE(fourth.output.find("ZDP2P_Init ="), std::string::npos) << fourth.output;
  EXPECT_EQ(Setting("strategy"), "0");
  EXPECT_EQ(Setting("failed_starts"), "3");
  EXPECT_EQ(Setting("max_failed_starts"), "3");
  EXPECT_EQ(Setting("version"), std::to_string(kVersion));
  // Later starts keep the installed kernel and write nothing.
  const std::string after = FileText(SettingsPath());
  const HostRun fifth = Start("exit");
  Report(5, fifth);
  EXPECT_EQ(OutputLine(fifth.output, "kernel: "), InstalledKernel()) << fifth.output;
  EXPECT_EQ(FileText(SettingsPath()), after);
  // The package is left as it was, for the updater to look at.
  EXPECT_EQ(ReadFileBytes(UpdatedKernel()), kernelBytes);
  EXPECT_EQ(ReadFileBytes(UserPackageFolder(kVersion) + "fileinfo.dat"), manifestBytes);
  ClearUserStore();
}

TEST(CrashGuard, AWorkingUpdateStaysBoundOverCleanExitsAndCrashesAfterUninit) {
  for (const char* mode : {"exit", "uninit-crash"}) {
    SCOPED_TRACE(mode);
    LayOutStore("fake_kernel_34.dll", "3", "0");
    for (int start = 1; start <= 10; ++start) {
      SCOPED_TRACE("start " + std::to_string(start));
      const HostRun run = Start(mode);
      if (start == 1 || start == 10) Report(start, run);
      EXPECT_TRUE(run.finished) << run.output;
      EXPECT_EQ(OutputLine(run.output, "kernel: "), UpdatedKernel()) << run.output;
      if (std::string(mode) == "uninit-crash") {
        EXPECT_NE(run.output.find("uninit returned"), std::string::npos) << run.output;
      }
      // Counted to 1 before the load, set back to 0 by the good start.
      EXPECT_EQ(Setting("failed_starts"), "0");
      EXPECT_EQ(Setting("strategy"), "1");
    }
  }
  ClearUserStore();
}

TEST(CrashGuard, TerminateProcessCountsAsFailedUnlessAnExportCameLateEnough) {
  LayOutStore("fake_kernel_34.dll", "3", "0");
  const std::string dll = "--dll zandorEx_fast.dll ";
  struct Row {
    int n;
    std::string arguments, stopAt;
    const char* failedStartsAfter;
  } rows[] = {
      {1, dll + "hold", "ready", "1"},  // ended before any good-start event
      {2, dll + "call-after 0", "called", "2"},  // an export, but at once
      {3, dll + "call-after " + std::to_string(kFastGoodStartDelayMs + 500), "called", "0"},
      {4, "hold", "ready", "1"},  // the product's minute is not over in a moment
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("row " + std::to_string(r.n));
    const HostRun run = Start(r.arguments, r.stopAt);
    Report(r.n, run);
    EXPECT_TRUE(run.stopped) << run.output;
    EXPECT_EQ(OutputLine(run.output, "kernel: "), UpdatedKernel()) << run.output;
    EXPECT_EQ(Setting("failed_starts"), r.failedStartsAfter);
    EXPECT_EQ(Setting("strategy"), "1");
  }
  ClearUserStore();
}

// A start that cannot write its count would run an update the guard cannot stop: it binds the
// installed kernel instead, and writes nothing.
TEST(CrashGuard, AStartThatCannotCountBindsTheInstalledKernel) {
  LayOutStore("fake_kernel_34.dll", "3", "0");
  const std::vector<std::uint8_t> before = ReadFileBytes(SettingsPath());
  {
    // Read by everyone, written by no one while this handle is open (between Windows processes).
    const HANDLE reader = CreateFileA(SettingsPath().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    const HostRun run = Start("exit");
    CloseHandle(reader);
    EXPECT_EQ(OutputLine(run.output, "kernel: "), InstalledKernel()) << run.output;
    EXPECT_EQ(ReadFileBytes(SettingsPath()), before) << FileText(SettingsPath());
  }
  const HostRun run = Start("exit");
  EXPECT_EQ(OutputLine(run.output, "kernel: "), UpdatedKernel()) << run.output;
  EXPECT_EQ(Setting("failed_starts"), "0");
  ClearUserStore();
}

TEST(CrashGuard, OffLeavesKernelIniByteForByteAsItWas) {
  struct Row {
    int n;
    const char* maxFailedStarts;  // nullptr: no key
    const char* failedStarts;
  } rows[] = {{1, nullptr, nullptr}, {2, "0", nullptr}, {3, "0", "2"}, {4, "-1", "5"}};
  for (const Row& r : rows) {
    SCOPED_TRACE("row " + std::to_string(r.n));
    for (const char* kernel : {"fake_kernel_34.dll", "fake_kernel_crash_init.dll"}) {
      SCOPED_TRACE(kernel);
      LayOutStore(kernel, r.maxFailedStarts, r.failedStarts);
      const std::vector<std::uint8_t> before = ReadFileBytes(SettingsPath());
      for (const char* mode : {"exit", "exit", "uninit-crash", "exit", "uninit-crash"}) {
        const HostRun run = Start(mode);
        EXPECT_EQ(OutputLine(run.output, "kernel: "), UpdatedKernel()) << run.output;
        EXPECT_EQ(ReadFileBytes(SettingsPath()), before) << FileText(SettingsPath());
      }
      const HostRun held = Start("hold", "ready");
      EXPECT_TRUE(held.stopped || held.finished) << held.output;
      EXPECT_EQ(ReadFileBytes(SettingsPath()), before) << FileText(SettingsPath());
    }
  }
  std::printf("guard off: kernel.ini unchanged, byte for byte, over 6 starts each of 8 stores\n");
  ClearUserStore();
}

}  // namespace
}  // namespace zx::test
