// install, remove and prune against the real library in real hosts: what a host binds while the
// store changes, what an install killed at any point leaves, and what a host holding its kernel
// keeps. Every process that touches the store is a Windows process, so sharing modes hold.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>

#include "host_process.h"
#include "install_race_win32.h"
#include "kernel_settings.h"
#include "package_builder.h"
#include "package_verification.h"
#include "piped_process_win32.h"
#include "user_store.h"
#include "selection_policy.h"
#include "store_files.h"
#include "tool_run.h"

namespace zx::test {
namespace {

std::string SettingsPath() { return UserKernelStore() + "kernel.ini"; }

// The store's entries, kernel.ini's lock file aside: the first start or install makes it, and it stays.
std::vector<std::string> StoreEntries() {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA((UserKernelStore() + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != ".." && name != "kernel.ini.lock") names.push_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

SelectionSettings ReadSettings() {
  KernelSettings settings;
  settings.LoadFrom(SettingsPath());
  return ReadSelectionSettings(settings);
}

// A package as a host team receives it: kernel and helper from the fixtures, manifest from pack.
struct Source {
  std::string folder = ScratchFolder("pkg");
  RemoveOnExit cleanup{folder};
  Source(std::uint32_t version, const char* kernel, const char* helper = "versioned_34.dll") {
    EXPECT_TRUE(WriteFileBytes(folder + "zandor.dll", ReadFileBytes(FixturePath(kernel))));
    EXPECT_TRUE(WriteFileBytes(folder + "sub\\helper.dll", ReadFileBytes(FixturePath(helper))));
    EXPECT_EQ(RunToolLine({"pack", folder, "--version", std::to_string(version)}).code, 0);
  }
};

ToolResult Install(const Source& s, std::uint32_t version, std::vector<std::string> more = {}) {
  tool::Args args{"install", s.folder, "--version", std::to_string(version), "--host", ExeFolder() + "host.exe"};
  args.insert(args.end(), more.begin(), more.end());
  return RunToolLine(args);
}

// holding_host.exe, which binds as a player does and keeps its kernel until released.
class HoldingHost {
 public:
  HoldingHost()
      : name_("zx-holding-host-" + std::to_string(GetCurrentProcessId())),
        release_(CreateEventA(nullptr, TRUE, FALSE, name_.c_str())),
        host_(ExeFolder() + "holding_host.exe", name_, nullptr) {}
  ~HoldingHost() {
    Release();
    CloseHandle(release_);
  }
  // The kernel it bound, once it has bound one; "" when it printed nothing within 30 seconds.
  std::string Kernel() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (host_.Drain(output_) && output_.find('\n') == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      Sleep(10);
    }
    return OutputLine(output_, "kernel: ");
  }
  void Release() {
    if (!host_.started() || released_) return;
    released_ = true;
    SetEvent(release_);
    if (WaitForSingleObject(host_.process(), 30000) != WAIT_OBJECT_0) TerminateProcess(host_.process(), 1);
  }

 private:
  std::string name_;
  HANDLE release_ = nullptr;
  PipedProcess host_;
  bool released_ = false;
  std::string output_;
};

TEST(InstallWithLibrary, TheHostBindsTheInstalledPackageAndTheSettingsFileKeepsEverythingElse) {
  ClearedUserStore cleanup;
  ASSERT_FALSE(CreateUserKernelStore().empty());
  ASSERT_TRUE(WriteFileBytes(SettingsPath(), std::string_view("; the player's own settings\r\n[player]\r\nskin=dark\r\n"
                                                               "[kernel]\r\nstrategy=0\r\nchannel=beta\r\n"
                                                               "[zeta]\r\nlast=1\r\n")));
  Source source(123, "fake_kernel_34.dll");
  ToolResult r = Install(source, 123);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("kernel.ini: strategy=1 version=123 flag=0 origin_version=33\n"), std::string::npos) << r.out;
  EXPECT_EQ(FileText(SettingsPath()), "; the player's own settings\r\n[player]\r\nskin=dark\r\n"
                                  "[kernel]\r\nstrategy=1\r\nchannel=beta\r\nversion=123\r\nflag=0\r\norigin_version=33\r\n"
                                  "[zeta]\r\nlast=1\r\n");
  EXPECT_EQ(StoreEntries(), (std::vector<std::string>{"123", "kernel.ini"}));

  std::string host = RunHost();
  EXPECT_EQ(OutputLine(host, "kernel variant: "), "1.2.34.0") << host;
  EXPECT_EQ(Folded(OutputLine(host, "kernel: ")), Folded(UserPackageFolder(123) + "zandor.dll"));
  EXPECT_EQ(ReadStrategyText(), "1");

  // Installed again: kept, and still what the host binds.
  r = Install(source, 123);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("is already installed"), std::string::npos) << r.out;
  host = RunHost();
  EXPECT_EQ(Folded(OutputLine(host, "kernel: ")), Folded(UserPackageFolder(123) + "zandor.dll"));

