// The crash guard with the real DLL: hosts run as child processes beside it, over an update that
// crashes every start in ZDP2P_Init and one that works, ending in every way a player ends.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host_process.h"
#include "piped_process_win32.h"
#include "package_builder.h"
#include "user_store.h"

namespace zx::test {
namespace {

constexpr std::uint32_t kVersion = 123;
// A host start takes well under a second; a crash ends it at once.
constexpr unsigned kStartLimitMs = 30000;
// zandorEx_fast.dll, the tests' copy of the DLL, marks a start good this long after binding (the
// product waits a minute); a build setting, so that a slow machine can be given more.
constexpr DWORD kFastDelayMs = ZX_TEST_GOOD_START_DELAY_MS;
// How long a row waits for a mark that the fast copy must write.
constexpr DWORD kMarkLimitMs = 60000 + 10 * kFastDelayMs;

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

enum class Ending {
  Finish,  // the host ends by itself
  AtText,  // ended by TerminateProcess once it has printed the row's text
  Marked,  // ended by TerminateProcess once the library has written its good start
  Hang,    // ended by TerminateProcess well after the delay
};

// A guard host running beside the test, its update failing as fault says.
class Host {
 public:
  Host(const char* fault, const std::string& arguments) {
    SetEnvironmentVariableA("ZX_KERNEL_FAULT", fault);
    process_ = std::make_unique<PipedProcess>(ExeFolder() + "guard_host.exe", arguments, GetStdHandle(STD_INPUT_HANDLE));
    SetEnvironmentVariableA("ZX_KERNEL_FAULT", nullptr);
    started_ = GetTickCount64();
  }
  ~Host() { End(); }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  bool started() const { return process_->started(); }
  const std::string& output() const { return output_; }
  ULONGLONG RunningMs() const { return GetTickCount64() - started_; }
  // Reads the host's output until it ends (true) or until done() holds or limitMs have passed.
  bool WaitUntil(const std::function<bool()>& done, DWORD limitMs) {
    const ULONGLONG deadline = GetTickCount64() + limitMs;
    for (;;) {
      process_->Drain(output_);
      if (WaitForSingleObject(process_->process(), kPollMs) == WAIT_OBJECT_0) {
        process_->Drain(output_);
        return true;
      }
      if (done() || GetTickCount64() >= deadline) return false;
    }
  }
  bool WaitForText(const char* text, DWORD limitMs) {
    WaitUntil([&] { return output_.find(text) != std::string::npos; }, limitMs);
    return output_.find(text) != std::string::npos;
  }
  void End() {
    if (!started() || WaitForSingleObject(process_->process(), 0) == WAIT_OBJECT_0) return;
    TerminateProcess(process_->process(), 1);
    WaitForSingleObject(process_->process(), kStartLimitMs);
    process_->Drain(output_);
  }

