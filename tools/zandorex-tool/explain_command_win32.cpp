// explain: a dry run of the kernel selection for the current user and a given host, through the
// same decision code the library runs. It writes nothing: the store directory is computed, not
// created, and the strategy switch-off is only reported.
#include <windows.h>
#include <shlwapi.h>

#include <array>
#include <optional>

#include "command_line.h"
#include "file_facts.h"
#include "kernel_locations.h"
#include "kernel_settings.h"
#include "package_verdict_text.h"
#include "package_verification.h"
#include "selection_policy.h"
#include "store_settings.h"
#include "tool.h"

namespace zx::tool {
namespace {

// Every path that gets past the option checks exits 0, including a missing store, an unreadable
// kernel.ini and a package that fails.
constexpr char kHelp[] =
    "Usage: zandorex-tool explain --host PATH [--key HEX32]\n"
    "\n"
    "Shows which kernel the library would bind in the host executable PATH for the current user:\n"
    "the four settings of kernel.ini and the crash guard, the installed kernel's version word, the\n"
    "package verification, the row of the decision that applies, the kernel file, whether the next\n"
    "start binds the update (and why not), and what the library would write to kernel.ini. Writes\n"
    "nothing.\n"
    "\n"
    "  --host PATH   the host executable; the installed kernel is zandor.dll beside it\n"
    "  --key HEX32   manifest key constant (default: this build's key)\n"
    "\n"
    "Exit status: 0 explained, 2 bad usage.\n";

// Each text holds the name and its meaning together, since it is printed whole on the row line. A
// value without a case comes out as "unknown".
const char* RowName(SelectionRow row) {
  switch (row) {
    case SelectionRow::VersionMismatch: return "version-mismatch (installed version word differs from origin_version)";
    case SelectionRow::Rejected: return "rejected (flag 1: the package is rejected)";
    case SelectionRow::VerificationFailed: return "verification-failed (the package fails verification)";
    case SelectionRow::StrategyOff: return "strategy-off (the package passes, strategy 0)";
    case SelectionRow::Updated: return "updated (the package passes, strategy not 0, flag 0)";
    case SelectionRow::FlagOther: return "flag-other (the package passes, flag neither 0 nor 1)";
    case SelectionRow::Held: return "held (the installed kernel for this start; the next start checks again)";
    case SelectionRow::GuardTripped:
      return "guard-tripped (the package passes, strategy not 0, flag 0, but failed_starts has reached "
             "max_failed_starts)";
  }
  return "unknown";
}

// Whether the next start binds the update, and why not.
std::string UpdateVerdict(const SelectionSettings& s, const SelectionDecision& d) {
  // Built before the tests because two of the messages quote it, as in failed_starts=3 of
  // max_failed_starts=3.
  const std::string count = "failed_starts=" + std::to_string(s.failedStarts) + " of max_failed_starts=" +
                            std::to_string(s.maxFailedStarts);
  if (d.useUpdated) return "bound by the next start";
  // Tested before GuardState: the message further down says the guard has already set strategy to
  // 0, while in this row strategy is still not 0.
  if (d.row == SelectionRow::GuardTripped) {
    return "not bound: the crash guard has tripped (" + count +
           ": that many starts of it in a row crashed or hung before they went well)";
  }
  if (GuardState(s) == CrashGuardState::Tripped) {
    return "not bound: the crash guard switched it off (strategy 0, " + count + "); install again to retry it";
  }
  return "not bound (see row)";
}

// Describes the write without making it. The switch-off is tested first, so a decision carrying
// both marks would be reported as strategy=0 alone. A counted start names two writes, the new
// count before loading and the reset to 0 afterwards.
std::string WriteText(const SelectionSettings& s, const SelectionDecision& d, const std::string& settingsPath) {
  if (d.switchStrategyOff) return "strategy=0 in " + settingsPath;
  if (d.countStart) {
    return "failed_starts=" + std::to_string(NextFailedStarts(s)) + " in " + settingsPath +
           " before the kernel loads, failed_starts=0 once the start has gone well";
  }
  return "none";
}

// The folder of the host executable, as the library finds its own host's.
std::string HostFolder(const std::string& host) {
  // GetFullPathNameA returns the length without the terminator when the path fits, and the size
  // needed when it does not. With MAX_PATH at 260, the longest path accepted is 259 characters; 0
  // means the call failed. Both refusals give an empty folder.
  std::array<char, MAX_PATH + 1> full{};
  const DWORD n = GetFullPathNameA(host.c_str(), MAX_PATH, full.data(), nullptr);
  if (n == 0 || n >= MAX_PATH) return {};
  // Cuts the file name off in place, turning C:\App\host.exe into C:\App. A relative --host has
  // already been resolved against the current directory.
  PathRemoveFileSpecA(full.data());
  return full.data();
}

}  // namespace

int ExplainCommand(const Args& args, std::ostream& out, std::ostream& err) {
  CommandLine line;
  std::string error;
  if (!ParseCommandLine(args, {{"--host", "--key"}, {}}, line, error)) return UsageError(err, "explain", error);
  // Help comes before the --host check so that it can be asked for alone; the comma operator
  // writes it and yields the exit status.
  if (line.has("--help")) return out << kHelp, kExitOk;
  if (!line.positionals.empty()) return UsageError(err, "explain", "takes no positional arguments");
  std::array<std::uint8_t, 16> keyConstant{};
  if (!KeyOption(line, keyConstant, error)) return UsageError(err, "explain", error);
  const std::string* host = line.value("--host");
  if (host == nullptr) return UsageError(err, "explain", "--host PATH is required");

  const std::string installedPath = DefaultKernelPathFromFolder(HostFolder(*host));
  const std::string store = FindKernelStoreDirectory(kProductKey, kKernelFolderName);
  out << "store: " << (store.empty() ? "(none)" : store) << "\n";
  // Without a store there is neither a kernel.ini nor a package to look at, so the answer is the
  // installed kernel and the decision is skipped.
  if (store.empty()) {
    out << "row: no-store (no usable application-data folder: no settings are read or written)\n"
        << "kernel file: " << installedPath << "\n"
        << "kernel.ini write: none\n";
    return kExitOk;
  }

  const std::string settingsPath = store + kSettingsFileName;
  KernelSettings settings;
  // Stops before the decision, because the rows are judged from the settings, and values from a
  // file that failed to load would give a row that only looks real.
  if (!settings.LoadFrom(settingsPath)) {
    out << "settings: " << settingsPath << " (cannot be read, or larger than " << kSettingsFileMaxBytes
        << " bytes: not judged)\n"
        << "row: unreadable-settings\n"
        << "kernel file: " << installedPath << "\n"
        << "kernel.ini write: none\n";
    return kExitOk;
  }
  const SelectionSettings s = ReadSelectionSettings(settings);
  out << "settings: " << settingsPath << (QueryFileSize(settingsPath) == kFileNotFound ? " (missing)" : "") << "\n"
      << "  strategy=" << s.strategy << " version=" << s.version << " flag=" << s.flag
      << " origin_version=" << s.originVersion << "\n"
      << "  " << GuardLine(s) << "\n";

  // The decision below uses installed.build without looking at hasVersion, so the "version word 0"
  // in the message holds only while a failed read leaves build at 0.
  FileVersion installed;
  const bool hasVersion = ReadFileVersion(installedPath, installed);
  out << "installed kernel: " << installedPath << ": ";
  if (hasVersion) {
    out << "file version " << installed.major << "." << installed.minor << "." << installed.build << "."
        << installed.revision << ", version word " << installed.build << "\n";
  } else {
    out << "missing or without a version resource, version word 0\n";
  }

  std::optional<PackageVerdict> verdict;
  const std::uint32_t version = static_cast<std::uint32_t>(s.version);
  const std::string folder = PackageFolder(store, version);
  // Held as the library holds them, so that a file or folder another program holds is found here
  // as the library would find it; released before anything is printed.
  FilePins pins;
  // Keeps the whole verdict for the report and hands DecideKernel an outcome made from it. A plain
  // pass or fail would not do, since a verdict can also say that another program held the package
  // and it could not be checked.
  const SelectionDecision d = DecideKernel(s, installed.build, [&](std::uint32_t v, bool reject) {
    verdict = VerifyKernelPackage(store, v, reject, keyConstant, &pins, BuiltInPackageSigning());
    return PackageOutcomeOf(*verdict);
  });
  // The verdict outlives the pins, so the lines below can still use it. DescribeVerdict may ask
  // for the manifest's size again, by then without the pins.
  pins.Release();
  out << "verification: ";
  if (verdict) {
    out << "package " << version << " in " << folder << (d.reject ? " (reject)" : "") << ": "
        << DescribeVerdict(*verdict, folder + kManifestFileName) << "\n";
  } else {
    out << "not run\n";
  }
  // The kernel file line reads verdict without a test: useUpdated must imply that the check ran
  // and that kernelEntry points at a listed file.
  out << "row: " << RowName(d.row) << "\n"
      << "kernel file: " << (d.useUpdated ? UpdatedKernelPath(store, version, verdict->manifest.entries[verdict->kernelEntry].name)
                                  : installedPath) << "\n"
      << "update: " << UpdateVerdict(s, d) << "\n"
      << "kernel.ini write: " << WriteText(s, d, settingsPath) << "\n";
  return kExitOk;
}

}  // namespace zx::tool
