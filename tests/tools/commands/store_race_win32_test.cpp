// Store commands racing each other and host starts, every side a Windows process of its own
// (zandorex-tool.exe, host.exe), so that sharing modes and renames act as on a user's machine. Each
// loop is bounded in trials and in time, and every process is ended at a time limit.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "host_process.h"
#include "kernel_settings.h"
#include "package_builder.h"
#include "package_verification.h"
#include "piped_process_win32.h"
#include "selection_policy.h"
#include "tool_run.h"
#include "user_store.h"
#include "win32_handles.h"

namespace zx::test {
namespace {

constexpr DWORD kProcessLimitMs = 60000;  // far beyond any command or start here; a longer one hangs
constexpr DWORD kDrainMs = 10;
constexpr auto kRaceBudget = std::chrono::seconds(90);  // each race test stops starting trials then

std::string SettingsPath() { return UserKernelStore() + "kernel.ini"; }

SelectionSettings ReadSettings() {
  KernelSettings settings;
  settings.LoadFrom(SettingsPath());
  return ReadSelectionSettings(settings);
}

// One program started now and collected later.
class Running {
 public:
  Running(const std::string& program, const std::string& arguments)
      : process_(std::make_unique<PipedProcess>(ExeFolder() + program, arguments, nullptr)) {}
  // Waits for the end (ending it at the time limit); its exit code, -1 when it had to be ended.
  int Finish() {
    if (!process_->started()) return -1;
    const ULONGLONG deadline = GetTickCount64() + kProcessLimitMs;
    while (WaitForSingleObject(process_->process(), kDrainMs) != WAIT_OBJECT_0) {
      process_->Drain(output_);
      if (GetTickCount64() >= deadline) {
        TerminateProcess(process_->process(), 1);
        WaitForSingleObject(process_->process(), kProcessLimitMs);
        process_->Drain(output_);
        return -1;
      }
    }
    process_->Drain(output_);
    DWORD code = 0;
    GetExitCodeProcess(process_->process(), &code);
    return int(code);
  }
  const std::string& output() const { return output_; }