 private:
  static constexpr DWORD kPollMs = 20;
  std::unique_ptr<PipedProcess> process_;
  std::string output_;
  ULONGLONG started_ = 0;
};

// A named event that hosts wait for, opened by the test.
struct Gate {
  std::string name = "zx-guard-gate-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++count);
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, name.c_str());
  ~Gate() { CloseHandle(event); }
  void Open() const { SetEvent(event); }
  static inline int count = 0;
};

TEST(CrashGuard, AnUpdateThatCrashesInInitIsDroppedAfterNStarts) {
  LayOutStore("fake_kernel_faulty.dll", "3", nullptr);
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

// One behaviour of kernel and player per row, each from failed_starts=0 with the guard far from
// tripping, and the count it leaves. A row that must not be marked good either ends inside a
// kernel call or runs the product's copy (a minute); a row that must be marked runs the fast copy
// and waits for the mark as long as it takes: a slow machine only makes it wait longer.
TEST(CrashGuard, EachWayAStartEndsLeavesItsCount) {
  const std::string fast = "--dll zandorEx_fast.dll ";
  const std::string delay = std::to_string(kFastDelayMs);
  const std::string thrice = std::to_string(3 * kFastDelayMs);
  struct Row {
    const char* behaviour;
    const char* fault;  // ZX_KERNEL_FAULT of the update
    std::string arguments;
    Ending ending;
    const char* text;  // AtText: ended at it; Hang: waited for it first (or nullptr)
    const char* failedStartsAfter;
  } rows[] = {
      {"access violation in ZDP2P_Init", "init-crash", fast + "exit", Ending::Finish, nullptr, "1"},
      {"ExitProcess in ZDP2P_Init", "init-exit", fast + "exit", Ending::Finish, nullptr, "1"},
      {"abort() in ZDP2P_Init", "init-abort", fast + "exit", Ending::Finish, nullptr, "1"},
      {"hang in ZDP2P_Init, ended from outside", "init-hang", fast + "exit", Ending::Hang, nullptr, "1"},
      {"the same, a second thread calling exports past the delay", "init-hang",
       fast + "--poll " + delay + " exit", Ending::Hang, "polling", "1"},
      {"crash in a later export before the delay", "task-crash", "task-crash", Ending::Finish, nullptr, "1"},
      {"ZDP2P_Uninit, then a crash on the way out", "none", "uninit-crash", Ending::Finish, nullptr, "0"},
      {"long run ended by TerminateProcess, no export call after ZDP2P_Init", "none", fast + "hold", Ending::Marked,
       nullptr, "0"},
      {"short run ended by TerminateProcess", "none", "hold", Ending::AtText, "ready", "1"},
      {"normal exit after ZDP2P_Init", "none", "exit", Ending::Finish, nullptr, "0"},
      {"host that never calls ZDP2P_Init, ended after the delay", "none", fast + "--no-init hold", Ending::Marked,
       nullptr, "0"},
      {"FreeLibrary while the timer is pending, then a start of its own", "none", fast + "unload 0 " + thrice,
       Ending::Finish, nullptr, "0"},
      {"FreeLibrary as the timer comes due, then a start of its own", "none", fast + "unload " + delay + " " + thrice,
       Ending::Finish, nullptr, "0"},
  };
  LayOutStore("fake_kernel_faulty.dll", "100", "0");
  std::printf("%-72s %6s %8s %6s\n", "behaviour", "count", "expected", "ms");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.behaviour);
    ASSERT_TRUE(WritePrivateProfileStringA("kernel", "failed_starts", "0", SettingsPath().c_str()));
    Host host(r.fault, r.arguments);
    ASSERT_TRUE(host.started());
    bool ended = false;
    switch (r.ending) {
      case Ending::Finish: ended = host.WaitUntil([] { return false; }, kStartLimitMs); break;
      case Ending::AtText: host.WaitForText(r.text, kStartLimitMs); break;
      case Ending::Marked:
        // Counted once the kernel is bound; then the mark is waited for.
        EXPECT_TRUE(host.WaitForText("ready", kStartLimitMs)) << host.output();
        host.WaitUntil([] { return Setting("failed_starts") == "0"; }, kMarkLimitMs);
        // The mark is the library's own, not the test's reset: it came no earlier than the delay.
        EXPECT_GE(host.RunningMs(), kFastDelayMs);
        break;
      case Ending::Hang:
        if (r.text != nullptr) {
          EXPECT_TRUE(host.WaitForText(r.text, kStartLimitMs)) << host.output();
        }
        // The timer has come due and checked again by now, unless the machine is slow enough to
        // delay it, which can only leave the start counted.
        host.WaitUntil([] { return false; }, 3 * kFastDelayMs);
        break;
    }
    const ULONGLONG ms = host.RunningMs();
    if (!ended) host.End();
    const std::string count = Setting("failed_starts");
    std::printf("%-72s %6s %8s %6llu\n", r.behaviour, count.c_str(), r.failedStartsAfter, ms);
    EXPECT_EQ(OutputLine(host.output(), "kernel: "), UpdatedKernel()) << host.output();
    EXPECT_EQ(count, r.failedStartsAfter) << host.output();
    EXPECT_EQ(Setting("strategy"), "1");
    if (r.ending == Ending::Finish && std::string(r.arguments).find("unload") != std::string::npos) {
      EXPECT_NE(host.output().find("reloaded"), std::string::npos) << "the host did not survive: " << host.output();
      EXPECT_TRUE(ended);
    }
  }
  // The next start is counted and bound as ever.
  Host next("none", "exit");
  EXPECT_TRUE(next.WaitUntil([] { return false; }, kStartLimitMs)) << next.output();
  EXPECT_EQ(OutputLine(next.output(), "kernel: "), UpdatedKernel()) << next.output();
  EXPECT_EQ(Setting("failed_starts"), "0");
  ClearUserStore();
}