  // status from the default store says the same.
  r = RunToolLine({"status"});
  ASSERT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("store: " + UserKernelStore() + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("package 123 (configured): passes\n"), std::string::npos) << r.out;
}

TEST(InstallWithLibrary, AKernelAHostHasLoadedIsNeitherReplacedNorRemoved) {
  ClearedUserStore cleanup;
  Source first(1, "fake_kernel_34.dll"), changed(1, "fake_kernel_34.dll", "versioned_33.dll"),
      second(2, "fake_kernel_34.dll");
  ASSERT_EQ(Install(first, 1).code, 0);
  HoldingHost holder;
  ASSERT_EQ(Folded(holder.Kernel()), Folded(UserPackageFolder(1) + "zandor.dll"));
  // Version 2 configured, version 1 still held.
  ASSERT_EQ(Install(second, 2).code, 0);
  const std::string settings = FileText(SettingsPath());

  ToolResult r = Install(changed, 1, {"--replace"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("zandor.dll is in use (a host has the kernel loaded); nothing changed"), std::string::npos)
      << r.err;
  r = RunToolLine({"remove", "1"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("zandor.dll is in use (a host has the kernel loaded); nothing removed"), std::string::npos)
      << r.err;
  EXPECT_EQ(FileText(SettingsPath()), settings);
  EXPECT_TRUE(VerifyPackageFolder(UserPackageFolder(1), 1, false, kBuildManifestKey).passed());
  EXPECT_EQ(StoreEntries(), (std::vector<std::string>{"1", "2", "kernel.ini"}));

  // prune skips it and says why.
  r = RunToolLine({"prune"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("skipped " + UserKernelStore() + "1: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("zandor.dll is in use"), std::string::npos) << r.err;
  EXPECT_TRUE(VerifyPackageFolder(UserPackageFolder(1), 1, false, kBuildManifestKey).passed());

  holder.Release();
  r = RunToolLine({"prune"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(StoreEntries(), (std::vector<std::string>{"2", "kernel.ini"}));
  // The lock file a start made stays: every start and install locks that one file.
  EXPECT_TRUE(FileExists(UserKernelStore() + "kernel.ini.lock"));
}

TEST(InstallWithLibrary, InstallsRacingStartsAlwaysBindAWholeVerifiedPackage) {
  ClearedUserStore cleanup;
  constexpr double kSeconds = 4;
  // A busy machine gets fewer starts into the time: the race then goes on until it had enough.
  constexpr int kMaxRounds = 400, kMaxStarts = 200, kMinStarts = 5;
  const RaceFigures f = RunInstallRace(Updater::Install, kSeconds, kMaxRounds, kMaxStarts, kMinStarts);
  std::printf("install racing starts: %s\n", Describe(f).c_str());
  EXPECT_EQ(f.failedRounds, 0) << f.firstFailure;
  EXPECT_GE(f.rounds, 4);  // both packages replaced and switched to more than once
  // Every round moved folders, but one that met a host still running the version to replace,
  // started before the last switch: install refuses that, and the next round goes on.
  EXPECT_EQ(f.replaced + f.refusedInUse, f.rounds) << Describe(f);
  EXPECT_GE(f.replaced, 2) << Describe(f);
  EXPECT_GE(f.starts, kMinStarts);
  // A start that meets the package held by a rename in flight keeps the installed kernel and the
  // update: how often that happens depends on the machine's load, never on the build.
  EXPECT_EQ(f.boundPackage + f.heldBack, f.starts) << Describe(f);
  EXPECT_GT(f.boundPackage, 0) << Describe(f);
  EXPECT_EQ(f.switchedOff, 0) << Describe(f);
  EXPECT_EQ(f.unchecked, 0) << Describe(f);
}

// zandorex-tool.exe install as its own process, ended after delayMs (never, when negative). True
// when it was still running and was ended.
bool RunInstallProcess(const std::string& arguments, int delayMs) {
  // Its output goes nowhere, and it shares this console: a console of its own would outlive it
  // under Wine and hold the test's output open.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE nul = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                                 nullptr);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = nul;
  startup.hStdError = nul;
  PROCESS_INFORMATION process{};
  std::string command = ExeFolder();
  command.insert(0, 1, '"');
  command += "zandorex-tool.exe\" " + arguments;
  const BOOL started =
      CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  CloseHandle(nul);
  EXPECT_TRUE(started);
  if (!started) return false;
  const bool ended = delayMs >= 0 && WaitForSingleObject(process.hProcess, DWORD(delayMs)) == WAIT_TIMEOUT &&
                     TerminateProcess(process.hProcess, 9);
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return ended;
}

TEST(InstallWithLibrary, AnInstallEndedAtAnyPointNeverLeavesABrokenConfiguredPackage) {
  ClearedUserStore cleanup;
  const Source sources[] = {Source(1, "fake_kernel_34.dll"), Source(2, "fake_kernel_34.dll", "versioned_33.dll")};
  auto arguments = [&](int i) {
    // Without its last backslash, which would quote the closing quote.
    const std::string folder = sources[i].folder.substr(0, sources[i].folder.size() - 1);
    return "install \"" + folder + "\" --version " + std::to_string(i + 1) + " --origin 33 --replace";
  };
  // The quickest of a few whole installs sets the scale of the delays: on a busy machine one
  // install can take many times another, and delays scaled by a slow one would let most of the
  // installs below finish before they are ended. Each copies anew, as those below do.
  constexpr int kWholeInstalls = 3;
  int wholeMs = 0;
  for (int i = kWholeInstalls - 1; i >= 0; --i) {
    const int version = i % 2;
    if (i < kWholeInstalls - 1 && ReadSettings().version != version + 1) {
      RunToolLine({"remove", std::to_string(version + 1)});
    }
    const auto started = std::chrono::steady_clock::now();
    RunInstallProcess(arguments(version), -1);
    const int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
    wholeMs = i == kWholeInstalls - 1 ? ms : std::min(wholeMs, ms);
  }
  ASSERT_EQ(ReadSettings().version, 1);

  constexpr int kKills = 24;
  const unsigned seed = unsigned(GetTickCount());
  std::mt19937 random(seed);
  SCOPED_TRACE("seed " + std::to_string(seed) + ", whole install " + std::to_string(wholeMs) + " ms");
  int ended = 0, leftovers = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    const int next = kill % 2;
    // The other version's folder goes first, so that each install copies, renames and writes anew.
    if (ReadSettings().version != next + 1) RunToolLine({"remove", std::to_string(next + 1)});
    ended += RunInstallProcess(arguments(next), int(random() % unsigned(wholeMs + 1)));
    const SelectionSettings s = ReadSettings();
    ASSERT_EQ(s.strategy, 1) << "kill " << kill;
    ASSERT_TRUE(VerifyPackageFolder(UserPackageFolder(std::uint32_t(s.version)), std::uint32_t(s.version), false,
                                    kBuildManifestKey)
                    .passed())
        << "kill " << kill << ": configured version " << s.version;
  }
  for (const std::string& name : StoreEntries()) leftovers += name[0] == '.';
  std::printf("%d of %d installs ended from outside (whole install %d ms), %d leftovers\n", ended, kKills, wholeMs,
              leftovers);
  EXPECT_GE(ended, kKills / 4);  // enough of them were cut short for the test to mean something
  const ToolResult r = RunToolLine({"prune"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(StoreEntries(), (std::vector<std::string>{std::to_string(ReadSettings().version), "kernel.ini"}));
  const std::string host = RunHost();
  EXPECT_EQ(Folded(OutputLine(host, "kernel: ")), Folded(UserPackageFolder(std::uint32_t(ReadSettings().version)) + "zandor.dll"));
}

void CopyTree(const std::string& from, const std::string& to) {
  ASSERT_TRUE(tool::MakeFolders(to));
  for (const tool::StoreEntry& e : tool::ListFolder(from)) {
    std::string error;
    if (e.folder) {
      CopyTree(from + e.name + "\\", to + e.name + "\\");
    } else {
      ASSERT_TRUE(tool::CopyToNewFile(from + e.name, to + e.name, error)) << error;
    }
  }
}

TEST(InstallWithLibrary, TheLibraryBindsAStoreLaidOutOnLinux) {
  ClearedUserStore cleanup;
  // Laid out by the Linux build of the tool (install, status, remove, prune with --store); copied
  // as a disk image would carry it.
  std::string laidOut = std::string("Z:") + ZX_NATIVE_STORE_DIR;
  std::replace(laidOut.begin(), laidOut.end(), '/', '\\');
  ASSERT_FALSE(CreateUserKernelStore().empty());
  CopyTree(laidOut + "\\", UserKernelStore());
  EXPECT_EQ(StoreEntries(), (std::vector<std::string>{"123", "kernel.ini"}));

  const std::string host = RunHost();
  EXPECT_EQ(OutputLine(host, "kernel variant: "), "1.2.34.0") << host;
  EXPECT_EQ(Folded(OutputLine(host, "kernel: ")), Folded(UserPackageFolder(123) + "zandor.dll"));
  EXPECT_EQ(ReadStrategyText(), "1");
}

}  // namespace
}  // namespace zx::test
