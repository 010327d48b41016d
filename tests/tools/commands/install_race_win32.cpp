#include "install_race_win32.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "host_process.h"
#include "package_builder.h"
#include "user_store.h"
#include "tool_run.h"

namespace zx::test {
namespace {

struct Package {
  std::uint32_t version;
  const char* kernel;   // fixture copied as zandor.dll
  const char* helper;   // fixture copied as sub\helper.dll
  const char* variant;  // what the kernel says it is
};

constexpr Package kPackages[] = {
    {1, "fake_kernel_34.dll", "versioned_34.dll", "1.2.34.0"},
    {2, "fake_kernel_33.dll", "versioned_33.dll", "1.2.33.229"},
};
// The other contents each version is replaced with in turn: another helper, the same kernel, so
// that what a start binds still tells the versions apart.
constexpr const char* kOtherHelpers[] = {"versioned_33.dll", "versioned_34.dll"};
constexpr std::int32_t kInstalledWord = 33;  // the kernel beside the host is fake_kernel_33
constexpr DWORD kRoundPauseMs = 5;           // lets hosts start between updates of either kind

std::string SettingsPath() { return UserKernelStore() + "kernel.ini"; }

int Strategy() { return int(GetPrivateProfileIntA("kernel", "strategy", -1, SettingsPath().c_str())); }

// A package folder made by pack outside the store, as an updater receives it.
std::string MakeSource(const Package& p, const char* helper, const std::string& root) {
  const std::string folder = root + std::to_string(p.version) + "-" + helper + "\\";
  WriteFileBytes(folder + "zandor.dll", ReadFileBytes(FixturePath(p.kernel)));
  WriteFileBytes(folder + "sub\\helper.dll", ReadFileBytes(FixturePath(helper)));
  RunToolLine({"pack", folder, "--version", std::to_string(p.version)});
  return folder;
}

void WriteKeyByKey(std::uint32_t version) {
  const std::string path = SettingsPath();
  WritePrivateProfileStringA("kernel", "strategy", "1", path.c_str());
  WritePrivateProfileStringA("kernel", "version", std::to_string(version).c_str(), path.c_str());
  WritePrivateProfileStringA("kernel", "flag", "0", path.c_str());
  WritePrivateProfileStringA("kernel", "origin_version", std::to_string(kInstalledWord).c_str(), path.c_str());
}

void CountStart(RaceFigures& f, int strategyBefore, int strategyAfter, const std::string& output) {
  ++f.starts;
  const std::string kernel = Folded(OutputLine(output, "kernel: "));
  const std::string variant = OutputLine(output, "kernel variant: ");
  if (kernel == Folded(ExeFolder() + "zandor.dll")) {
    ++f.boundInstalled;
    // Hosts start one at a time and the updaters only ever write strategy=1: a start that saw 1,
    // fell back and left 0 failed the verification; one that left 1 met a file or folder held by
    // the updater's rename, and the next start checks again.
    if (strategyBefore == 1) ++(strategyAfter == 0 ? f.switchedOff : f.heldBack);
    return;
  }
  for (const Package& p : kPackages) {
    if (kernel != Folded(UserPackageFolder(p.version) + "zandor.dll")) continue;
    if (variant == p.variant) {
      ++f.boundPackage;
    } else {
      ++f.unchecked;
    }
    return;
  }
  ++f.boundNothing;
}

}  // namespace

RaceFigures RunInstallRace(Updater updater, double seconds, int maxRounds, int maxStarts, int minStarts) {
  RaceFigures f;
  ClearUserStore();
  const std::string root = ScratchFolder("race");
  RemoveOnExit cleanup{root};
  // sources[package][contents]: the first contents are the ones the naive updater starts from.
  const std::string sources[2][2] = {
      {MakeSource(kPackages[0], kPackages[0].helper, root), MakeSource(kPackages[0], kOtherHelpers[0], root)},
      {MakeSource(kPackages[1], kPackages[1].helper, root), MakeSource(kPackages[1], kOtherHelpers[1], root)}};

  // Both start from package 1 installed and configured; install has package 2 beside it.
  if (updater == Updater::Install) {
    for (std::size_t p : {1, 0}) {
      const ToolResult r =
          RunToolLine({"install", sources[p][0], "--version", std::to_string(kPackages[p].version), "--origin", "33"});
      if (r.code != 0) f.firstFailure = r.err;
    }
  } else {
    CreateUserKernelStore();
    const std::string folder = UserPackageFolder(1);
    for (const char* name : {"fileinfo.dat", "zandor.dll", "sub\\helper.dll"}) {
      WriteFileBytes(folder + name, ReadFileBytes(sources[0][0] + name));
    }
    WriteKeyByKey(1);
  }

  std::atomic<bool> stop{false};
  std::thread update([&] {
    const std::string target = UserPackageFolder(1) + "zandor.dll";
    for (int round = 0; round < maxRounds && !stop; ++round) {
      bool ok = true;
      std::string why;
      if (updater == Updater::Install) {
        // The version not configured, with the contents it does not hold now (each version is
        // installed every other round, so its contents alternate every time): every round moves
        // the old folder aside and the new one in, then switches the settings to it.
        const std::size_t next = round % 2 == 0 ? 1 : 0;
        const std::size_t contents = (round / 2 + 1) % 2;
        const ToolResult r = RunToolLine({"install", sources[next][contents], "--version",
                                          std::to_string(kPackages[next].version), "--origin", "33", "--replace"});
        ok = r.code == 0;
        why = r.err;
        f.replaced += r.out.find("replaced package ") != std::string::npos;
        if (!ok && r.err.find(" is in use (a host has the kernel loaded); nothing changed") != std::string::npos) {
          ++f.refusedInUse;
          ok = true;
        }
      } else {
        // A new kernel over the listed one, then the listed one back: what an updater does that
        // copies files into the package in place.
        const char* kernel = round % 2 == 0 ? kPackages[1].kernel : kPackages[0].kernel;
        ok = CopyFileA(FixturePath(kernel).c_str(), target.c_str(), FALSE) != FALSE;
        why = "CopyFileA failed with " + std::to_string(GetLastError());
        WriteKeyByKey(1);
      }
      ++f.rounds;
      Sleep(kRoundPauseMs);
      if (!ok) {
        ++f.failedRounds;
        if (f.firstFailure.empty()) f.firstFailure = why;
      }
    }
  });

  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (f.starts < maxStarts && (f.starts < minStarts || std::chrono::steady_clock::now() < end)) {
    const int before = Strategy();
    const std::string output = RunHost();
    CountStart(f, before, Strategy(), output);
  }
  stop = true;
  update.join();
  return f;
}

std::string Describe(const RaceFigures& f) {
  return std::to_string(f.rounds) + " updates (" + std::to_string(f.failedRounds) + " failed, " +
         std::to_string(f.refusedInUse) + " refused while a host had the old one loaded, " +
         std::to_string(f.replaced) + " moved folders), " +
         std::to_string(f.starts) + " starts: " + std::to_string(f.boundPackage) + " bound a verified package, " +
         std::to_string(f.boundInstalled) + " the installed kernel, " + std::to_string(f.boundNothing) +
         " nothing; " + std::to_string(f.switchedOff) + " switched the strategy off, " + std::to_string(f.heldBack) +
         " found the package held, " +
         std::to_string(f.unchecked) + " bound unchecked bytes" +
         (f.firstFailure.empty() ? std::string() : "; first failure: " + f.firstFailure);
}

}  // namespace zx::test