// Players crashing at once are each counted once, whatever their order at the settings file.
TEST(CrashGuard, PlayersCrashingAtOnceAreEachCounted) {
  LayOutStore("fake_kernel_faulty.dll", "100", "0");
  for (int players = 2; players <= 6; ++players) {
    SCOPED_TRACE(std::to_string(players) + " players");
    ASSERT_TRUE(WritePrivateProfileStringA("kernel", "failed_starts", "0", SettingsPath().c_str()));
    Gate gate;
    std::vector<std::unique_ptr<Host>> hosts;
    for (int i = 0; i < players; ++i) hosts.push_back(std::make_unique<Host>("init-crash", "--gate " + gate.name + " exit"));
    for (auto& h : hosts) ASSERT_TRUE(h->WaitForText("at the gate", kStartLimitMs)) << h->output();
    gate.Open();
    for (auto& h : hosts) EXPECT_TRUE(h->WaitUntil([] { return false; }, kStartLimitMs)) << h->output();
    std::printf("%d players crashing at once: failed_starts=%s\n", players, Setting("failed_starts").c_str());
    EXPECT_EQ(Setting("failed_starts"), std::to_string(players));
  }
  ClearUserStore();
}

// A good start clears the counts made before its own, never one made after it; and players still
// running are not failed starts, so N + 1 working players started at once all bind the update.
TEST(CrashGuard, AGoodStartKeepsLaterCountsAndRunningPlayersAreNotFailures) {
  {
    LayOutStore("fake_kernel_faulty.dll", "100", "0");
    Gate done;
    Host good("none", "wait " + done.name);
    ASSERT_TRUE(good.WaitForText("ready", kStartLimitMs)) << good.output();
    Host crash("init-crash", "exit");
    EXPECT_TRUE(crash.WaitUntil([] { return false; }, kStartLimitMs)) << crash.output();
    done.Open();
    EXPECT_TRUE(good.WaitUntil([] { return false; }, kStartLimitMs)) << good.output();
    std::printf("a good start beside a crash: failed_starts=%s\n", Setting("failed_starts").c_str());
    EXPECT_EQ(Setting("failed_starts"), "1");
  }
  // Each player starts once the one before it runs, so every later one finds the counts of all
  // the running ones in the file.
  constexpr int kMax = 2;
  LayOutStore("fake_kernel_faulty.dll", std::to_string(kMax).c_str(), "0");
  Gate done;
  std::vector<std::unique_ptr<Host>> hosts;
  int updated = 0;
  for (int i = 0; i < kMax + 2; ++i) {
    hosts.push_back(std::make_unique<Host>("none", "wait " + done.name));
    EXPECT_TRUE(hosts.back()->WaitForText("ready", kStartLimitMs)) << hosts.back()->output();
    updated += OutputLine(hosts.back()->output(), "kernel: ") == UpdatedKernel();
  }
  std::printf("%d working players at once, max_failed_starts=%d: %d bound the update, strategy=%s\n", kMax + 2, kMax,
              updated, Setting("strategy").c_str());
  EXPECT_EQ(updated, kMax + 2);
  EXPECT_EQ(Setting("strategy"), "1");
  done.Open();
  for (auto& h : hosts) EXPECT_TRUE(h->WaitUntil([] { return false; }, kStartLimitMs)) << h->output();
  EXPECT_EQ(Setting("failed_starts"), "0");
  EXPECT_EQ(Setting("strategy"), "1");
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
    for (const char* kernel : {"fake_kernel_34.dll", "fake_kernel_faulty.dll"}) {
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