 private:
  std::unique_ptr<PipedProcess> process_;
  std::string output_;
};

// Quoted for the command line; a final backslash would escape the closing quote.
std::string Quoted(std::string s) {
  while (!s.empty() && s.back() == '\\') s.pop_back();
  return "\"" + s + "\"";
}

// A package folder made by pack outside the store.
struct Source {
  std::string folder = ScratchFolder("race-src");
  RemoveOnExit cleanup{folder};
  Source(std::uint32_t version, std::uint64_t bigBytes = 0) {
    EXPECT_TRUE(WriteFileBytes(folder + "zandor.dll", ReadFileBytes(FixturePath("fake_kernel_34.dll"))));
    EXPECT_TRUE(WriteFileBytes(folder + "sub\\helper.dll", ReadFileBytes(FixturePath("versioned_34.dll"))));
    if (bigBytes != 0) {
      // Every listed file carries a version resource; the rest of it is overlay after the image.
      EXPECT_TRUE(WriteFileBytes(folder + "media.dll", ReadFileBytes(FixturePath("versioned_33.dll"))));
      EXPECT_TRUE(GrowFile(folder + "media.dll", bigBytes));
    }
    const ToolResult r = RunToolLine({"pack", folder, "--version", std::to_string(version)});
    EXPECT_EQ(r.code, 0) << r.err;
  }
  std::string install(std::uint32_t version) const {
    return "install " + Quoted(folder) + " --version " + std::to_string(version) + " --origin 33";
  }
};

bool PackagePasses(std::uint32_t version) {
  return VerifyPackageFolder(UserPackageFolder(version), version, false, kBuildManifestKey).passed();
}

// Changes the last byte of a store file: the package then fails only once all of it was digested.
void SpoilLastByte(const std::string& path) {
  const UniqueFile owned(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(owned);
  const HANDLE f = owned.get();
  LARGE_INTEGER at{};
  at.QuadPart = -1;
  SetFilePointerEx(f, at, nullptr, FILE_END);
  const char b = 'x';
  DWORD n = 0;
  WriteFile(f, &b, 1, &n, nullptr);
}

struct Count {
  int trials = 0, succeeded = 0, lost = 0;
  std::string first;
};

std::string Describe(const Count& c, const char* what) {
  return std::to_string(c.trials) + " trials, " + std::to_string(c.succeeded) + " succeeded, " + std::to_string(c.lost) +
         " " + what + (c.first.empty() ? std::string() : "; first: " + c.first);
}

// A host judges settings naming a failing package while install switches them to another version:
// the install that reports success keeps its settings; the start's fallback write lands nowhere.
TEST(StoreRace, AStartsFallbackNeverLandsOnTheSettingsAnInstallHasWritten) {
  ClearedUserStore cleared;
  constexpr int kTrials = 10;
  constexpr std::uint64_t kFailingBytes = 128ull << 20;  // its digest keeps the start busy for a while
  Source failing(123, kFailingBytes), next(124);
  ASSERT_EQ(RunToolLine({"install", failing.folder, "--version", "123", "--origin", "33"}).code, 0);
  SpoilLastByte(UserPackageFolder(123) + "media.dll");
  ASSERT_FALSE(PackagePasses(123));
  std::mt19937 random(17);
  Count c;
  const auto end = std::chrono::steady_clock::now() + kRaceBudget;
  for (; c.trials < kTrials && std::chrono::steady_clock::now() < end; ++c.trials) {
    RemoveTree(UserPackageFolder(124));
    ASSERT_TRUE(WriteUserSettings(1, 123, 0, 33));
    Running host("host.exe", "");
    Sleep(random() % 300);
    Running install("zandorex-tool.exe", next.install(124));
    const int installed = install.Finish();
    host.Finish();
    if (installed != 0) continue;
    ++c.succeeded;
    const SelectionSettings s = ReadSettings();
    if (s.strategy != 1 || s.version != 124) {
      ++c.lost;
      if (c.first.empty()) c.first = "strategy=" + std::to_string(s.strategy) + " version=" + std::to_string(s.version);
    }
  }
  std::printf("start racing install: %s\n", Describe(c, "lost the install's settings").c_str());
  EXPECT_GE(c.succeeded, 3) << Describe(c, "lost");
  EXPECT_EQ(c.lost, 0) << Describe(c, "lost the install's settings");
}

// prune, or remove of a version not configured, while install switches kernel.ini to an installed
// version: the folder kernel.ini names is there and verifies once both have ended.
TEST(StoreRace, PruneAndRemoveNeverTakeThePackageAnInstallSwitchesTo) {
  ClearedUserStore cleared;
  constexpr int kTrials = 8;  // per command
  constexpr int kLeftovers = 8, kLeftoverFiles = 30;
  Source s123(123), s124(124), s125(125);
  std::mt19937 random(19);
  const auto end = std::chrono::steady_clock::now() + kRaceBudget;
  for (const char* command : {"prune", "remove 124"}) {
    Count c;
    for (; c.trials < kTrials && std::chrono::steady_clock::now() < end; ++c.trials) {
      // 123 configured, 124 and 125 installed beside it.
      ClearUserStore();
      for (auto [s, v] : {std::pair{&s125, 125u}, {&s124, 124u}, {&s123, 123u}}) {
        ASSERT_EQ(RunToolLine({"install", s->folder, "--version", std::to_string(v), "--origin", "33"}).code, 0);
      }
      // Leftovers of interrupted installs, which prune clears before it reaches the packages.
      for (int i = 0; i < kLeftovers; ++i) {
        const std::string leftover = UserKernelStore() + ".old-9-" + std::to_string(i) + "\\";
        for (int f = 0; f < kLeftoverFiles; ++f) WriteFileBytes(leftover + std::to_string(f), std::string_view("x"));
      }
      // prune has leftovers to clear before it reaches 124, so it goes first; remove judges and
      // acts at once, so it follows the install into the moment that install switches.
      const bool pruning = std::string(command) == "prune";
      std::unique_ptr<Running> first =
          std::make_unique<Running>("zandorex-tool.exe", pruning ? std::string(command) : s124.install(124));
      Sleep(random() % (pruning ? 150 : 300));
      Running second("zandorex-tool.exe", pruning ? s124.install(124) : std::string(command));
      first->Finish();
      second.Finish();
      ++c.succeeded;
      const SelectionSettings s = ReadSettings();
      if (s.strategy != 0 && !PackagePasses(std::uint32_t(s.version))) {
        ++c.lost;
        if (c.first.empty()) c.first = "kernel.ini names " + std::to_string(s.version) + ", which does not verify";
      }
    }
    std::printf("%s racing install: %s\n", command, Describe(c, "left kernel.ini naming no package").c_str());
    EXPECT_EQ(c.lost, 0) << command << ": " << Describe(c, "left kernel.ini naming no package");
  }
}

// Two installs and a prune at once: each completes (at once or after waiting for the lock) or
// exits 1 with the lock message, and the store verifies afterwards.
TEST(StoreRace, CommandsStartedTogetherCompleteOrSayTheStoreIsBusy) {
  ClearedUserStore cleared;
  constexpr int kTrials = 6;
  Source s124(124), s125(125);
  const std::string busy = "another zandorex-tool command is changing this store (waited ";
  int refused = 0, completed = 0, broken = 0;
  const auto end = std::chrono::steady_clock::now() + kRaceBudget;
  for (int trial = 0; trial < kTrials && std::chrono::steady_clock::now() < end; ++trial) {
    ClearUserStore();
    // Half the trials do not wait at all, so that the refusal is seen too; the others wait as a
    // user's commands do.
    SetEnvironmentVariableA("ZANDOREX_TOOL_LOCK_WAIT_MS", trial % 2 == 0 ? "0" : nullptr);
    Running a("zandorex-tool.exe", s124.install(124));
    Running b("zandorex-tool.exe", s125.install(125));
    Running p("zandorex-tool.exe", "prune");
    bool whole = true;
    for (Running* r : {&a, &b, &p}) {
      const int code = r->Finish();
      const bool isBusy = r->output().find(busy) != std::string::npos;
      const bool expected = code == 0 || (code == 1 && isBusy);
      EXPECT_TRUE(expected) << "trial " << trial << ", exit " << code << ": " << r->output();
      whole = whole && expected;
      completed += code == 0;
      refused += code == 1 && isBusy;
    }
    const SelectionSettings s = ReadSettings();
    const bool configuredPasses = s.strategy == 0 || PackagePasses(std::uint32_t(s.version));
    EXPECT_TRUE(configuredPasses) << "trial " << trial;
    const ToolResult status = RunToolLine({"status"});
    const bool clean = status.out.find("leftover") == std::string::npos && status.out.find("fails") == std::string::npos;
    EXPECT_TRUE(clean) << status.out;
    EXPECT_FALSE(FileExists(UserKernelStore() + ".lock")) << "trial " << trial;
    broken += !(whole && configuredPasses && clean);
  }
  SetEnvironmentVariableA("ZANDOREX_TOOL_LOCK_WAIT_MS", nullptr);
  std::printf("commands started together: %d completed, %d refused as busy, %d trials left a fault\n", completed,
              refused, broken);
  EXPECT_GT(completed, 0);
}

}  // namespace
}  // namespace zx::test
